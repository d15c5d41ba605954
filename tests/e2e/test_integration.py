"""How the installer fits into Windows under Wine: unattended runs from the command line with
their exit codes and log, the entry in the list of installed programs and the kept uninstaller
that Windows starts from there, and one copy of the program at a time."""

import os
import re
import subprocess
import unittest
import zipfile
from pathlib import Path

from tools import driver
from tools.driver import HeldFile, Installer, wait_until, window_ids, wine_env, wine_loader
from tests.e2e.cases import PrefixTestCase
from tests.e2e.test_engine import DEFAULT_TARGETS

E2E = Path(os.environ.get("CORVANE_E2E_DIR", "build/e2e"))

# The 32-bit program runs under an emulator here: every run gets minutes, not seconds.
RUN_TIMEOUT = 300

ENTRY = "Velmora Aurelex"
ENTRY_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + ENTRY
PRODUCT_FOLDER = "C:\\ProgramData\\Velmora\\Aurelex"
KEPT_UNINSTALLER = PRODUCT_FOLDER + "\\Uninstall Aurelex.exe"
LOG = "C:\\setup.log"
ANOTHER_COPY = 1618
BUSY_BOX = "Another installation is running"


def payload_entries():
    with zipfile.ZipFile(E2E / "payloads" / "demo.zip") as z:
        return {name: z.read(name) for name in z.namelist() if not name.endswith("/")}


def target(entry):
    folder, name, _ = DEFAULT_TARGETS[entry]
    return folder + "\\" + name


EVERY_ROW = {entry: target(entry) for entry in DEFAULT_TARGETS}


def window_title(wid):
    result = subprocess.run(["xdotool", "getwindowname", str(wid)], capture_output=True, text=True)
    return result.stdout.strip() or str(wid)


def end_beside(run):
    """Ends a run started next to another one in the same prefix, without stopping the other
    (Installer.close stops every program of the prefix)."""
    if run.process.poll() is None:
        run.process.kill()
        run.process.wait()
    run.process.stdout.close()


