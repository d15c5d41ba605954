"""The program's shell under Wine: the window, the licence page, the metadata failures."""

import os
import unittest
from pathlib import Path

from tools import driver
from tools.driver import Installer

E2E = Path(os.environ.get("CORVANE_E2E_DIR", "build/e2e"))


def installer(name, *args):
    return Installer(E2E / f"{name}.exe", args=args)


class ShellTests(unittest.TestCase):
    def test_licence_page_in_a_centred_800_by_600_window_and_cancel_ends_with_0(self):
        with installer("demo") as run:
            main = run.main_window()
            self.assertEqual(main.client_size, (800, 600))
            # The client area is centred on the 1280 x 1024 display.
            (x, y), (w, h) = main.client_origin, main.client_size
            self.assertLessEqual(abs((x + w / 2) - 640), 2)
            self.assertLessEqual(abs((y + h / 2) - 512), 2)
            driver.screenshot(driver.artifacts_dir() / "licence-page.png")
            main.click(*driver.LICENCE_CANCEL)
            self.assertEqual(run.wait_exit(), 0)
            self.assertFalse(run.path("C:\\Program Files\\Common Files\\VST3\\Velmora").exists())

    def test_i_agree_shows_the_rows_and_the_close_button_ends_with_0(self):
        with installer("demo") as run:
            main = run.agree_and_scan()
            driver.screenshot(driver.artifacts_dir() / "rows.png")
            run.wine("cmd", "/c", "exit")  # the prefix is alive and answering
            # The close button sits in the right corner of the caption.
            main.click(main.client_size[0] - 8, -10)
            self.assertEqual(run.wait_exit(), 0)

    def test_metadata_failures_show_their_boxes_and_end_with_the_last_code(self):
        cases = [
            ("no-version", 1, 2002),
            ("no-name-no-version", 2, 2002),
            ("no-logo", 1, 2004),
            ("not-a-zip", 5, 2004),
        ]
        for name, boxes, code in cases:
            with self.subTest(name), installer(name) as run:
                # Boxes of the same title follow each other: each one must be seen and answered.
                for i in range(boxes):
                    picture = "something-went-wrong.png" if name == "no-version" and i == 0 else None
                    run.answer("Something went wrong", picture=picture)
                self.assertIsNone(run.first_window(("Something went wrong",), timeout=60), "one box too many")
                self.assertEqual(run.wait_exit(), code)

    def test_a_logo_that_is_not_an_image_shows_no_box(self):
        with installer("bad-logo") as run:
            # The start-up boxes are modal and come before the window: the window comes first.
            main = run.first_window(("Corvane", "Something went wrong"))
            self.assertEqual(main.title, "Corvane")
            main.click(*driver.LICENCE_CANCEL)
            self.assertEqual(run.wait_exit(), 0)

    def test_a_zip_with_backslash_names_is_repacked_and_starts_without_a_failure(self):
        with installer("backslash-names") as run:
            main = run.first_window(("Corvane", "Something went wrong"))
            self.assertEqual(main.title, "Corvane")
            main.click(*driver.LICENCE_AGREE)
            self.assertIsNone(run.wait_for_rows(main, ("Something went wrong", "Internal Error")))
            main.click(main.client_size[0] - 8, -10)
            self.assertEqual(run.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
