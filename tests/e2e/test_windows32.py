"""The 32-bit program on a 32-bit Windows (a 32-bit Wine prefix): the 64-bit rows are offered
disabled and skipped, and nothing 64-bit is installed anywhere."""

import os
import unittest
import zipfile
from pathlib import Path

from tools import driver
from tools.driver import Installer
from tests.e2e.cases import PrefixTestCase

E2E = Path(os.environ.get("CORVANE_E2E_DIR", "build/e2e/x86"))

# On a 32-bit Windows the 32-bit plug-ins go to the one Program Files folder.
INSTALLED = {
    "VST 32bit/Aurelex.dll": "C:\\Program Files\\VSTPlugins\\Velmora\\Aurelex.dll",
    "VST3 32bit/Aurelex.vst3": "C:\\Program Files\\Common Files\\VST3\\Velmora\\Aurelex.vst3",
}
ROWS_32, ROWS_64 = (0, 2), (1, 3, 4)  # VST 32/64 on the first line, VST3 32/64 on the second, AAX


def tick_area(index):
    x, y = driver.row_origin(index)
    return x + 5, y + 5, 30, 30


def plain_area(index):
    """A patch of the row's own background, right of its name."""
    x, y = driver.row_origin(index)
    return x + 190, y + 8, 20, 10


def brightness(picture):
    return sum(picture) / max(len(picture), 1)


class Windows32Tests(PrefixTestCase):
    template = "CORVANE_WINE_TEMPLATE_WIN32"

    def test_the_64_bit_rows_are_disabled_and_an_install_writes_only_the_32_bit_items(self):
        self.assertTrue(driver.is_32bit_windows(self.prefix))
        # Started from a folder of drive C:, so that a folder the program made up without a
        # Program Files root would still land inside this prefix and be seen.
        work = self.at("C:\\users\\Public")
        with zipfile.ZipFile(E2E / "payloads" / "demo.zip") as z:
            payload = {entry: z.read(entry) for entry in INSTALLED}

        with Installer(E2E / "demo.exe", prefix=self.prefix, cwd=work) as run:
            main = run.agree_and_scan()
            main.wait_still()  # the licence page has faded out
            driver.screenshot(driver.artifacts_dir() / "rows-32-bit-windows.png", main)

            # A disabled row is painted at half strength.
            for row32, row64 in zip(ROWS_32, ROWS_64):
                dim, bright = (brightness(main.client_picture(*plain_area(i))) for i in (row64, row32))
                self.assertLess(dim, bright * 0.8, f"row {row64} is drawn as brightly as row {row32}")

            # Clicks are handled in order: once the click on an enabled row has been drawn, the
            # ones on the 64-bit rows before it have been handled, and changed nothing.
            before = {i: main.client_picture(*tick_area(i)) for i in ROWS_64}
            for i in ROWS_64:
                x, y = driver.row_origin(i)
                main.click(x + 60, y + 20)
            main.toggle_row(ROWS_32[0])
            main.toggle_row(ROWS_32[0])
            for i in ROWS_64:
                self.assertEqual(main.client_picture(*tick_area(i)), before[i], f"row {i} reacted to a click")

            main.click(*driver.INSTALL)
            run.answer("Please confirm the installation settings:", picture="confirmation-32-bit-windows.png")
            run.answer("Installation has finished!")
            self.assertEqual(run.wait_exit(), 0)

        for entry, path in INSTALLED.items():
            self.assertEqual(self.at(path).read_bytes(), payload[entry], entry)
        drive_c = self.at("C:\\")
        # Besides the items, the install leaves only the kept uninstaller in its own folder.
        kept = self.at("C:\\ProgramData\\Velmora\\Aurelex")
        self.assertEqual(sorted(p.name for p in kept.iterdir()), ["Uninstall Aurelex.exe"])
        found = sorted(str(p.relative_to(drive_c)) for p in drive_c.rglob("Aurelex*") if p != kept)
        expected = sorted(str(self.at(p).relative_to(drive_c)) for p in INSTALLED.values())
        self.assertEqual(found, expected, "only the 32-bit items are installed")
        settings = self.at("C:\\ProgramData\\Velmora\\Corvane\\Corvane.settings").read_text()
        self.assertIn('name="InstallLocation_Aurelex_VST_32"', settings)
        self.assertNotIn("_64", settings, "no folder of a 64-bit row is stored")


if __name__ == "__main__":
    unittest.main()
