#!/usr/bin/env python3
"""Measures x64 installers against NSIS installers of the same files and against unzip, under
Wine on a virtual display, and prints a table of medians for each product and one summary.

usage: bench.py --product NAME EXE PAYLOAD.zip FOLDER [--product ...] --bench-exe CorvaneBench.exe
                --build-command "..." --embedded-copy ZIP [--runs N]

The first product is the demo: only its table has the build times. Run it through
scripts/bench, which builds everything and sets up Wine.
"""

import argparse
import os
import re
import shlex
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from tools import driver  # noqa: E402
from tools.driver import new_prefix, remove_prefix  # noqa: E402

WINE = [driver.WINE64]
# The files the installer's default rows write (the AAX row starts unticked), and where.
DEFAULT_FILES = {
    "VST 32bit/Aurelex.dll": "C:\\Program Files (x86)\\VSTPlugins\\Velmora",
    "VST 64bit/Aurelex.dll": "C:\\Program Files\\VSTPlugins\\Velmora",
    "VST3 32bit/Aurelex.vst3": "C:\\Program Files (x86)\\Common Files\\VST3\\Velmora",
    "VST3 64bit/Aurelex.vst3": "C:\\Program Files\\Common Files\\VST3\\Velmora",
}
# The content library's row is ticked too when the product has one.
LIBRARY_PREFIX = "ContentLibrary/"
LIBRARY = "C:\\ProgramData\\Velmora\\Aurelex\\Library.Aurelex"


def installed_entries(zip_path):
    """The archive's files that the default rows install."""
    with zipfile.ZipFile(zip_path) as z:
        library = [i.filename for i in z.infolist()
                   if i.filename.startswith(LIBRARY_PREFIX) and not i.filename.endswith("/")]
    return list(DEFAULT_FILES) + library


def target_of(entry):
    """Where the default rows put an archive entry."""
    if entry.startswith(LIBRARY_PREFIX):
        return LIBRARY + "\\" + entry[len(LIBRARY_PREFIX):].replace("/", "\\")
    return DEFAULT_FILES[entry] + "\\" + entry.split("/")[-1]


def check_installed(prefix, entries, who, timeout=0):
    """Raises unless every entry has been written (waiting up to timeout seconds)."""
    deadline = time.monotonic() + timeout
    for entry in entries:
        target = driver.drive_path(prefix, target_of(entry))
        while not target.is_file():
            if time.monotonic() > deadline:
                raise RuntimeError(f"{who} did not write {target}")
            time.sleep(0.01)


def median(values):
    return statistics.median(values) if values else float("nan")


def linux_pid_of(exe_name):
    """The Linux process that runs a Windows program under Wine: its first argument is the
    program's own path."""
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                argv0 = (entry / "cmdline").read_bytes().split(b"\0")[0].decode(errors="replace")
            except OSError:
                continue
            if argv0.replace("\\", "/").endswith("/" + exe_name) or argv0 == exe_name:
                return int(entry.name)
    return None


def peak_kib(pid):
    try:
        status = Path(f"/proc/{pid}/status").read_text()
    except OSError:
        return None
    match = re.search(r"VmHWM:\s+(\d+) kB", status)
    return int(match.group(1)) if match else None