class WindowsUninstall(Installer):
    """The uninstall as Windows' list of installed programs starts it: the list's own program
    runs the entry's UninstallString and waits for it."""

    def __init__(self, prefix):
        super().__init__(E2E / "demo.exe", prefix=prefix)

    def start(self):
        self.process = subprocess.Popen([wine_loader(self.prefix), "uninstaller", "--remove", ENTRY], env=self.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.returncode = None
        return self


class IntegrationTests(PrefixTestCase):
    def run_unattended(self, exe, *args):
        """Runs the program to its end and returns its exit code; fails as soon as it shows a
        window (one shown before it started does not count)."""
        before = set(window_ids(".+"))
        # Started in a folder of the prefix: whatever a relative path makes lands there.
        run = Installer(exe, prefix=self.prefix, args=args, cwd=self.at("C:\\users\\Public")).start()
        try:
            def ended():
                for wid in set(window_ids(".+")) - before:
                    self.fail(f"'{window_title(wid)}' shown by the run with {' '.join(args)}")
                return run.poll() is not None

            wait_until(ended, f"the end of the run with {' '.join(args)}", RUN_TIMEOUT, interval=0.02)
        finally:
            end_beside(run)
        return run.returncode

    def log(self, windows_path=LOG):
        return self.at(windows_path).read_text(encoding="utf-8", errors="replace")

    def installed_apps(self):
        """The lines of `uninstaller --list`: one per entry of the installed programs' list."""
        result = subprocess.run([wine_loader(self.prefix), "uninstaller", "--list"], env=wine_env(self.prefix),
                                capture_output=True, text=True, check=True)
        return result.stdout.splitlines()

    def entry_values(self):
        """The values of the product's entry in the 64-bit registry, or None without one."""
        result = subprocess.run([wine_loader(self.prefix), "reg", "query", ENTRY_KEY, "/reg:64"],
                                env=wine_env(self.prefix), capture_output=True, text=True)
        if result.returncode != 0:
            return None
        return {m[1]: m[3] for m in re.finditer(r"^ {4}(\S+) {4}(REG_\w+) {4}(.*?)\s*$", result.stdout, re.M)}

    def assert_installed(self, entries, expected):
        """expected: where each entry was to be installed; the others are nowhere."""
        for entry in DEFAULT_TARGETS:
            where = expected.get(entry)
            if where:
                self.assertTrue(self.at(where).is_file(), f"{entry} not in {where}")
                self.assertEqual(self.at(where).read_bytes(), entries[entry], entry)
            if where != target(entry):
                self.assertFalse(self.at(target(entry)).exists(), f"{entry} in its usual folder")

    def assert_nothing_left(self):
        """Every item, the entry and the kept uninstaller are gone, the uninstaller's temporary
        copy too (a command processor removes it a few seconds after the program ended)."""
        for entry in DEFAULT_TARGETS:
            self.assertFalse(self.at(target(entry)).exists(), entry)
        self.assertIsNone(self.entry_values())
        self.assertEqual([line for line in self.installed_apps() if ENTRY in line], [])
        self.assertFalse(self.at(PRODUCT_FOLDER).exists())
        users = self.at("C:\\users")
        wait_until(lambda: not list(users.glob("*/Temp/Corvane-*")), "the uninstaller's temporary folder removed",
                   timeout=20, interval=0.5)

    def silent_install(self):
        # Other makers' presets in the VST3 folder: the start-up scan walks them for a while.
        for i in range(20):
            presets = self.at(f"C:\\Program Files\\Common Files\\VST3\\Other\\Pack {i}")
            presets.mkdir(parents=True)
            for j in range(500):
                (presets / f"Preset {j}.vstpreset").touch()

        code = self.run_unattended(E2E / "demo.exe", "/S", f"/log={LOG}")
        self.assertEqual(code, 0, self.log() if self.at(LOG).exists() else "no log")

    def test_a_silent_install_registers_the_product_and_windows_uninstalls_it_again(self):
        entries = payload_entries()
        self.silent_install()
        self.assert_installed(entries, EVERY_ROW)

        log = self.log()
        self.assertIn("CommandLine:/S /log=" + LOG, log)
        for entry in DEFAULT_TARGETS:
            self.assertIn("Create File: " + target(entry), log)
        self.assertEqual(log.rstrip().splitlines()[-1], "Installation has finished!")

        self.assertIn(f"{ENTRY}|||Aurelex", self.installed_apps())
        values = self.entry_values()
        self.assertEqual((values["DisplayVersion"], values["Publisher"]),
                         (entries["metaData/version.txt"].decode().strip(), "Velmora"))
        self.assertEqual(values["UninstallString"], f'"{KEPT_UNINSTALLER}" /uninstall')
        self.assertLess(self.at(KEPT_UNINSTALLER).stat().st_size, 10_000_000)

        with WindowsUninstall(self.prefix) as run:
            main = run.main_window(timeout=RUN_TIMEOUT)
            run.answer("Uninstalling: ", timeout=RUN_TIMEOUT)
            # The kept uninstaller carries no items: its window offers no "Install Now!".
            x, y = driver.INSTALL
            background = bytes(driver.BACKGROUND_COLOUR) * 40 * 10
            self.assertEqual(main.client_picture(x - 20, y - 5, 40, 10), background)
            run.answer("Uninstallation has finished!", timeout=RUN_TIMEOUT)
            run.wait_exit(timeout=RUN_TIMEOUT)
        self.assert_nothing_left()

    def test_the_quiet_uninstall_string_removes_everything_without_a_window(self):
        self.silent_install()
        self.assertEqual(self.entry_values()["QuietUninstallString"], f'"{KEPT_UNINSTALLER}" /uninstall /S')

        self.assertEqual(self.run_unattended(self.at(KEPT_UNINSTALLER), "/uninstall", "/S"), 0)
        self.assert_nothing_left()

    def test_components_and_folders_on_the_command_line_pick_the_rows(self):
        entries = payload_entries()
        vst3 = "VST3 64bit/Aurelex.vst3"
        cases = [
            # Only the rows listed.
            (("/components=vst3-64",), {vst3: target(vst3)}),
            # A row's folder picks that row and leaves the others as the start-up scan offers them.
            (("/vst3-64=C:\\Studio\\VST3",), EVERY_ROW | {vst3: "C:\\Studio\\VST3\\Aurelex.vst3"}),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                for entry in DEFAULT_TARGETS:
                    self.at(target(entry)).unlink(missing_ok=True)

                self.assertEqual(self.run_unattended(E2E / "demo.exe", "/S", *args), 0)
                self.assert_installed(entries, expected)
                # Without /log a silent run keeps its log in the user's temporary folder.
                temp_logs = list(self.at("C:\\users").glob("*/Temp/AurelexSetup.log"))
                self.assertEqual(len(temp_logs), 1)
                self.assertIn("CommandLine:/S " + " ".join(args), temp_logs[0].read_text(errors="replace"))

    def test_a_silent_run_fails_with_1603_on_a_file_another_program_holds(self):
        held = target("VST 64bit/Aurelex.dll")
        self.at(held).parent.mkdir(parents=True)
        self.at(held).write_bytes(b"old")

        with HeldFile(self.prefix, held):
            code = self.run_unattended(E2E / "demo.exe", "/S", f"/log={LOG}")
        log = self.log().replace("\r\n", "\n")
        self.assertEqual(code, 1603, log)
        # Retried five times, then the run fails naming the file.
        self.assertEqual(re.findall(r"^Answered:\nRetry \((\d+) of 5\)$", log, re.M), ["1", "2", "3", "4", "5"])
        self.assertIn(held, log.split("\nFailed:\n", 1)[1].split("\nAnswered:", 1)[0])
        self.assertEqual(self.at(held).read_bytes(), b"old")

    def test_a_second_start_while_one_runs_ends_with_1618(self):
        with Installer(E2E / "demo.exe", prefix=self.prefix) as first:
            main = first.main_window(timeout=RUN_TIMEOUT)

            second = Installer(E2E / "demo.exe", prefix=self.prefix).start()
            try:
                second.answered.add(main.wid)
                box = second.first_window(("Corvane", BUSY_BOX), timeout=RUN_TIMEOUT)
                self.assertIsNone(box, f"the second start showed '{getattr(box, 'title', '')}'")
                self.assertEqual(second.poll(), ANOTHER_COPY)
            finally:
                end_beside(second)
            self.assertEqual(window_ids("Corvane"), [main.wid])

            self.assertEqual(self.run_unattended(E2E / "demo.exe", "/S"), ANOTHER_COPY)

            # The first copy goes on as if nothing had happened.
            main.click(*driver.LICENCE_CANCEL)
            self.assertEqual(first.wait_exit(timeout=RUN_TIMEOUT), 0)
        self.assertFalse(self.at(target("VST3 64bit/Aurelex.vst3")).exists())

    def test_a_bad_command_line_ends_with_87_and_shows_the_usage_only_with_a_window(self):
        for args, code in ((("/bogus",), 87), (("/?",), 0)):
            with self.subTest(args=args), Installer(E2E / "demo.exe", prefix=self.prefix, args=args) as run:
                picture = "command-line.png" if code else None
                run.answer("Command Line", picture=picture, timeout=RUN_TIMEOUT)
                self.assertEqual(run.wait_exit(timeout=RUN_TIMEOUT), code)

        self.assertEqual(self.run_unattended(E2E / "demo.exe", "/S", "/bogus"), 87)

    def test_a_folder_that_is_relative_or_a_file_fails_a_silent_run_with_1603(self):
        self.at("C:\\notes.txt").write_text("a file, not a folder")
        for folder in ("relative\\dir", "C:\\notes.txt"):
            with self.subTest(folder=folder):
                code = self.run_unattended(E2E / "demo.exe", "/S", f"/vst3-64={folder}", f"/log={LOG}")
                log = self.log()
                self.assertEqual(code, 1603, log)
                self.assertIn(folder, log.split("CommandLine:", 1)[1].split("\n", 1)[1])
                for entry in DEFAULT_TARGETS:
                    self.assertFalse(self.at(target(entry)).exists(), entry)


if __name__ == "__main__":
    unittest.main()
