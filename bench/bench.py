#!/usr/bin/env python3
"""Measures the demo product's x64 installer against an NSIS installer of the same files and
against unzip, under Wine on a virtual display, and prints one table of medians.

usage: bench.py --corvane EXE --zip PAYLOAD.zip --product FOLDER --bench-exe CorvaneBench.exe
                --build-command "..." [--runs N]

Run it through scripts/bench, which builds everything and sets up Wine.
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
from tests.e2e import driver  # noqa: E402
from tests.e2e.driver import new_prefix, remove_prefix  # noqa: E402

WINE = [driver.WINE64]
# The files the installer's default rows write (the AAX row starts unticked), and where.
DEFAULT_FILES = {
    "VST 32bit/Aurelex.dll": "C:\\Program Files (x86)\\VSTPlugins\\Velmora",
    "VST 64bit/Aurelex.dll": "C:\\Program Files\\VSTPlugins\\Velmora",
    "VST3 32bit/Aurelex.vst3": "C:\\Program Files (x86)\\Common Files\\VST3\\Velmora",
    "VST3 64bit/Aurelex.vst3": "C:\\Program Files\\Common Files\\VST3\\Velmora",
}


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
def nsis_script(product, out_dir):
    lines = [
        "Unicode true",
        "Target amd64-unicode",
        "SetCompressor /SOLID lzma",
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
    lines.append("SectionEnd")
    script = out_dir / "aurelex.nsi"
    script.write_text("\n".join(lines) + "\n")
    return script


def build_nsis(product, out_dir):
    script = nsis_script(product, out_dir)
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


def corvane_install(exe):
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
        for entry, folder in DEFAULT_FILES.items():
            target = driver.drive_path(prefix, folder + "\\" + entry.split("/")[-1])
            if not target.is_file():
                raise RuntimeError(f"Corvane did not write {target}")
        end_box.wait_painted().key("Return")
        process.wait(timeout=60)
        return seconds, peak
    finally:
        remove_prefix(prefix)


def nsis_install(exe):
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
        deadline = time.monotonic() + 60
        for entry, folder in DEFAULT_FILES.items():
            target = driver.drive_path(prefix, folder + "\\" + entry.split("/")[-1])
            while not target.is_file():
                if time.monotonic() > deadline:
                    raise RuntimeError(f"NSIS did not write {target}")
                time.sleep(0.01)
        return time.monotonic() - start, peak
    finally:
        remove_prefix(prefix)


def unzip(zip_path):
    with tempfile.TemporaryDirectory() as out:
        start = time.monotonic()
        subprocess.run(["unzip", "-q", "-o", str(zip_path), *DEFAULT_FILES.keys(), "-d", out], check=True)
        return time.monotonic() - start


def in_process_pauses(bench_exe):
    """The share of the 50 ms pauses in an installation, from CorvaneBench's in-process run."""
    out = subprocess.run(WINE + [str(bench_exe), "install"], capture_output=True, text=True,
                         env=dict(os.environ, WINEDEBUG="-all")).stdout
    totals, pauses = [], []
    for m in re.finditer(r"(\d+) ms from the confirmation to the end box, (\d+) ms of it", out):
        totals.append(int(m.group(1)))
        pauses.append(int(m.group(2)))
    return median(totals) / 1000.0, median(pauses) / 1000.0


