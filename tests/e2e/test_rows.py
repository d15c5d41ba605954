"""The install target rows under Wine: the start-up scan, earlier installations found on the
machine, the archive check and the hidden setup log."""

import os
import unittest
from pathlib import Path

from tools import driver
from tools.driver import Installer, drive_path, new_prefix

E2E = Path(os.environ.get("CORVANE_E2E_DIR", "build/e2e"))

VST3_ROOT = "C:\\Program Files\\Common Files\\VST3"


class RowTests(unittest.TestCase):
    def test_in_a_clean_prefix_uninstall_is_shown_but_does_nothing(self):
        with Installer(E2E / "demo.exe") as run:
            main = run.agree_and_scan()
            driver.screenshot(driver.artifacts_dir() / "rows.png", main)
            # Clicks are handled in order: had "Uninstall" opened its box, "Cancel" could not end
            # the program behind it.
            main.click(*driver.UNINSTALL)
            main.click(*driver.CANCEL)
            self.assertIsNone(run.first_window(("Uninstalling: ",), timeout=60))
            self.assertEqual(run.wait_exit(), 0)

    def test_earlier_installations_are_found_and_offered(self):
        prefix = new_prefix()
        # A VST3 bundle in a sub-folder of the standard VST3 folder...
        bundle = drive_path(prefix, VST3_ROOT + "\\Other\\Aurelex.vst3\\Contents\\x86_64-win\\Aurelex.vst3")
        bundle.parent.mkdir(parents=True)
        bundle.write_bytes(b"old bundle")
        # ...and a VST2 folder remembered by another product of the maker (the shared key).
        old = drive_path(prefix, "C:\\Old Plugins\\Aurelex.dll")
        old.parent.mkdir(parents=True)
        old.write_bytes(b"old dll")
        settings = drive_path(prefix, "C:\\ProgramData\\Velmora\\Corvane\\Corvane.settings")
        settings.parent.mkdir(parents=True)
        settings.write_text('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                            '  <VALUE name="InstallLocation_VST_64" val="C:\\Old Plugins"/>\n</PROPERTIES>\n')

        try:
            with Installer(E2E / "demo.exe", prefix=prefix) as run:
                main = run.agree_and_scan()
                main.click(*driver.UNINSTALL)
                run.answer("Uninstalling: ", picture="uninstall-confirmation.png")
                run.answer("Uninstallation has finished!")
                self.assertEqual(run.wait_exit(), 0)

            self.assertFalse(old.exists())
            self.assertTrue(old.parent.is_dir())
            self.assertFalse((bundle.parents[2]).exists())
            self.assertTrue(drive_path(prefix, VST3_ROOT + "\\Other").is_dir())
        finally:
            driver.remove_prefix(prefix)

    def test_a_payload_without_the_vst3_64bit_entry_is_an_internal_error_with_3000(self):
        with Installer(E2E / "no-vst3-64.exe") as run:
            run.main_window().click(*driver.LICENCE_AGREE)
            run.answer("Internal Error", picture="internal-error.png")
            self.assertEqual(run.wait_exit(), 3000)

    def test_a_ctrl_alt_click_on_the_background_reveals_the_setup_log(self):
        with Installer(E2E / "demo.exe") as run:
            main = run.agree_and_scan()
            for modifiers in (["ctrl"], ["alt"]):
                main.click(*driver.BACKGROUND, modifiers=modifiers)
                # A click handled after this one has been drawn: this one has been handled too.
                main.toggle_row(0)
                self.assertIsNone(run.find_window("Setup Log"), modifiers)

            main.click(*driver.BACKGROUND, modifiers=["ctrl", "alt"])
            log = run.window("Setup Log", timeout=10)
            driver.screenshot(driver.artifacts_dir() / "setup-log.png", log)
            main.click(*driver.CANCEL)
            self.assertEqual(run.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
