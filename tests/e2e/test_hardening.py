"""What a customer's hurried hands and odd disks do to the installer under Wine: clicks before
the rows are ready, quitting at awkward moments, links inside the installed folders."""

import os
import shutil
import tempfile
import unittest
from pathlib import Path

from tests.e2e import driver
from tests.e2e.driver import Installer, drive_path, new_prefix

E2E = Path(os.environ.get("CORVANE_E2E_DIR", "build/e2e"))

# The boxes a click on "Install Now!" or "Uninstall" opens first.
COMMAND_BOXES = ("Please confirm the installation settings:", "Not Enough Space!", "Uninstalling: ")
AVID = "C:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins"
VST3 = "C:\\Program Files\\Common Files\\VST3"


def close_main_window(main):
    """Clicks the close button in the right corner of the native caption."""
    main.click(main.client_size[0] - 8, -10)


class HardeningTests(unittest.TestCase):
    def setUp(self):
        self.prefix = new_prefix()

    def tearDown(self):
        driver.remove_prefix(self.prefix)

    def at(self, windows_path):
        return drive_path(self.prefix, windows_path)

    def test_a_double_click_on_i_agree_writes_nothing_and_opens_no_box(self):
        work = Path(tempfile.mkdtemp(prefix="corvane-cwd-"))
        self.addCleanup(shutil.rmtree, work, True)

        with Installer(E2E / "demo.exe", prefix=self.prefix, cwd=work) as run:
            main = run.main_window()
            # "Install Now!" lies exactly under "I Agree": the second click lands on it.
            main.click(*driver.LICENCE_AGREE, count=2)
            box = run.wait_for_rows(main, failures=COMMAND_BOXES + ("Internal Error",))
            self.assertIsNone(box, f"'{getattr(box, 'title', box)}' opened after the double click")
            # A box opened late would be modal and keep the close button from working.
            close_main_window(main)
            self.assertEqual(run.wait_exit(timeout=20), 0)

        self.assertEqual(list(work.iterdir()), [])
        for folder in ("C:\\Program Files", "C:\\Program Files (x86)", "C:\\ProgramData"):
            self.assertEqual([p for p in self.at(folder).rglob("Aurelex*")], [], folder)

    def test_internal_error_with_an_avid_bundle_on_disk_ends_with_3000(self):
        bundle = self.at(AVID + "\\Other\\Aurelex.aaxplugin\\Contents\\x64")
        bundle.mkdir(parents=True)
        (bundle / "Aurelex.aaxplugin").write_bytes(b"an older AAX plug-in")

        with Installer(E2E / "no-vst3-64.exe", prefix=self.prefix) as run:
            main = run.main_window()
            main.click(*driver.LICENCE_AGREE)
            # The AAX row's search comes after the failed row: it must not start any more.
            run.answer("Internal Error")
            self.assertEqual(run.wait_exit(timeout=15), 3000)

    def test_the_close_button_during_a_slow_search_ends_with_0(self):
        many = self.at(VST3 + "\\Sample Packs")
        for i in range(60):
            folder = many / f"Pack {i}"
            folder.mkdir(parents=True)
            for j in range(1000):
                (folder / f"sample {j}.wav").touch()

        with Installer(E2E / "demo.exe", prefix=self.prefix) as run:
            main = run.main_window()
            main.click(*driver.LICENCE_AGREE)
            # The search window shows itself after a second of searching.
            run.window("Search for previously installed Aurelex.vst3, please wait", timeout=60)
            close_main_window(main)
            self.assertEqual(run.wait_exit(timeout=20), 0)


if __name__ == "__main__":
    unittest.main()
