"""What a customer's hurried hands and odd disks do to the installer under Wine: clicks before
the rows are ready, quitting at awkward moments, links inside the installed folders."""

import os
import shutil
import tempfile
import unittest
from pathlib import Path

from tools import driver
from tools.driver import Installer
from tests.e2e.cases import PrefixTestCase

E2E = Path(os.environ.get("CORVANE_E2E_DIR", "build/e2e"))

# The boxes a click on "Install Now!" or "Uninstall" opens first.
COMMAND_BOXES = ("Please confirm the installation settings:", "Not Enough Space!", "Uninstalling: ")
AVID = "C:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins"
LIBRARY = "C:\\ProgramData\\Velmora\\Aurelex\\Library.Aurelex"
VST3 = "C:\\Program Files\\Common Files\\VST3"


def close_main_window(main):
    """Clicks the close button in the right corner of the native caption."""
    main.click(main.client_size[0] - 8, -10)


class HardeningTests(PrefixTestCase):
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

    def test_a_linked_user_folder_in_the_library_keeps_every_file_through_install_and_uninstall(self):
        # Any user may make links below ProgramData; the installer runs as administrator.
        mine = {
            "C:\\Samples\\Kick.tvx3": b"kick",
            "C:\\Samples\\Notes.txt": b"notes",
            "C:\\Samples\\Loop.wav": b"loop",
            "C:\\My Presets\\Bass\\Acid Line.tvx3": b"my own acid line",
            "C:\\My Presets\\Lead.tvx3_relocated": b"lead",
        }
        for path, data in mine.items():
            self.at(path).parent.mkdir(parents=True, exist_ok=True)
            self.at(path).write_bytes(data)
        library = self.at(LIBRARY)
        library.mkdir(parents=True)
        (library / "My Notes.doc").write_bytes(b"keeps the folder")
        os.symlink(self.at("C:\\Samples"), library / "Samples")
        os.symlink(self.at("C:\\My Presets"), library / "Presets")

        def assert_mine_untouched():
            for path, data in mine.items():
                self.assertEqual(self.at(path).read_bytes(), data, path)
            self.assertEqual(len([p for p in self.at("C:\\Samples").rglob("*")]), 3)
            self.assertEqual(len([p for p in self.at("C:\\My Presets").rglob("*") if p.is_file()]), 2)

        with Installer(E2E / "with-library.exe", prefix=self.prefix) as run:
            main = run.agree_and_scan()
            main.click(*driver.INSTALL)
            run.answer("Please confirm the installation settings:")
            # The library's presets would go through the "Presets" link: refused.
            run.answer("Error")
            run.answer("Installation has finished!")
            self.assertEqual(run.wait_exit(), 0)
        assert_mine_untouched()
        self.assertTrue((library / "Samples").is_symlink() and (library / "Presets").is_symlink())

        # With nothing of its own left, uninstalling takes the folder and the links away.
        (library / "My Notes.doc").unlink()
        with Installer(E2E / "with-library.exe", prefix=self.prefix) as run:
            main = run.agree_and_scan()
            main.click(*driver.UNINSTALL)
            run.answer("Uninstalling: ")
            run.answer("Uninstallation has finished!")
            self.assertEqual(run.wait_exit(), 0)
        assert_mine_untouched()
        self.assertFalse(os.path.lexists(library))

    def test_a_link_planted_above_the_library_is_never_written_or_deleted_through(self):
        # Another user of the machine makes ProgramData\Velmora (or Velmora\Aurelex) a link
        # to a folder of theirs before the administrator installs.
        for planted, library in (("C:\\ProgramData\\Velmora", "Aurelex\\Library.Aurelex"),
                                 ("C:\\ProgramData\\Velmora\\Aurelex", "Library.Aurelex")):
            with self.subTest(planted=planted):
                theirs = self.at("C:\\Theirs")
                shutil.rmtree(theirs, ignore_errors=True)
                for name, data in (("Kick.tvx3", b"their kick"), ("Notes.txt", b"their notes")):
                    path = theirs / library.replace("\\", "/") / name
                    path.parent.mkdir(parents=True, exist_ok=True)
                    path.write_bytes(data)
                link = self.at(planted)
                link.parent.mkdir(parents=True, exist_ok=True)
                os.symlink(theirs, link)

                def snapshot():
                    return {str(p.relative_to(theirs)): p.read_bytes() if p.is_file() else None
                            for p in theirs.rglob("*")}
                before = snapshot()

                for command, boxes in ((driver.INSTALL, ("Please confirm the installation settings:",
                                                         "Installation has finished!")),
                                       (driver.UNINSTALL, ("Uninstalling: ", "Uninstallation has finished!"))):
                    with Installer(E2E / "with-library.exe", prefix=self.prefix) as run:
                        main = run.agree_and_scan()
                        main.click(*command)
                        run.answer(boxes[0])
                        # The box that says which folder is not used and why.
                        run.answer("Error", picture="planted-link.png")
                        run.answer(boxes[1])
                        self.assertEqual(run.wait_exit(), 0)
                    self.assertEqual(snapshot(), before, f"{planted}: their folder changed")

                link.unlink()
                shutil.rmtree(self.at("C:\\ProgramData\\Velmora"), ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
