"""The maker's self-check run on a good installer and on one whose payload the program rejects."""

import os
import subprocess
import sys
import unittest
from pathlib import Path

from tests.e2e import driver

E2E = Path(os.environ.get("CORVANE_E2E_DIR", "build/e2e"))
TOOL = Path(__file__).resolve().parents[2] / "tools" / "check_installer.py"


def check(name):
    report = driver.artifacts_dir() / f"check-{name}"
    result = subprocess.run([sys.executable, str(TOOL), str(E2E / f"{name}.exe"), "--report", str(report)],
                            capture_output=True, text=True)
    return result, (report / "report.md").read_text() if (report / "report.md").exists() else ""


class CheckInstallerTests(unittest.TestCase):
    def test_the_demo_with_its_library_passes_every_step(self):
        result, report = check("with-library")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("FAIL", report)
        for step in ("1. fresh machine: install", "1. ContentLibrary: files", "2. reinstall: folders offered",
                     "3. ContentLibrary: removed", "4. VST3_64: found", "4. AAX_64: found"):
            self.assertIn(step, report)
        for picture in ("licence-page.png", "rows.png", "confirmation.png", "end-box.png", "setup-log.png"):
            self.assertIn(f"({picture})", report)

    def test_a_payload_without_the_vst3_64bit_entry_fails_with_the_internal_error_and_3000(self):
        result, report = check("no-vst3-64")
        self.assertEqual(result.returncode, 1)
        self.assertIn('"Internal Error" box, exit code 3000', report)


if __name__ == "__main__":
    unittest.main()
