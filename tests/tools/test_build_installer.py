"""The maker's command, scripts/build-installer, on ready payload archives: what it refuses
before building, and what it embeds.

Run from the repository root once the x64 build is configured (scripts/test does that):
python3 -m unittest tests.tools.test_build_installer
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

from tests.tools.test_pack_payload import (FIXTURE_NAME, NOTEPAD_UNICODE_LICENCE, damage, folder_entries,
                                           make_fixture, program_reads, unreadable_zips, zip_of_folder)
from tools.check_installer import embedded_payload
from tools.pe_info import PEFile, RT_GROUP_ICON, RT_ICON

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD_INSTALLER = os.path.join(ROOT, "scripts", "build-installer")


def build_installer(*args, env=None):
    return subprocess.run([BUILD_INSTALLER, *args], capture_output=True, text=True,
                          env=dict(os.environ, **(env or {})))


def icon_images(path):
    """The pictures of a program's icon, or of an .ico file, as bytes."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] == b"\0\0\1\0":
        count = int.from_bytes(data[4:6], "little")
        entries = [data[6 + 16 * i:22 + 16 * i] for i in range(count)]
        return [data[int.from_bytes(e[12:16], "little"):][:int.from_bytes(e[8:12], "little")] for e in entries]
    resources = PEFile(data).resources()
    return [d for (kind, _), ds in sorted(resources.items()) if kind == RT_ICON for d in ds]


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

    def test_zips_of_other_writers_give_installers_that_read_every_file(self):
        for label, (zip_path, shape) in unreadable_zips(self.folder, self.tmp).items():
            with self.subTest(label):
                r = build_installer(zip_path, "--arch", "x64", "-o", self.out)
                self.assertEqual((r.returncode, r.stdout), (0, self.out + "\n"), r.stderr)
                expected = folder_entries(self.folder)
                if shape == "UTF-16":
                    expected["metaData/license.txt"] = (False, NOTEPAD_UNICODE_LICENCE)
                with open(self.out, "rb") as f:
                    self.assertEqual(program_reads(embedded_payload(f.read())), expected)

    def test_as_is_embeds_a_zip_untouched(self):
        zip_path = self.without_version()
        r = build_installer(zip_path, "--as-is", "--arch", "x64", "-o", self.out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, self.out + "\n")
        with open(self.out, "rb") as exe, open(zip_path, "rb") as z:
            self.assertIn(z.read(), exe.read())

    def test_unsigned_builds_of_the_same_input_are_byte_identical(self):
        first, other = self.payload(), self.without_version()
        builds = []
        for zip_path, extra in ((first, []), (other, ["--as-is"]), (first, [])):
            r = build_installer(zip_path, *extra, "--arch", "x64", "-o", self.out)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(self.out, "rb") as f:
                builds.append(f.read())
        self.assertNotEqual(builds[0], builds[1])
        self.assertEqual(builds[0], builds[2])

    def test_icon_is_the_makers_else_the_logo_else_the_neutral_one(self):
        neutral = os.path.join(ROOT, "resources", "NeutralInstaller.ico")
        logo = os.path.join(self.folder, "metaData", "logo.svg")
        maker = os.path.join(self.tmp, "maker.ico")
        shutil.copy(neutral, maker)
        with open(maker, "r+b") as f:  # a picture of its own: one pixel of the largest changed
            f.seek(-200, os.SEEK_END)
            f.write(b"\x7f")
        cases = [
            ("maker's icon", '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 60 50"><circle cx="30" cy="25" '
                             'r="20" fill="#fff"/></svg>', ["--icon", maker], maker, False),
            ("logo drawn", '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 60 50"><circle cx="30" cy="25" '
                           'r="20" fill="#fff"/></svg>', [], None, False),
            ("logo that draws nothing", '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 600 50"/>', [],
             neutral, True),
            ("logo that is no image", "this is not an image", [], neutral, True),
        ]
        for label, svg, extra, expected, says_so in cases:
            with self.subTest(label):
                with open(logo, "w") as f:
                    f.write(svg)
                r = build_installer(self.folder, *extra, "--arch", "x64", "-o", self.out)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual("Icon: the logo is not used" in r.stderr, says_so, r.stderr)
                images = icon_images(self.out)
                self.assertEqual(len(images), 8)
                if expected:
                    self.assertEqual(images, icon_images(expected))
                else:
                    self.assertNotEqual(images, icon_images(neutral))

    def test_a_bad_icon_file_stops_before_building(self):
        bad = os.path.join(self.tmp, "logo.png")
        with open(bad, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
        r = build_installer(self.payload(), "--icon", bad, "--arch", "x64", "-o", self.out)
        self.assertEqual(r.returncode, 1)
        self.assertIn(f"Not an icon file (.ico): {bad}", r.stderr)
        self.assertFalse(os.path.exists(self.out))

    def test_a_payload_beyond_what_the_32_bit_program_can_carry_is_refused_for_it(self):
        # A zip that packing wrote is embedded as it is: its size is the payload's.
        zip_path = os.path.join(self.tmp, "packed.zip")
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "pack_payload.py"), "pack", self.folder, zip_path],
                       check=True, capture_output=True)
        limit = {"CORVANE_PAYLOAD_LIMIT_X86": str(os.path.getsize(zip_path) - 1)}
        for arch in ("x86", "both"):
            with self.subTest(arch):
                r = build_installer(zip_path, "--arch", arch, "-o", self.tmp if arch == "both" else self.out,
                                    env=limit)
                self.assertEqual(r.returncode, 1)
                self.assertIn(f"the payload is {os.path.getsize(zip_path)} bytes; the x86 installer can carry at "
                              f"most {os.path.getsize(zip_path) - 1} bytes", r.stderr)
                self.assertIn("--arch x64", r.stderr)
                self.assertEqual([n for n in os.listdir(self.tmp) if n.endswith(".exe")], [])