def wait_window(title, timeout=60):
    """Waits for a window whose title is title (a regular expression)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ids = driver.window_ids(title)
        if ids:
            return ids[-1]
        time.sleep(0.02)
    raise RuntimeError(f"no window '{title}' within {timeout} s")


def warm_wineserver(prefix):
    """Keeps the prefix's wineserver running, so no figure pays for starting Wine itself."""
    subprocess.Popen([driver.WINESERVER, "-p"], env=driver.wine_env(prefix)).wait()
    # Wine's services started now inherit the output handles: they must not be pipes.
    subprocess.run(WINE + ["cmd", "/c", "exit"], env=driver.wine_env(prefix),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# ==============================================================================
def nsis_script(product, out_dir, with_library):
    lines = [
        "Unicode true",
        "Target amd64-unicode",
        # Samples that do not compress are stored: LZMA or zlib would take makensis most of
        # an hour over hundreds of megabytes of them, and gain nothing. Comparing thousands of
        # files of one size with each other for duplicates takes as long.
        "SetCompress off" if with_library else "SetCompressor /SOLID lzma",
        "SetDatablockOptimize off" if with_library else "SetDatablockOptimize on",
        'Name "Aurelex"',
        f'OutFile "{out_dir}/AurelexSetup-nsis.exe"',
        "RequestExecutionLevel admin",
        f'LicenseData "{product}/metaData/license.txt"',
        "Page license",
        "Page instfiles",
        'Section "Aurelex"',
    ]
    # Literal folders: in a 64-bit NSIS installer $PROGRAMFILES32 is the 64-bit folder.
    for entry, folder in DEFAULT_FILES.items():
        lines += [f'  SetOutPath "{folder}"', f'  File "{product}/{entry}"']
    if with_library:
        lines += [f'  SetOutPath "{LIBRARY}"', f'  File /r "{product}/ContentLibrary/*"']
    lines.append("SectionEnd")
    script = out_dir / "aurelex.nsi"
    script.write_text("\n".join(lines) + "\n")
    return script


def build_nsis(product, out_dir, with_library):
    script = nsis_script(product, out_dir, with_library)
    start = time.monotonic()
    subprocess.run(["makensis", "-V1", str(script)], check=True, capture_output=True)
    return out_dir / "AurelexSetup-nsis.exe", time.monotonic() - start


def start_to_window(exe, title):
    prefix = new_prefix()
    try:
        warm_wineserver(prefix)
        start = time.monotonic()
        process = subprocess.Popen(WINE + [str(exe)], env=driver.wine_env(prefix),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_window(title)
        seconds = time.monotonic() - start
        subprocess.run([driver.WINESERVER, "-k"], env=driver.wine_env(prefix))
        process.wait()
        return seconds
    finally:
        remove_prefix(prefix)


def corvane_install(exe, entries):
    """Seconds from the confirmation to the end box, and the process's peak memory in KiB."""
    prefix = new_prefix()
    try:
        warm_wineserver(prefix)
        process = subprocess.Popen(WINE + [str(exe)], env=driver.wine_env(prefix),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        main = driver.Window(wait_window("Corvane"), "Corvane").with_frame().wait_painted()
        main.click(*driver.LICENCE_AGREE)
        driver.wait_until(main.shows_uninstall_button, "the rows after the start-up scan", timeout=120)
        main.click(*driver.INSTALL)
        title = "Please confirm the installation settings:"
        confirmation = driver.Window(wait_window(title), title).wait_painted()
        confirmation.focus()
        start = time.monotonic()
        confirmation.key("Return")
        title = "Installation has finished!"
        end_box = driver.Window(wait_window(title, timeout=300), title)
        seconds = time.monotonic() - start
        peak = peak_kib(linux_pid_of(Path(exe).name))
        check_installed(prefix, entries, "Corvane")
        end_box.wait_painted().key("Return")
        process.wait(timeout=60)
        return seconds, peak
    finally:
        remove_prefix(prefix)


def nsis_install(exe, entries):
    prefix = new_prefix()
    try:
        warm_wineserver(prefix)
        start = time.monotonic()
        process = subprocess.Popen(WINE + [str(exe), "/S"], env=driver.wine_env(prefix),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        peak, pid = 0, None
        while process.poll() is None:
            pid = pid or linux_pid_of(Path(exe).name)
            if pid:
                peak = max(peak, peak_kib(pid) or 0)
            time.sleep(0.005)
        # The silent run's process has ended; wait until its last file is there.
        check_installed(prefix, entries, "NSIS", timeout=60)
        return time.monotonic() - start, peak
    finally:
        remove_prefix(prefix)


def unzip(zip_path, with_library):
    names = list(DEFAULT_FILES) + ([LIBRARY_PREFIX + "*"] if with_library else [])
    with tempfile.TemporaryDirectory() as out:
        start = time.monotonic()
        subprocess.run(["unzip", "-q", "-o", str(zip_path), *names, "-d", out], check=True)
        return time.monotonic() - start


def in_process_pauses(bench_exe, zip_path):
    """The share of the 50 ms pauses in an installation, from CorvaneBench's in-process run of
    the same product (the pauses depend on the rows and steps, not on the files' sizes)."""
    out = subprocess.run(WINE + [str(bench_exe), "install", driver.windows_path(zip_path)], capture_output=True,
                         text=True, env=dict(os.environ, WINEDEBUG="-all")).stdout
    totals, pauses = [], []
    for m in re.finditer(r"(\d+) ms from the confirmation to the end box, (\d+) ms of it", out):
        totals.append(int(m.group(1)))
        pauses.append(int(m.group(2)))
    return median(totals) / 1000.0, median(pauses) / 1000.0


# ==============================================================================
def measure(name, corvane, zip_path, product, args, work, build_times=False):
    """Prints one product's table; returns its summary row."""
    payload_bytes = zip_path.stat().st_size
    entries = installed_entries(zip_path)
    with_library = len(entries) > len(DEFAULT_FILES)
    with zipfile.ZipFile(zip_path) as z:
        installed_bytes = sum(z.getinfo(e).file_size for e in entries)
        num_entries = len(z.infolist())

    print(f"== {name}: {payload_bytes / 1e6:.2f} MB archive of {num_entries} entries; the default rows install "
          f"{installed_bytes / 1e6:.2f} MB in {len(entries)} files. Medians of {args.runs} runs.", flush=True)

    builds_corvane, builds_nsis = [], []
    for _ in range(args.runs if build_times else 1):
        if build_times:
            # The build tree forgets its payload, so it is embedded again; the JUCE library is reused.
            Path(args.embedded_copy).unlink(missing_ok=True)
            start = time.monotonic()
            subprocess.run(shlex.split(args.build_command), check=True, capture_output=True)
            builds_corvane.append(time.monotonic() - start)
        nsis, seconds = build_nsis(product.resolve(), work, with_library)
        builds_nsis.append(seconds)

    starts_corvane = [start_to_window(corvane, "Corvane") for _ in range(args.runs)]
    starts_nsis = [start_to_window(nsis, "Aurelex Setup.*") for _ in range(args.runs)]

    corvane_runs = [corvane_install(corvane, entries) for _ in range(args.runs)]
    nsis_runs = [nsis_install(nsis, entries) for _ in range(args.runs)]
    unzip_runs = [unzip(zip_path, with_library) for _ in range(max(args.runs, 5))]
    bench_total, bench_pauses = in_process_pauses(Path(args.bench_exe), zip_path)

    install_corvane = median([r[0] for r in corvane_runs])
    # The pauses the design prescribes, as measured in-process for the same product.
    install_without_pauses = max(install_corvane - bench_pauses, 0.0)
    install_nsis = median([r[0] for r in nsis_runs])
    install_unzip = median(unzip_runs)
    peak_corvane = median([r[1] for r in corvane_runs if r[1]]) / 1024
    peak_nsis = median([r[1] for r in nsis_runs if r[1]]) / 1024
    start_corvane, start_nsis = median(starts_corvane), median(starts_nsis)
    size_corvane, size_nsis = corvane.stat().st_size, nsis.stat().st_size

    rows = [
        ("Installer size", f"{size_corvane / 1e6:.2f} MB", f"{size_nsis / 1e6:.2f} MB",
         f"{payload_bytes / 1e6:.2f} MB (zip)", size_corvane / size_nsis, size_corvane / payload_bytes),
        ("Start to first window", f"{start_corvane:.2f} s", f"{start_nsis:.2f} s", "", start_corvane / start_nsis, None),
        ("Install (confirmation to end box)", f"{install_corvane:.2f} s", f"{install_nsis:.2f} s (silent run)",
         f"{install_unzip:.2f} s", install_corvane / install_nsis, install_corvane / install_unzip),
        ("  of which the prescribed 50 ms pauses", f"{bench_pauses:.2f} s", "", "", None, None),
        ("Install without the pauses", f"{install_without_pauses:.2f} s", f"{install_nsis:.2f} s", f"{install_unzip:.2f} s",
         install_without_pauses / install_nsis, install_without_pauses / install_unzip),
        ("Peak resident memory", f"{peak_corvane:.1f} MiB", f"{peak_nsis:.1f} MiB", "", peak_corvane / peak_nsis, None),
    ]
    if build_times:
        rows.append(("Build the installer (warm JUCE)", f"{median(builds_corvane):.1f} s",
                     f"{median(builds_nsis):.1f} s (makensis)", "", median(builds_corvane) / median(builds_nsis), None))

    ratio = lambda r: f"{r:.2f}" if r is not None else ""  # noqa: E731
    print()
    print("| Figure | Corvane | NSIS | unzip | Corvane/NSIS | Corvane/unzip |")
    print("|---|---|---|---|---|---|")
    for figure, c, n, u, rn, ru in rows:
        print(f"| {figure} | {c} | {n} | {u} | {ratio(rn)} | {ratio(ru)} |")
    print(f"\nIn-process run (CorvaneBench install): {bench_total:.2f} s, {bench_pauses:.2f} s of it in pauses.\n",
          flush=True)

    limit = size_corvane / 2**20 + 60
    return (f"| {name} | {payload_bytes / 1e6:.1f} MB, {num_entries} entries "
            f"| {start_corvane:.2f} s / {start_nsis:.2f} s = {start_corvane / start_nsis:.2f} "
            f"| {install_without_pauses:.2f} s | {install_unzip:.2f} s ({install_without_pauses / install_unzip:.2f}) "
            f"| {install_nsis:.2f} s ({install_without_pauses / install_nsis:.2f}) "
            f"| {peak_corvane:.0f} MiB (goal {limit:.0f}) |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--product", nargs=4, action="append", required=True,
                        metavar=("NAME", "EXE", "ZIP", "FOLDER"), help="an installer and what it was built from")
    parser.add_argument("--bench-exe", required=True)
    parser.add_argument("--build-command", required=True, help="builds the first product's installer")
    parser.add_argument("--embedded-copy", required=True, help="the build tree's copy of the payload")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--skip", action="append", default=[], metavar="NAME", help="a product not to measure")
    args = parser.parse_args()

    summary = []
    for i, (name, exe, zip_path, folder) in enumerate(args.product):
        if name in args.skip:
            continue
        work = Path(tempfile.mkdtemp(prefix="corvane-bench-"))
        summary.append(measure(name, Path(exe), Path(zip_path), Path(folder), args, work, build_times=i == 0))

    print("| Product | Archive | Start to window: Corvane / NSIS | Install without the pauses "
          "| unzip (Corvane/unzip) | NSIS (Corvane/NSIS) | Peak memory |")
    print("|---|---|---|---|---|---|---|")
    print("\n".join(summary))
    print()
    print("Goals: start <= 1.2x NSIS; install without pauses <= 1.5x unzip (2.5x for many files) and below NSIS; "
          "peak memory <= installer size + 60 MiB.")


if __name__ == "__main__":
    main()
