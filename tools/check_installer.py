#!/usr/bin/env python3
"""Runs a built installer (32-bit or 64-bit) end to end under Wine on a 64-bit Windows, as a
customer would, and reports.

usage: check_installer.py INSTALLER.exe [--report DIR] [--payload ZIP]

Needs DISPLAY (a virtual display) and CORVANE_WINE_TEMPLATE (a prepared prefix), as set up
by scripts/check-installer. Every step runs in a clean copy of the prefix. The exit code is 1
when any step fails.
"""

import argparse
import io
import os
import shutil
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
sys.path.insert(0, str(Path(__file__).resolve().parent))
import pe_info  # noqa: E402
from installer_resources import COMPANY, metadata_text  # noqa: E402
from tools import driver  # noqa: E402
from tools.driver import Installer, drive_path, new_prefix, remove_prefix  # noqa: E402

PF32 = "C:\\Program Files (x86)"
PF64 = "C:\\Program Files"
PROGRAM_DATA = "C:\\ProgramData"
SETTINGS = PROGRAM_DATA + "\\Velmora\\Corvane\\Corvane.settings"
AVID = PF64 + "\\Common Files\\Avid\\Audio\\Plug-Ins"
START_UP_FAILURES = ("Something went wrong", "Internal Error")
USER_FILE_TEXT = b"the user's own file"


# ==============================================================================
def embedded_payload(exe_bytes):
    """The ZIP archive compiled into an installer: found from its end-of-directory record,
    whose offsets must lead back to a central directory and a first local header. The kept
    uninstaller the installer carries holds a smaller archive (the same names without their
    bytes): the largest archive is the payload."""
    found = []
    pos = len(exe_bytes)
    while True:
        pos = exe_bytes.rfind(b"PK\x05\x06", 0, pos)
        if pos < 0:
            break
        cd_size, cd_offset, comment_length = struct.unpack_from("<IIH", exe_bytes, pos + 12)
        start = pos - cd_size - cd_offset
        if (start >= 0 and exe_bytes[start:start + 4] == b"PK\x03\x04"
                and exe_bytes[pos - cd_size:pos - cd_size + 4] == b"PK\x01\x02"):
            found.append(exe_bytes[start:pos + 22 + comment_length])
    if not found:
        raise ValueError("the installer holds no payload archive")
    return max(found, key=len)


def expected_file_version(version):
    """The four numbers Windows should show for a version text, read here from the text itself:
    an optional "v", then up to four numbers separated by dots, each at most 65535, missing
    ones 0 ("1.6.038" is 1.6.38.0, "2.1.0.7" is 2.1.0.7, "2.1 beta" is 2.1.0.0)."""
    text = version.lstrip()
    if text[:1] in ("v", "V"):
        text = text[1:]
    numbers = []
    for part in text.split("."):
        digits = ""
        for char in part:
            if not ("0" <= char <= "9"):
                break
            digits += char
        if not digits or len(numbers) == 4:
            break
        numbers.append(min(int(digits), 65535))
        if digits != part:
            break
    return tuple(numbers + [0] * (4 - len(numbers)))

class Target:
    """One row the installer will show for this payload, and where a clean machine puts it."""

    def __init__(self, kind, entry, folder, name, is_folder=False, standard=None):
        self.kind, self.entry, self.folder, self.name = kind, entry, folder, name
        self.is_folder, self.standard = is_folder, standard

    @property
    def item(self):
        return self.folder + "\\" + self.name


