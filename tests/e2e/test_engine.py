"""Installing and uninstalling the demo product under Wine, as a person would, with the
files checked on disk afterwards."""

import os
import struct
import unittest
import zipfile
import zlib
from pathlib import Path

from tools import driver
from tools.driver import HeldFile, Installer
from tests.e2e.cases import PrefixTestCase

E2E = Path(os.environ.get("CORVANE_E2E_DIR", "build/e2e"))

# Where the rows offered in a clean prefix install each archive entry (the AAX row starts unticked).
DEFAULT_TARGETS = {
    "VST 32bit/Aurelex.dll": ("C:\\Program Files (x86)\\VSTPlugins\\Velmora", "Aurelex.dll", "VST_32"),
    "VST 64bit/Aurelex.dll": ("C:\\Program Files\\VSTPlugins\\Velmora", "Aurelex.dll", "VST_64"),
    "VST3 32bit/Aurelex.vst3": ("C:\\Program Files (x86)\\Common Files\\VST3\\Velmora", "Aurelex.vst3", "VST3_32"),
    "VST3 64bit/Aurelex.vst3": ("C:\\Program Files\\Common Files\\VST3\\Velmora", "Aurelex.vst3", "VST3_64"),
}
LIBRARY = "C:\\ProgramData\\Velmora\\Aurelex"


