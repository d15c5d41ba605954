"""VST3 plug-ins shipped as bundle folders: installed byte for byte, put in place of an earlier
single file and replaced by one, and uninstalled, by the real program under Wine."""

import os
import unittest
import zipfile
from pathlib import Path

from tools import driver
from tools.driver import Installer
from tests.e2e.cases import PrefixTestCase

E2E = Path(os.environ.get("CORVANE_E2E_DIR", "build/e2e"))

# The folders the rows offer in a clean prefix, by the archive folder of each VST3 row.
VST3_FOLDERS = {
    "VST3 64bit": "C:\\Program Files\\Common Files\\VST3\\Velmora",
    "VST3 32bit": "C:\\Program Files (x86)\\Common Files\\VST3\\Velmora",
}


def entries(payload, prefix):
    """(path below prefix, bytes or None for a folder) of every entry below prefix."""
    with zipfile.ZipFile(E2E / "payloads" / payload) as z:
        return {i.filename[len(prefix):].rstrip("/"): None if i.filename.endswith("/") else z.read(i)
                for i in z.infolist() if i.filename.startswith(prefix) and i.filename != prefix}


def run_command(exe, prefix, button, confirmation, end_box):
    with Installer(exe, prefix=prefix) as run:
        main = run.agree_and_scan()
        main.click(*button)
        run.answer(confirmation)
        run.answer(end_box)
        return run.wait_exit()


class Vst3BundleTests(PrefixTestCase):
    def bundle_differences(self, folder, bundle):
        """What differs between the bundle on disk and the payload's, as a list of texts."""
        item = self.at(folder + "\\Aurelex.vst3")
        problems = []
        for rest, data in bundle.items():
            path = item / rest
            if data is None and not path.is_dir():
                problems.append(f"folder {rest} missing")
            elif data is not None and (not path.is_file() or path.read_bytes() != data):
                problems.append(f"{rest} missing or different")
        on_disk = {str(p.relative_to(item)) for p in item.rglob("*")} if item.is_dir() else set()
        problems += [f"{extra} left over" for extra in sorted(on_disk - set(bundle))]
        return problems

    def test_a_bundle_replaces_a_single_file_is_replaced_by_one_and_is_uninstalled(self):
        bundles = {sub: entries("vst3-bundle.zip", f"{sub}/Aurelex.vst3/") for sub in VST3_FOLDERS}
        single = {sub: entries("demo.zip", f"{sub}/")["Aurelex.vst3"] for sub in VST3_FOLDERS}
        self.assertIn("Contents/x86_64-win/Aurelex.vst3", bundles["VST3 64bit"])
        self.assertIn("Contents/x86-win/Aurelex.vst3", bundles["VST3 32bit"])

        # An earlier single file where the 64-bit row installs; the 32-bit row's place is empty.
        earlier = self.at(VST3_FOLDERS["VST3 64bit"] + "\\Aurelex.vst3")
        earlier.parent.mkdir(parents=True)
        earlier.write_bytes(b"an earlier single-file version")

        code = run_command(E2E / "vst3-bundle.exe", self.prefix, driver.INSTALL,
                           "Please confirm the installation settings:", "Installation has finished!")
        self.assertEqual(code, 0)
        for sub, folder in VST3_FOLDERS.items():
            self.assertEqual(self.bundle_differences(folder, bundles[sub]), [], sub)

        # Uninstalling takes the bundles away and leaves their folders.
        code = run_command(E2E / "vst3-bundle.exe", self.prefix, driver.UNINSTALL,
                           "Uninstalling: ", "Uninstallation has finished!")
        self.assertEqual(code, 0)
        for folder in VST3_FOLDERS.values():
            self.assertFalse(self.at(folder + "\\Aurelex.vst3").exists(), folder)
            self.assertTrue(self.at(folder).is_dir(), folder)

        # An earlier bundle, with a file the single-file product never had, gives way to one file.
        for sub, folder in VST3_FOLDERS.items():
            item = self.at(folder + "\\Aurelex.vst3")
            for rest, data in bundles[sub].items():
                if data is not None:
                    (item / rest).parent.mkdir(parents=True, exist_ok=True)
                    (item / rest).write_bytes(data)
            (item / "Contents" / "Resources" / "old-notes.txt").write_bytes(b"from an older version")

        code = run_command(E2E / "demo.exe", self.prefix, driver.INSTALL,
                           "Please confirm the installation settings:", "Installation has finished!")
        self.assertEqual(code, 0)
        for sub, folder in VST3_FOLDERS.items():
            item = self.at(folder + "\\Aurelex.vst3")
            self.assertTrue(item.is_file(), sub)
            self.assertEqual(item.read_bytes(), single[sub], sub)


if __name__ == "__main__":
    unittest.main()
