"""The maker's command, scripts/build-installer, on ready payload archives: what it refuses
before building, and what it embeds.

Run from the repository root once the x64 build is configured (scripts/test does that):
python3 -m unittest tests.tools.test_build_installer
"""

import os
import subprocess
import tempfile
import unittest
import zipfile

from tests.tools.test_pack_payload import FIXTURE_NAME, damage, make_fixture, zip_of_folder

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD_INSTALLER = os.path.join(ROOT, "scripts", "build-installer")


def build_installer(*args):
    return subprocess.run([BUILD_INSTALLER, *args], capture_output=True, text=True)


class BuildInstallerTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self._tmp.cleanup)
        self.tmp = self._tmp.name
        self.folder = make_fixture(os.path.join(self.tmp, "product"))
        self.out = os.path.join(self.tmp, "Setup.exe")

    def payload(self, name="payload.zip", rename=lambda rel: rel, change=None):
        path = zip_of_folder(self.folder, os.path.join(self.tmp, name), name=rename)
        if change:
            change(path)
        return path

    def without_version(self):
        return self.payload("no-version.zip", lambda rel: rel.replace("version.txt", "version.bak"))

    def test_a_bad_zip_stops_the_build_naming_the_entry(self):
        vst3 = f"VST3 64bit/{FIXTURE_NAME}.vst3"

        def add(name):
            def change(path):
                with zipfile.ZipFile(path, "a") as zf:
                    zf.writestr(name, b"x")
            return change

        cases = [
            ("without version", self.without_version, "missing metaData/version.txt"),
            ("parent segment", lambda: self.payload(change=add("AAX/../../evil.dll")),
             "AAX/../../evil.dll: an entry name may not hold '..'"),
            ("damaged plug-in", lambda: self.payload(change=lambda p: damage(p, vst3, "short")),
             f"{vst3} is damaged"),
        ]
        for label, make, expected in cases:
            with self.subTest(label):
                zip_path = make()
                r = build_installer(zip_path, "--arch", "x64", "-o", self.out)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(f"{zip_path}: {expected}", r.stderr)
                self.assertNotIn("Built in", r.stderr)
                self.assertFalse(os.path.exists(self.out))

    def test_as_is_embeds_a_zip_untouched(self):
        zip_path = self.without_version()
        r = build_installer(zip_path, "--as-is", "--arch", "x64", "-o", self.out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, self.out + "\n")
        with open(self.out, "rb") as exe, open(zip_path, "rb") as z:
            self.assertIn(z.read(), exe.read())


if __name__ == "__main__":
    unittest.main()