def targets_of(payload):
    names = payload.namelist()
    p = metadata_text(payload.read("metaData/productName.txt"))
    has = lambda prefix: any(n.startswith(prefix) for n in names)  # noqa: E731
    targets = []
    if has("ContentLibrary"):
        targets.append(Target("ContentLibrary", "ContentLibrary/", f"{PROGRAM_DATA}\\Velmora\\{p}",
                              f"Library.{p}", is_folder=True))
    for kind, prefix, root in (("VST_32", "VST 32bit", PF32), ("VST_64", "VST 64bit", PF64)):
        if has(prefix):
            targets.append(Target(kind, f"{prefix}/{p}.dll", root + "\\VSTPlugins\\Velmora", f"{p}.dll",
                                  standard=root + "\\VSTPlugins"))
    for kind, prefix, root, code in (("VST3_32", "VST3 32bit", PF32, "x86-win"), ("VST3_64", "VST3 64bit", PF64, "x86_64-win")):
        if has(prefix) or kind == "VST3_64":
            # One file, or a bundle folder holding the library of its architecture.
            entry = f"{prefix}/{p}.vst3"
            is_bundle = entry not in names and f"{entry}/Contents/{code}/{p}.vst3" in names
            targets.append(Target(kind, entry + ("/" if is_bundle else ""), root + "\\Common Files\\VST3\\Velmora",
                                  f"{p}.vst3", is_folder=is_bundle, standard=root + "\\Common Files\\VST3"))
    # Offered ticked only where an AAX host has made its plug-in folder: the check makes it.
    targets.append(Target("AAX_64", f"AAX/{p}.aaxplugin/", AVID + "\\Velmora", f"{p}.aaxplugin",
                          is_folder=True, standard=AVID))
    return p, targets


def settings_values(path):
    """The name/value pairs of the installer's settings file (XML: names may hold character
    references), or None when it cannot be read."""
    try:
        return {v.get("name"): v.get("val") for v in ET.parse(path).getroot().iter("VALUE")}
    except (OSError, ET.ParseError):
        return None


def links_work(prefix):
    """Whether this Wine creates symbolic links (Wine 8 reports success and makes nothing)."""
    probe = drive_path(prefix, "C:\\corvane-link-probe")
    probe.mkdir(exist_ok=True)
    result = subprocess.run([driver.WINE64, str(driver.helper("LinkProbe")), "C:\\corvane-link-probe\\link",
                             "C:\\corvane-link-probe"], capture_output=True, encoding="utf-8", errors="replace",
                            stdin=subprocess.DEVNULL, env=driver.wine_env(prefix))
    shutil.rmtree(probe, ignore_errors=True)
    return result.stdout.strip() == "created"