# ==============================================================================
def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corvane", required=True)
    parser.add_argument("--zip", required=True)
    parser.add_argument("--product", required=True)
    parser.add_argument("--bench-exe", required=True)
    parser.add_argument("--build-command", required=True)
    parser.add_argument("--embedded-copy", required=True, help="the build tree's copy of the payload")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    work = Path(tempfile.mkdtemp(prefix="corvane-bench-"))
    zip_path, corvane = Path(args.zip), Path(args.corvane)
    payload_bytes = zip_path.stat().st_size
    with zipfile.ZipFile(zip_path) as z:
        installed_bytes = sum(z.getinfo(e).file_size for e in DEFAULT_FILES)

    print(f"Payload: {payload_bytes / 1e6:.2f} MB archive; the default rows install {installed_bytes / 1e6:.2f} MB "
          f"in {len(DEFAULT_FILES)} files. Medians of {args.runs} runs.", flush=True)

    builds_corvane, builds_nsis = [], []
    for _ in range(args.runs):
        # The build tree forgets its payload, so it is embedded again; the JUCE library is reused.
        Path(args.embedded_copy).unlink(missing_ok=True)
        start = time.monotonic()
        subprocess.run(shlex.split(args.build_command), check=True, capture_output=True)
        builds_corvane.append(time.monotonic() - start)
        nsis, seconds = build_nsis(Path(args.product).resolve(), work)
        builds_nsis.append(seconds)
    print("built", flush=True)

    starts_corvane = [start_to_window(corvane, "Corvane") for _ in range(args.runs)]
    starts_nsis = [start_to_window(nsis, "Aurelex Setup.*") for _ in range(args.runs)]
    print("started", flush=True)

    corvane_runs = [corvane_install(corvane) for _ in range(args.runs)]
    nsis_runs = [nsis_install(nsis) for _ in range(args.runs)]
    unzip_runs = [unzip(zip_path) for _ in range(max(args.runs, 5))]
    bench_total, bench_pauses = in_process_pauses(Path(args.bench_exe))
    print("installed", flush=True)

    install_corvane = median([r[0] for r in corvane_runs])
    # The pauses the design prescribes, as measured in-process for the same run.
    install_without_pauses = max(install_corvane - bench_pauses, 0.0)
    install_nsis = median([r[0] for r in nsis_runs])
    install_unzip = median(unzip_runs)
    peak_corvane = median([r[1] for r in corvane_runs if r[1]]) / 1024
    peak_nsis = median([r[1] for r in nsis_runs if r[1]]) / 1024

    rows = [
        ("Installer size", f"{corvane.stat().st_size / 1e6:.2f} MB", f"{nsis.stat().st_size / 1e6:.2f} MB",
         f"{payload_bytes / 1e6:.2f} MB (zip)", corvane.stat().st_size / nsis.stat().st_size,
         corvane.stat().st_size / payload_bytes),
        ("Start to first window", f"{median(starts_corvane):.2f} s", f"{median(starts_nsis):.2f} s", "",
         median(starts_corvane) / median(starts_nsis), None),
        ("Install (confirmation to end box)", f"{install_corvane:.2f} s", f"{install_nsis:.2f} s (silent run)",
         f"{install_unzip:.2f} s", install_corvane / install_nsis, install_corvane / install_unzip),
        ("  of which the prescribed 50 ms pauses", f"{bench_pauses:.2f} s", "", "", None, None),
        ("Install without the pauses", f"{install_without_pauses:.2f} s", f"{install_nsis:.2f} s", f"{install_unzip:.2f} s",
         install_without_pauses / install_nsis, install_without_pauses / install_unzip),
        ("Peak resident memory", f"{peak_corvane:.1f} MiB", f"{peak_nsis:.1f} MiB", "",
         peak_corvane / peak_nsis, None),
        ("Build the installer (warm JUCE)", f"{median(builds_corvane):.1f} s", f"{median(builds_nsis):.1f} s (makensis)", "",
         median(builds_corvane) / median(builds_nsis), None),
    ]

    ratio = lambda r: f"{r:.2f}" if r is not None else ""  # noqa: E731
    print()
    print("| Figure | Corvane | NSIS | unzip | Corvane/NSIS | Corvane/unzip |")
    print("|---|---|---|---|---|---|")
    for name, c, n, u, rn, ru in rows:
        print(f"| {name} | {c} | {n} | {u} | {ratio(rn)} | {ratio(ru)} |")
    print()
    print(f"Goals: start <= 1.2x NSIS; install without pauses <= 1.5x unzip; peak memory <= "
          f"2 x {payload_bytes / 2**20:.1f} MiB + 40 MiB = {2 * payload_bytes / 2**20 + 40:.1f} MiB.")
    print(f"In-process run (CorvaneBench install): {bench_total:.2f} s, {bench_pauses:.2f} s of it in pauses.")


if __name__ == "__main__":
    main()