def damaged_copy(exe, zip_path, entry, out):
    """Writes a copy of an installer with one bit flipped inside an entry's compressed data,
    at a place where the data still inflates to the entry's full size: only the CRC-32 can
    tell. Returns the offset of the flipped byte in the copy."""
    with zipfile.ZipFile(zip_path) as z:
        info = z.getinfo(entry)
    archive = Path(zip_path).read_bytes()
    name_length, extra_length = struct.unpack("<HH", archive[info.header_offset + 26:info.header_offset + 30])
    header = archive[info.header_offset:info.header_offset + 30 + name_length + extra_length]
    data = archive[info.header_offset + len(header):info.header_offset + len(header) + info.compress_size]

    program = bytearray(Path(exe).read_bytes())
    at = program.find(header)
    assert at > 0 and program.find(header, at + 1) < 0, "the entry's header is in the program once"
    at += len(header)

    for position in range(len(data) // 2, len(data), 4099):
        for bit in range(8):
            flipped = bytearray(data)
            flipped[position] ^= 1 << bit
            inflater = zlib.decompressobj(-15)
            try:
                out_bytes = inflater.decompress(bytes(flipped))
            except zlib.error:
                continue
            if inflater.eof and len(out_bytes) == info.file_size and zlib.crc32(out_bytes) != info.CRC:
                program[at + position] ^= 1 << bit
                Path(out).write_bytes(program)
                return at + position
    raise AssertionError(f"no bit of {entry} flips into same-sized data")


def install(run, confirmation_picture=None):
    main = run.agree_and_scan()
    main.click(*driver.INSTALL)
    run.answer("Please confirm the installation settings:", picture=confirmation_picture)
    return main


class EngineTests(PrefixTestCase):
    def test_install_then_start_again_and_uninstall(self):
        exe = E2E / "with-library.exe"
        with zipfile.ZipFile(E2E / "payloads" / "with-library.zip") as z:
            entries = {i.filename: z.read(i) for i in z.infolist()}

        with Installer(exe, prefix=self.prefix) as run:
            install(run, confirmation_picture="confirmation.png")
            run.answer("Installation has finished!", picture="installation-finished.png")
            self.assertEqual(run.wait_exit(), 0)

        for entry, (folder, name, _) in DEFAULT_TARGETS.items():
            self.assertEqual(self.at(folder + "\\" + name).read_bytes(), entries[entry], entry)
        library = self.at(LIBRARY + "\\Library.Aurelex")
        for entry, data in entries.items():
            if entry.startswith("ContentLibrary/") and not entry.endswith("/"):
                self.assertEqual((library / entry[len("ContentLibrary/"):]).read_bytes(), data, entry)
        self.assertFalse(self.at("C:\\Program Files\\Common Files\\Avid").exists())

        settings = self.at("C:\\ProgramData\\Velmora\\Corvane\\Corvane.settings").read_text()
        for folder, _, kind in list(DEFAULT_TARGETS.values()) + [(LIBRARY, "", "ContentLibrary")]:
            for key in (f"InstallLocation_Aurelex_{kind}", f"InstallLocation_{kind}"):
                self.assertIn(f'name="{key}" val="{folder}"', settings)

        # A file of the user's own in the library survives the uninstallation.
        (library / "My Notes.doc").write_bytes(b"mine")

        with Installer(exe, prefix=self.prefix) as run:
            main = run.agree_and_scan()
            main.click(*driver.UNINSTALL)
            run.answer("Uninstalling: ")
            run.answer("Uninstallation has finished!", picture="uninstallation-finished.png")
            self.assertEqual(run.wait_exit(), 0)

        for folder, name, _ in DEFAULT_TARGETS.values():
            self.assertFalse(self.at(folder + "\\" + name).exists())
            self.assertTrue(self.at(folder).is_dir())
        self.assertEqual(sorted(p.name for p in library.rglob("*") if p.is_file()), ["My Notes.doc"])

    def test_a_file_held_by_another_program_can_be_retried_or_cancelled(self):
        held = "C:\\Program Files\\VSTPlugins\\Velmora\\Aurelex.dll"
        self.at(held).parent.mkdir(parents=True)
        self.at(held).write_bytes(b"old")
        with zipfile.ZipFile(E2E / "payloads" / "demo.zip") as z:
            payload = z.read("VST 64bit/Aurelex.dll")

        # Retry after the other program let go: the installation completes.
        with Installer(E2E / "demo.exe", prefix=self.prefix) as run, HeldFile(self.prefix, held) as other:
            install(run)
            run.window("An error has occurred")
            driver.screenshot(driver.artifacts_dir() / "error-prompt.png")
            other.release()
            run.answer("An error has occurred", "Return")
            run.answer("Installation has finished!")
            self.assertEqual(run.wait_exit(), 0)
        self.assertEqual(self.at(held).read_bytes(), payload)

        # Cancel: the earlier target stays installed, the later ones are not touched.
        for folder, name, _ in DEFAULT_TARGETS.values():
            self.at(folder + "\\" + name).unlink()
        self.at(held).write_bytes(b"old")
        with Installer(E2E / "demo.exe", prefix=self.prefix) as run, HeldFile(self.prefix, held):
            install(run)
            run.answer("An error has occurred", "Escape")
            run.answer("Installation canceled!")
            self.assertEqual(run.wait_exit(), 0)
        self.assertTrue(self.at("C:\\Program Files (x86)\\VSTPlugins\\Velmora\\Aurelex.dll").exists())
        self.assertEqual(self.at(held).read_bytes(), b"old")
        self.assertFalse(self.at("C:\\Program Files (x86)\\Common Files\\VST3\\Velmora\\Aurelex.vst3").exists())

    def test_a_damaged_installer_installs_no_damaged_file(self):
        entry = "VST3 64bit/Aurelex.vst3"
        damaged = E2E / "damaged-vst3.exe"
        damaged_copy(E2E / "demo.exe", E2E / "payloads" / "demo.zip", entry, damaged)
        folder, name, _ = DEFAULT_TARGETS[entry]
        with zipfile.ZipFile(E2E / "payloads" / "demo.zip") as z:
            entries = {e: z.read(e) for e in DEFAULT_TARGETS}

        # Retry checks again and finds the same damage; Ignore goes on without the file.
        with Installer(damaged, prefix=self.prefix) as run:
            install(run)
            run.answer("An error has occurred", "Return", picture="damaged-installer.png")
            run.press("An error has occurred", 1)
            run.answer("Installation has finished!")
            self.assertEqual(run.wait_exit(), 0)

        self.assertEqual(list(self.at(folder).iterdir()), [], "nothing is left of the damaged file")
        for other, (other_folder, other_name, _) in DEFAULT_TARGETS.items():
            if other != entry:
                self.assertEqual(self.at(other_folder + "\\" + other_name).read_bytes(), entries[other], other)

        # Cancel Installation ends the run as cancelled, again without the file.
        for other_folder, other_name, _ in DEFAULT_TARGETS.values():
            self.at(other_folder + "\\" + other_name).unlink(missing_ok=True)
        with Installer(damaged, prefix=self.prefix) as run:
            install(run)
            run.press("An error has occurred", 2)
            run.answer("Installation canceled!")
            self.assertEqual(run.wait_exit(), 0)
        self.assertEqual(list(self.at(folder).iterdir()), [])
        self.assertTrue(self.at(DEFAULT_TARGETS["VST3 32bit/Aurelex.vst3"][0] + "\\Aurelex.vst3").exists())


if __name__ == "__main__":
    unittest.main()