# ==============================================================================
class Check:
    def __init__(self, exe, payload_bytes, report_dir):
        self.exe = Path(exe).resolve()
        self.payload_bytes = payload_bytes
        self.payload = zipfile.ZipFile(io.BytesIO(payload_bytes))
        self.report_dir = Path(report_dir)
        self.rows = []  # (step, expected, seen, passed)
        self.pictures = []
        self.links_work = True

    # ---- reporting
    def record(self, step, expected, seen, passed):
        """passed: true, false, or None for a check this machine cannot make (skipped)."""
        self.rows.append((step, expected, seen, passed if passed is None else bool(passed)))
        print(f"{'SKIP' if passed is None else 'PASS' if passed else 'FAIL'}  {step}: {seen}")
        return passed

    def picture(self, name, window=None):
        path = self.report_dir / f"{name}.png"
        try:
            driver.screenshot(path, window)
            self.pictures.append(path.name)
        except subprocess.CalledProcessError:
            pass

    def write_report(self):
        failed = sum(1 for r in self.rows if r[3] is False)
        skipped = sum(1 for r in self.rows if r[3] is None)
        lines = [f"# Installer check: {self.exe.name}", "",
                 f"{len(self.rows) - failed - skipped} of {len(self.rows)} checks passed"
                 + (f", {skipped} skipped." if skipped else "."), "",
                 "| Step | Expected | Seen | Result |", "|---|---|---|---|"]
        cell = lambda t: str(t).replace("|", "\\|").replace("\n", "<br>")  # noqa: E731
        for step, expected, seen, passed in self.rows:
            result = "skipped" if passed is None else "pass" if passed else "**FAIL**"
            lines.append(f"| {cell(step)} | {cell(expected)} | {cell(seen)} | {result} |")
        if self.pictures:
            lines += ["", "## Screens", ""]
            lines += [f"![{p}]({p})" for p in self.pictures]
        (self.report_dir / "report.md").write_text("\n".join(lines) + "\n", encoding="utf-8")
        return failed == 0

    # ---- driving
    def first_window(self, run, titles, timeout=60):
        """The first of several windows to be shown, or None if the installer ends (or shows
        none of them) first."""
        try:
            return run.first_window(titles, timeout)
        except AssertionError:
            return None

    def exit_code(self, run):
        try:
            return run.wait_exit(60)
        except AssertionError:
            return "still running after 60 s"

    def start_to_rows(self, run, step, pictures=False):
        """Accepts the licence and waits for the rows; reports a start-up failure and returns
        None when the installer stops instead."""
        main = self.first_window(run, ("Corvane",) + START_UP_FAILURES)
        if main is None or main.title != "Corvane":
            return self.start_up_failed(run, step, main)
        if pictures:
            self.picture("licence-page", main)
        main.click(*driver.LICENCE_AGREE)
        try:
            failure = run.wait_for_rows(main, START_UP_FAILURES)
        except AssertionError as e:
            self.record(step, "the licence page, then the rows", str(e), False)
            return None
        if failure is not None:
            return self.start_up_failed(run, step, failure if failure != "ended" else None)
        if pictures:
            self.picture("rows", main)
        return main

    def start_up_failed(self, run, step, box):
        title = box.title if box else None
        if box:
            self.picture("start-up-failure")
            while box is not None:
                run.answered.add(box.wid)
                box.answer("Return")
                box = self.first_window(run, START_UP_FAILURES)
        code = self.exit_code(run)
        seen = f'"{title}" box, exit code {code}' if title else f"ended with exit code {code} without a window"
        self.record(step, "the licence page, then the rows", seen, False)
        return None

    def answer(self, run, title, key="Return", picture=None, timeout=120, other_key="Return"):
        """Answers the box with this title with key, or a box of a failure with other_key;
        returns the title seen, or None."""
        box = self.first_window(run, (title, "An error has occurred", "Error", "Internal Error"), timeout)
        if box is None:
            return None
        if picture and box.title == title:
            self.picture(picture)
        run.answered.add(box.wid)
        box.answer(key if box.title == title else other_key)
        return box.title

    def finish(self, run, step, end_title, picture=None, link_boxes=0):
        """Answers boxes until the end box; every other box is recorded as a failure, except
        link_boxes "Error" boxes of links this Wine cannot create."""
        boxes = []
        while True:
            # Retry once; a prompt that comes back cancels the run.
            other_key = "Escape" if "An error has occurred" in boxes else "Return"
            seen = self.answer(run, end_title, picture=picture, other_key=other_key)
            if seen is None or seen == end_title:
                break
            boxes.append(seen)
        code = self.exit_code(run)
        explained = min(link_boxes, boxes.count("Error"))
        unexpected = list(boxes)
        for _ in range(explained):
            unexpected.remove("Error")
        ok = seen == end_title and not unexpected and code == 0
        detail = f'"{seen}" box' if seen else "no end box"
        if unexpected:
            detail += ", after: " + ", ".join(f'"{b}"' for b in unexpected)
        if explained:
            detail += f', after {explained} "Error" box(es) of the symbolic links this Wine cannot create'
        return self.record(step, f'"{end_title}", no other box, exit code 0', f"{detail}, exit code {code}", ok)

    def link_boxes(self, installed):
        """How many folder targets stop at a symbolic link here, each with its "Error" box."""
        if self.links_work:
            return 0
        return sum(1 for t in installed if t.is_folder and any(link for _, _, link in self.entries_of(t)))

    # ---- what the disk must hold
    def entries_of(self, target):
        """(relative path inside the item, bytes or None for a folder, is link) of a target."""
        if not target.is_folder:
            return [("", self.payload.read(target.entry), False)]
        out = []
        for info in self.payload.infolist():
            if info.filename.startswith(target.entry) and info.filename != target.entry:
                rest = info.filename[len(target.entry):]
                is_link = (info.external_attr >> 16) & 0o170000 == 0o120000
                out.append((rest.rstrip("/"), None if rest.endswith("/") else self.payload.read(info), is_link))
        return out

    def compare(self, prefix, target):
        """Problems with what landed on disk, and the entries that could not be checked: where
        links cannot be made, a folder's extraction stops at its first link."""
        item = drive_path(prefix, target.item)
        problems, skipped = [], []
        for rest, data, is_link in self.entries_of(target):
            path = item / rest if rest else item
            if skipped or (is_link and not self.links_work):
                skipped.append(rest)
            elif is_link:
                if not path.is_symlink() and not path.exists():
                    problems.append(f"link {rest} missing")
            elif data is None:
                if not path.is_dir():
                    problems.append(f"folder {rest} missing")
            elif not path.is_file():
                problems.append(f"{rest or target.name} missing")
            elif path.read_bytes() != data:
                problems.append(f"{rest or target.name} differs")
        return problems, skipped

    def attrib(self, prefix, *args):
        return subprocess.run([driver.WINE64, "cmd", "/c", "attrib", *args], capture_output=True, encoding="utf-8", errors="replace",
                              stdin=subprocess.DEVNULL, env=driver.wine_env(prefix)).stdout

    def read_only(self, prefix, windows_path):
        out = self.attrib(prefix, windows_path)
        return out.split(windows_path[:3])[0].strip() if out else ""

    def keeps_folder_attributes(self, prefix):
        """Whether this Wine keeps the read-only attribute of a folder (some versions drop it)."""
        probe = "C:\\corvane-attribute-probe"
        drive_path(prefix, probe).mkdir(exist_ok=True)
        self.attrib(prefix, "+r", probe)
        kept = "R" in self.read_only(prefix, probe)
        self.attrib(prefix, "-r", probe)
        drive_path(prefix, probe).rmdir()
        return kept

    def installed_files(self, prefix):
        """Every file below the folders an installer writes to, with its modification time."""
        result = {}
        for root in (PF32, PF64, PROGRAM_DATA + "\\Velmora"):
            base = drive_path(prefix, root)
            for path in base.rglob("*") if base.exists() else []:
                if path.is_file() and not path.is_symlink():
                    result[str(path.relative_to(drive_path(prefix, "C:\\")))] = path.stat().st_mtime_ns
        return {k: v for k, v in result.items() if "Corvane.settings" not in k}

    # ==========================================================================
    def program_file(self, product):
        """What Windows reads from the file before it runs it."""
        try:
            facts = dict(pe_info.describe(self.exe.read_bytes()))
        except (ValueError, OSError) as e:
            self.record("0. program file", "a Windows program", str(e), False)
            return
        level = facts.get("manifest level")
        self.record("0. manifest", "requestedExecutionLevel requireAdministrator", level,
                    level == "requireAdministrator")

        def text(name):
            data = next((self.payload.read(i) for i in self.payload.infolist()
                         if i.filename.upper() == name.upper()), b"")
            return metadata_text(data).strip()

        version = text("metaData/version.txt")
        numbers = ".".join(map(str, expected_file_version(version)))
        expected = {"ProductName": product.strip(), "FileDescription": (text("metaData/FullName.txt") or product.strip())
                    + " Setup", "ProductVersion": version, "CompanyName": COMPANY, "file version": numbers}
        wrong = [f"{k} {facts.get(k)!r}" for k, v in expected.items() if facts.get(k) != v]
        self.record("0. version information", ", ".join(f"{k} {v!r}" for k, v in expected.items()),
                    ("differs: " + ", ".join(wrong)) if wrong else
                    f"as the payload says (OriginalFilename {facts.get('OriginalFilename')!r})", not wrong)
        self.record("0. icon", "an icon of 16 to 256 pixels", facts.get("icon sizes"),
                    "16" in facts.get("icon sizes", "").split(", ") and "256" in facts.get("icon sizes", ""))
        signed = facts.get("signed") == "yes"
        self.record("0. signature", "signed (scripts/build-installer --sign)",
                    "signed (Authenticode certificate table present)" if signed else "not signed", True if signed else None)

    def run(self):
        product, targets = targets_of(self.payload)
        installed = targets
        self.program_file(product)
        prefix = new_prefix()
        try:
            drive_path(prefix, AVID).mkdir(parents=True, exist_ok=True)
            self.links_work = links_work(prefix)
            if not self.fresh_install(prefix, product, installed):
                return self.write_report()
            self.reinstall(prefix, installed)
            self.uninstall(prefix, installed)
        finally:
            remove_prefix(prefix)
        self.earlier_installations(targets)
        return self.write_report()

    def fresh_install(self, prefix, product, installed):
        with Installer(self.exe, prefix=prefix) as run:
            main = self.start_to_rows(run, "1. fresh machine: start", pictures=True)
            if main is None:
                return False
            main.click(*driver.BACKGROUND, modifiers=["ctrl", "alt"])
            log = self.first_window(run, ("Setup Log",), timeout=30)
            self.record("1. fresh machine: setup log", "Ctrl+Alt click on the background shows it",
                        "shown" if log else "not shown", log)
            if log:
                self.picture("setup-log", log)
            main.click(*driver.INSTALL)
            if self.answer(run, "Please confirm the installation settings:", picture="confirmation") is None:
                self.record("1. fresh machine: confirmation", '"Please confirm the installation settings:"',
                            "no confirmation box", False)
                return False
            if not self.finish(run, "1. fresh machine: install", "Installation has finished!", picture="end-box",
                               link_boxes=self.link_boxes(installed)):
                return False

        for t in installed:
            problems, skipped = self.compare(prefix, t)
            self.record(f"1. {t.kind}: files", f"every payload entry of {t.entry} at {t.item}",
                        "; ".join(problems[:5]) or "all equal, byte for byte", not problems)
            if skipped:
                self.record(f"1. {t.kind}: symbolic link {skipped[0]}", "a link, then the entries after it",
                            "cannot be checked: this Wine creates no symbolic links, so the installer stops "
                            f"the folder there ({len(skipped) - 1} entries after it not written)", None)
            if t.is_folder:
                attributes = self.read_only(prefix, t.item)
                if "R" not in attributes and not self.keeps_folder_attributes(prefix):
                    self.record(f"1. {t.kind}: folder attribute", f"{t.item} read-only",
                                "cannot be checked: this Wine keeps no read-only attribute on folders", None)
                else:
                    self.record(f"1. {t.kind}: folder attribute", f"{t.item} read-only",
                                attributes or "no attributes", "R" in attributes)

        settings = settings_values(drive_path(prefix, SETTINGS)) or {}
        for t in installed:
            keys = (f"InstallLocation_{product}_{t.kind}", f"InstallLocation_{t.kind}")
            missing = [k for k in keys if settings.get(k) != t.folder]
            self.record(f"1. {t.kind}: settings", f"{keys[0]} and {keys[1]} = {t.folder}",
                        "missing: " + ", ".join(missing) if missing else "both keys stored", not missing)
        return True

    def reinstall(self, prefix, installed):
        before = self.installed_files(prefix)
        time.sleep(1.1)  # so that rewritten files get a new modification time
        with Installer(self.exe, prefix=prefix) as run:
            main = self.start_to_rows(run, "2. reinstall: start")
            if main is None:
                return
            main.click(*driver.UNINSTALL)
            shown = self.first_window(run, ("Uninstalling: ",), timeout=30)
            if shown:
                run.answered.add(shown.wid)
                shown.answer("Escape")
            self.record("2. reinstall: Uninstall button", "enabled (its confirmation opens)",
                        "enabled" if shown else "nothing happened: disabled", shown)
            main.click(*driver.INSTALL)
            self.answer(run, "Please confirm the installation settings:")
            self.finish(run, "2. reinstall: install over the files", "Installation has finished!",
                        link_boxes=self.link_boxes(installed))
        after = self.installed_files(prefix)
        new = sorted(set(after) - set(before))
        stale = [t.item for t in installed if not t.is_folder
                 and after.get(str(drive_path(prefix, t.item).relative_to(drive_path(prefix, "C:\\"))), 0)
                 <= before.get(str(drive_path(prefix, t.item).relative_to(drive_path(prefix, "C:\\"))), 0)]
        self.record("2. reinstall: folders offered", "the folders just used: no file anywhere else, every file rewritten",
                    ("new files: " + ", ".join(new[:5]) if new else "") + ("; not rewritten: " + ", ".join(stale) if stale else "")
                    or "same folders", not new and not stale)

    def run_uninstall(self, prefix, step):
        """Starts the installer, clicks "Uninstall" and confirms; false when it could not."""
        with Installer(self.exe, prefix=prefix) as run:
            main = self.start_to_rows(run, f"{step}: start")
            if main is None:
                return False
            main.click(*driver.UNINSTALL)
            if self.answer(run, "Uninstalling: ") is None:
                self.record(step, '"Uninstalling: " box', "no box: nothing to uninstall was found", False)
                return False
            self.finish(run, f"{step}: run", "Uninstallation has finished!")
        return True

    def uninstall(self, prefix, installed):
        library = next((t for t in installed if t.kind == "ContentLibrary"), None)
        user_file = drive_path(prefix, library.item) / "My own notes.doc" if library else None
        if user_file:
            user_file.write_bytes(USER_FILE_TEXT)
        if not self.run_uninstall(prefix, "3. uninstall"):
            return
        for t in installed:
            item, folder = drive_path(prefix, t.item), drive_path(prefix, t.folder)
            if t is library:
                left = sorted(str(p.relative_to(item)) for p in item.rglob("*") if p.is_file()) if item.exists() else []
                kept = user_file.is_file() and user_file.read_bytes() == USER_FILE_TEXT
                self.record(f"3. {t.kind}: removed", f"only the user's file left in {t.item}",
                            "left: " + (", ".join(left[:5]) or "nothing"), left == [user_file.name])
                self.record(f"3. {t.kind}: the user's own file", f"{user_file.name} kept, unchanged",
                            "kept, unchanged" if kept else "gone or changed", kept)
            else:
                self.record(f"3. {t.kind}: removed", f"{t.item} gone, {t.folder} kept",
                            f"item {'still there' if item.exists() else 'gone'}, folder {'kept' if folder.is_dir() else 'gone'}",
                            not item.exists() and folder.is_dir())

    def earlier_installations(self, targets):
        plugins = [t for t in targets if t.standard]
        prefix = new_prefix()
        try:
            for t in plugins:
                placed = drive_path(prefix, t.standard + "\\Other\\" + t.name)
                if t.kind.startswith("VST3"):
                    placed = placed / "Contents" / "x86_64-win" / t.name
                elif t.is_folder:
                    placed = placed / "Contents" / "x64" / t.name
                placed.parent.mkdir(parents=True, exist_ok=True)
                placed.write_bytes(b"an earlier installation")
            if not self.run_uninstall(prefix, "4. earlier installations"):
                return
            for t in plugins:
                item = drive_path(prefix, t.standard + "\\Other\\" + t.name)
                self.record(f"4. {t.kind}: found", f"{t.standard}\\Other offered (its {t.name} removed)",
                            "still there: not offered" if item.exists() else "offered and removed", not item.exists())
        finally:
            remove_prefix(prefix)