class SigningTest(unittest.TestCase):
    """Signing with a throwaway certificate made here by openssl."""

    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory()
        tmp = cls.tmp = cls._tmp.name
        cls.cert, key, cls.pfx = (os.path.join(tmp, n) for n in ("cert.pem", "key.pem", "test.pfx"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=Corvane test signer", "-addext", "extendedKeyUsage=codeSigning",
                        "-keyout", key, "-out", cls.cert], check=True, capture_output=True)
        subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cls.cert, "-out", cls.pfx,
                        "-passout", "pass:s3cret words"], check=True, capture_output=True)
        cls.zip = zip_of_folder(make_fixture(os.path.join(tmp, "product")), os.path.join(tmp, "payload.zip"))

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def test_signed_installer_verifies_and_a_wrong_password_is_named(self):
        out = os.path.join(self.tmp, "Signed.exe")
        r = build_installer(self.zip, "--arch", "x64", "-o", out, "--sign", self.pfx,
                            env={"CORVANE_SIGN_PASSWORD": "s3cret words"})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(f"Signed {out} (", r.stderr)
        verify = subprocess.run(["osslsigncode", "verify", "-CAfile", self.cert, "-in", out], capture_output=True,
                                text=True)
        self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)
        self.assertIn("Corvane test signer", verify.stdout)
        with open(out, "rb") as f:
            self.assertTrue(PEFile(f.read()).is_signed)

        cases = [
            ("wrong password", {"CORVANE_SIGN_PASSWORD": "guess"}, [],
             "cannot be opened with the password in CORVANE_SIGN_PASSWORD"),
            ("no password", {}, [], "--sign needs the password of"),
            ("timestamp server that does not answer", {"CORVANE_SIGN_PASSWORD": "s3cret words"},
             ["--timestamp", "http://127.0.0.1:9/"], "the timestamp server http://127.0.0.1:9/ did not answer"),
        ]
        for label, env, extra, expected in cases:
            with self.subTest(label):
                other = os.path.join(self.tmp, "Other.exe")
                saved = os.environ.pop("CORVANE_SIGN_PASSWORD", None)
                try:
                    r = build_installer(self.zip, "--arch", "x64", "-o", other, "--sign", self.pfx, *extra, env=env)
                finally:
                    if saved is not None:
                        os.environ["CORVANE_SIGN_PASSWORD"] = saved
                self.assertEqual(r.returncode, 1)
                self.assertIn(expected, r.stderr)
                self.assertFalse(os.path.exists(other))


if __name__ == "__main__":
    unittest.main()
