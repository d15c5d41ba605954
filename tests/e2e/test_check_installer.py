"""The maker's self-check run on a good installer and on one whose payload the program rejects."""

import os
import subprocess
import sys
import unittest
from pathlib import Path

from tools import driver

E2E = Path(os.environ.get("CORVANE_E2E_DIR", "build/e2e"))
TOOL = Path(__file__).resolve().parents[2] / "tools" / "check_installer.py"


def check(name):
    report = driver.artifacts_dir() / f"check-{name}"
    result = subprocess.run([sys.executable, str(TOOL), str(E2E / f"{name}.exe"), "--report", str(report)],
                            capture_output=True, encoding="utf-8", errors="replace")
    return result, (report / "report.md").read_text(encoding="utf-8") if (report / "report.md").exists() else ""


class CheckInstallerTests(unittest.TestCase):
    def test_the_demo_with_its_library_passes_every_step(self):
        result, report = check("with-library")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("FAIL", report)
        for step in ("1. fresh machine: install", "2. reinstall: folders offered", "4. VST3_64: found",
                     "4. AAX_64: found"):
            self.assertIn(f"| {step} |", report)
        for kind in ("AAX_64", "ContentLibrary"):
            self.assertRegex(report, rf"\| 1\. {kind}: files \|[^\n]*\| all equal, byte for byte \| pass \|")
            self.assertRegex(report, rf"\| 1\. {kind}: settings \|[^\n]*\| both keys stored \| pass \|")
            self.assertRegex(report, rf"\| 3\. {kind}: removed \|[^\n]*\| pass \|")
        self.assertRegex(report, r"\| 3\. ContentLibrary: the user's own file \|[^\n]*\| kept, unchanged \| pass \|")
        self.assertRegex(report, r"\| 0\. manifest \|[^\n]*\| requireAdministrator \| pass \|")
        self.assertRegex(report, r"\| 0\. version information \|[^\n]*\| as the payload says [^\n]*\| pass \|")
        self.assertRegex(report, r"\| 0\. signature \|[^\n]*\| not signed \| skipped \|")
        for picture in ("licence-page.png", "rows.png", "confirmation.png", "end-box.png", "setup-log.png"):
            self.assertIn(f"({picture})", report)

    def test_a_product_named_with_non_ascii_letters_and_spaces_passes(self):
        result, report = check("non-ascii-name")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("FAIL", report)
        self.assertIn("| 1. VST3_64: settings | InstallLocation_Ørbit Sÿnth_VST3_64 and", report)
        self.assertIn("| 1. VST3_64: files | every payload entry of VST3 64bit/Ørbit Sÿnth.vst3", report)

    def test_vst3_bundles_are_compared_byte_for_byte(self):
        result, report = check("vst3-bundle")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("FAIL", report)
        for kind, sub in (("VST3_64", "VST3 64bit"), ("VST3_32", "VST3 32bit")):
            self.assertRegex(report, rf"\| 1\. {kind}: files \| every payload entry of {sub}/Aurelex\.vst3/ at "
                                     rf"[^\n]*\| all equal, byte for byte \| pass \|")
            self.assertRegex(report, rf"\| 1\. {kind}: folder attribute \|")
            self.assertRegex(report, rf"\| 3\. {kind}: removed \|[^\n]*\| pass \|")

    def test_a_payload_without_the_vst3_64bit_entry_fails_with_the_internal_error_and_3000(self):
        result, report = check("no-vst3-64")
        self.assertEqual(result.returncode, 1)
        self.assertIn('"Internal Error" box, exit code 3000', report)


if __name__ == "__main__":
    unittest.main()