def main():
    parser = argparse.ArgumentParser(description="Check an installer end to end under Wine.")
    parser.add_argument("installer")
    parser.add_argument("--report", default="check-report")
    parser.add_argument("--payload", help="the payload ZIP (default: the archive inside the installer)")
    args = parser.parse_args()

    exe = Path(args.installer)
    if not exe.is_file():
        sys.exit(f"No such installer: {exe}")
    try:
        payload = Path(args.payload).read_bytes() if args.payload else embedded_payload(exe.read_bytes())
        zipfile.ZipFile(io.BytesIO(payload)).namelist()
    except (ValueError, zipfile.BadZipFile, OSError) as e:
        sys.exit(f"Cannot read the payload: {e}")

    report = Path(args.report)
    shutil.rmtree(report, ignore_errors=True)
    report.mkdir(parents=True)
    os.environ["CORVANE_ARTIFACTS"] = str(report)

    check = Check(exe, payload, report)
    try:
        names = check.payload.namelist()
        if "metaData/productName.txt" not in names:
            raise KeyError("metaData/productName.txt")
        passed = check.run()
    except KeyError as e:
        check.record("payload", "a product name in the payload", f"missing {e}", False)
        with Installer(exe) as run:
            check.start_to_rows(run, "start")
        passed = check.write_report()
    print(f"Report: {report / 'report.md'}")
    sys.exit(0 if passed else 1)


if __name__ == "__main__":
    main()
