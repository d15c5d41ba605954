"""Drives a built installer under Wine on a virtual display, the way a person would:
windows are found by their titles, buttons are clicked with the mouse and keys are typed,
and what the screen shows can be saved as a picture.

Nothing waits for a fixed time: every step waits for something the screen shows (a window
with its buttons drawn, a window gone, the "Uninstall" button after the start-up scan).
Keys go to one window, named by its id, and a box that has been answered is never taken
for the next one, even when both carry the same title.

The environment comes from scripts/test (or scripts/check-installer, scripts/bench):
  DISPLAY                 the virtual display
  CORVANE_WINE_TEMPLATE   a prepared Wine prefix, copied for every run: a 64-bit Windows
  CORVANE_WINE_TEMPLATE_WIN32   the same for a 32-bit Windows, where one is asked for
  CORVANE_ARTIFACTS       where screenshots go
"""

import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

WINE64 = "/usr/lib/wine/wine64"
WINE32 = "/usr/lib/wine/wine"
WINESERVER = "/usr/lib/wine/wineserver"

# Wine draws the native frame itself: 3-pixel borders and a 19-pixel caption.
FRAME_BORDER = 3
FRAME_CAPTION = 19


def _xdotool(*args, check=True):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    if check and result.returncode != 0:
        raise RuntimeError(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout.strip()


def screenshot(path, window=None):
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    target = str(window.wid) if window else "root"
    subprocess.run(["import", "-window", target, str(path)], check=True, capture_output=True)
    return path


def is_shown(wid):
    """True while the window with this id exists and is mapped."""
    result = subprocess.run(["xwininfo", "-id", str(wid)], capture_output=True, text=True)
    return result.returncode == 0 and "Map State: IsViewable" in result.stdout


def wait_until(condition, what, timeout=30, interval=0.05, stop=None):
    """Polls condition until it returns something true and returns that. stop, when given, is
    asked in between and may raise (for example when the program has ended)."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if stop is not None:
            stop()
        if time.monotonic() >= deadline:
            raise AssertionError(f"{what}: not seen within {timeout} s")
        time.sleep(interval)


def artifacts_dir():
    return Path(os.environ.get("CORVANE_ARTIFACTS", tempfile.gettempdir()))


class Window:
    def __init__(self, wid, title):
        self.wid = wid
        self.title = title
        geometry = dict(line.split("=", 1) for line in _xdotool("getwindowgeometry", "--shell", str(wid)).splitlines())
        self.x, self.y = int(geometry["X"]), int(geometry["Y"])
        self.width, self.height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        self.framed = False

    def with_frame(self):
        """Marks a window drawn with the native title bar; client coordinates then skip it."""
        self.framed = True
        return self

    @property
    def client_origin(self):
        if self.framed:
            return self.x + FRAME_BORDER, self.y + FRAME_BORDER + FRAME_CAPTION
        return self.x, self.y

    @property
    def client_size(self):
        if self.framed:
            return self.width - 2 * FRAME_BORDER, self.height - 2 * FRAME_BORDER - FRAME_CAPTION
        return self.width, self.height

    def click(self, cx, cy, modifiers=(), count=1):
        """Clicks at a point of the client area; count 2 is a double click."""
        ox, oy = self.client_origin
        for m in modifiers:
            _xdotool("keydown", m)
        _xdotool("mousemove", "--sync", str(ox + cx), str(oy + cy))
        _xdotool("click", "--repeat", str(count), "--delay", "80", "1")
        for m in reversed(modifiers):
            _xdotool("keyup", m)

    def find_buttons(self):
        """Centres of the buttons along the bottom of a message box, left to right, found in
        the window's picture: runs of the buttons' grey on the white box."""
        raw = self.picture()
        w, h = self.width, self.height
        if len(raw) != w * h * 3:
            return []  # it closed or changed size while being captured

        def pixel(x, y):
            i = (y * w + x) * 3
            return raw[i], raw[i + 1], raw[i + 2]

        def is_button(p):
            r, g, b = p
            return 120 < r < 245 and 120 < b < 250 and abs(r - g) < 20 and b >= r

        for y in range(h - 5, h // 3, -1):
            runs, start = [], None
            for x in range(w):
                inside = is_button(pixel(x, y))
                if inside and start is None:
                    start = x
                elif not inside and start is not None:
                    if x - start > 30:
                        runs.append((start, x))
                    start = None
            if runs:
                # Move up to the middle of the buttons: find their top edge.
                top = y
                while top > 0 and is_button(pixel((runs[0][0] + runs[0][1]) // 2, top - 1)):
                    top -= 1
                return [((a + b) // 2, (top + y) // 2) for a, b in runs]
        return []

    def picture(self, area=None):
        """The window's pixels as RGB bytes, row by row; area (x, y, width, height) crops it.
        Empty when the window has gone."""
        crop = ["-crop", "{2}x{3}+{0}+{1}".format(*area)] if area else []
        result = subprocess.run(["import", "-window", str(self.wid), *crop, "-depth", "8", "rgb:-"],
                                capture_output=True)
        return result.stdout if result.returncode == 0 else b""

    def client_picture(self, x, y, width, height):
        """Pixels of a rectangle in client coordinates."""
        ox, oy = (FRAME_BORDER, FRAME_BORDER + FRAME_CAPTION) if self.framed else (0, 0)
        return self.picture((ox + x, oy + y, width, height))

    def is_painted(self):
        """True once the window shows more than one colour: it has drawn itself."""
        raw = self.picture()
        return len(raw) >= 6 and raw.count(raw[:3]) * 3 != len(raw)

    def wait_painted(self, timeout=30):
        wait_until(self.is_painted, f"'{self.title}' drawn", timeout)
        return self

    def is_shown(self):
        return is_shown(self.wid)

    def wait_gone(self, timeout=30):
        """Waits until this very window has been closed or hidden."""
        wait_until(lambda: not self.is_shown(), f"'{self.title}' ({self.wid}) gone", timeout)

    def has_focus(self):
        focused = _xdotool("getwindowfocus", "-f", check=False)
        return focused.isdigit() and int(focused) == self.wid

    def focus(self):
        """Gives this window the keyboard focus and waits until it holds it."""
        def focused():
            if not self.is_shown():
                raise AssertionError(f"'{self.title}' ({self.wid}) closed while waiting for the focus")
            _xdotool("windowfocus", str(self.wid), check=False)
            return self.has_focus()

        wait_until(focused, f"the keyboard focus in '{self.title}'", timeout=10)

    def key(self, name):
        """Types a key into this window, once it holds the keyboard focus.

        The key goes up in the same instant it goes down. A box answers on the key going
        down and the next box can open within milliseconds; a key still held then has its
        release land outside the program, and Wine, finding the key state out of step when
        the next box takes the focus, fakes a key press there: that box is either answered
        unseen or deaf to the next key."""
        self.focus()
        _xdotool("key", "--clearmodifiers", "--delay", "0", "--window", str(self.wid), name)

    def answer(self, key_name="Return"):
        """Answers this box with a key and waits until it has gone."""
        self.key(key_name)
        self.wait_gone()

    def shows_uninstall_button(self):
        """True once the main window shows the "Uninstall" button, after the start-up scan."""
        x, y = UNINSTALL
        raw = self.client_picture(x - 40, y - 6, 80, 12)
        if len(raw) != 80 * 12 * 3:
            return False
        background = bytes(BACKGROUND_COLOUR)
        drawn = sum(1 for i in range(0, len(raw), 3) if raw[i:i + 3] != background)
        return drawn * 2 > 80 * 12

    def toggle_row(self, index):
        """Clicks the tick box of a row and waits until it shows the change."""
        x, y = row_origin(index)
        area = (x + 5, y + 5, 30, 30)
        before = self.client_picture(*area)
        self.click(x + 60, y + 20)
        wait_until(lambda: self.client_picture(*area) not in (before, b""), f"row {index} ticked or unticked")

    def wait_still(self, quiet=1.0, timeout=60):
        """Waits until the window's picture has not changed for `quiet` seconds. For pictures
        only: a quiet screen says nothing about what the program is doing."""
        deadline = time.monotonic() + timeout
        last, since = self.picture(), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.25)
            now = self.picture()
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
        raise AssertionError(f"'{self.title}' kept changing for {timeout} s")

    def press(self, index, timeout=10):
        """Clicks the index-th button of a message box (0 = leftmost), once the box shows it:
        a slow program (the 32-bit one runs under an emulator here) may still be drawing."""
        seen = []

        def shown():
            seen[:] = self.find_buttons()
            return len(seen) > index

        try:
            wait_until(shown, f"button {index + 1} of '{self.title}'", timeout)
        except AssertionError:
            raise AssertionError(f"'{self.title}' shows {len(seen)} buttons, not {index + 1}") from None
        self.click(*seen[index])


HELPERS = Path(__file__).resolve().parent / "driver-helpers"
ROOT = Path(__file__).resolve().parents[1]


def helper(name, prefix=None):
    """A small Windows console program of helpers/, compiled on first use: 64-bit, or 32-bit for
    a prefix that is a 32-bit Windows."""
    source = HELPERS / f"{name}.c"
    x86 = prefix is not None and is_32bit_windows(prefix)
    exe = ROOT / "build" / "e2e-helpers" / ("x86" if x86 else "") / f"{name}.exe"
    if not exe.exists() or exe.stat().st_mtime < source.stat().st_mtime:
        exe.parent.mkdir(parents=True, exist_ok=True)
        compiler = "i686-w64-mingw32-gcc" if x86 else "x86_64-w64-mingw32-gcc"
        subprocess.run([compiler, "-O2", "-municode", "-static", "-o", str(exe), str(source)], check=True)
    return exe


def is_32bit_windows(prefix):
    """True if the prefix was made as a 32-bit Windows (WINEARCH=win32)."""
    with open(Path(prefix) / "system.reg", encoding="utf-8", errors="replace") as f:
        return any(line.strip() == "#arch=win32" for _, line in zip(range(5), f))


def wine_loader(prefix):
    """The Wine loader that starts programs in this prefix."""
    return WINE32 if is_32bit_windows(prefix) else WINE64


def windows_path(path):
    """How a Linux path looks to a program under Wine (drive Z: is the Linux root)."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def new_prefix(template="CORVANE_WINE_TEMPLATE"):
    """A fresh copy of a prepared Wine prefix, named by its environment variable: a clean machine."""
    prefix = Path(tempfile.mkdtemp(prefix="corvane-prefix-"))
    shutil.rmtree(prefix)
    shutil.copytree(os.environ[template], prefix, symlinks=True)
    return prefix


def wine_env(prefix):
    """The environment of a Wine program in this prefix, without Wine's debug output."""
    return dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all")


def window_ids(title):
    """Ids of the visible windows whose title is title (a regular expression), oldest first."""
    out = _xdotool("search", "--onlyvisible", "--name", f"^{title}$", check=False)
    return [int(i) for i in out.split()] if out else []


def remove_prefix(prefix):
    subprocess.run([WINESERVER, "-k"], env=wine_env(prefix), capture_output=True)
    shutil.rmtree(prefix, ignore_errors=True)


def drive_path(prefix, windows_path):
    """The Linux path of a C:\\ path in a prefix."""
    assert windows_path[:3].upper() == "C:\\", windows_path
    return Path(prefix) / "drive_c" / windows_path[3:].replace("\\", "/")


class HeldFile:
    """Another program holding a file open without sharing, until release()."""

    def __init__(self, prefix, windows_path):
        self.process = subprocess.Popen([wine_loader(prefix), str(helper("HoldFile", prefix)), windows_path],
                                        env=wine_env(prefix), stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        if line != "held":
            raise RuntimeError(f"could not hold {windows_path}: {line}")

    def release(self):
        if self.process.poll() is None:
            self.process.stdin.write("\n")
            self.process.stdin.flush()
            self.process.wait(timeout=30)
        self.process.stdin.close()
        self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.release()


class _Ended(Exception):
    pass


class Installer:
    """One run of an installer in a Wine prefix of its own, or in a given one that is kept."""

    def __init__(self, exe, prefix=None, args=(), cwd=None):
        self.exe = str(exe)
        self.args = list(args)
        self.cwd = cwd  # the installer's working folder (default: the test's)
        self.own_prefix = prefix is None
        self.prefix = Path(prefix if prefix is not None else new_prefix())
        self.process = None
        self.answered = set()  # ids of the boxes answered: never taken for a later one

    @property
    def env(self):
        return wine_env(self.prefix)

    def path(self, windows_path):
        """The Linux path of a C:\\ path in this prefix."""
        return drive_path(self.prefix, windows_path)

    def start(self):
        """Starts the installer through RunAndWait, which reports its whole exit code."""
        self.process = subprocess.Popen([wine_loader(self.prefix), str(helper("RunAndWait", self.prefix)),
                                         windows_path(self.exe), *self.args], env=self.env, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, cwd=self.cwd)
        self.process.stdout.readline()  # "pid N": the installer has been started
        self.returncode = None
        return self

    def poll(self):
        """The installer's exit code once it has ended, else None."""
        if self.returncode is None and self.process.poll() is not None:
            words = self.process.stdout.read().split()
            self.returncode = int(words[1]) if words[:1] == ["exit"] else self.process.returncode
        return self.returncode

    def wine(self, *args, check=True):
        return subprocess.run([wine_loader(self.prefix), *args], env=self.env, capture_output=True, check=check)

    def find_window(self, title):
        """The newest shown window with this title that has not been answered yet, or None."""
        for wid in reversed(window_ids(title)):
            if wid in self.answered:
                continue
            try:
                return Window(wid, title)
            except RuntimeError:
                continue  # it closed just now
        return None

    def check_running(self, what):
        if self.process and self.poll() is not None:
            raise AssertionError(f"the installer ended ({self.returncode}) without showing {what}")

    def first_window(self, titles, timeout=30):
        """Waits for the first of several windows to be shown and drawn; None if the installer
        ends first."""
        def seen():
            for title in titles:
                w = self.find_window(title)
                if w is not None:
                    return w
            return None

        def ended():
            if self.process and self.poll() is not None:
                raise _Ended()

        try:
            w = wait_until(seen, " or ".join(f"'{t}'" for t in titles), timeout, stop=ended)
        except _Ended:
            return None
        if w.title == "Corvane":
            w.with_frame()
        return w.wait_painted()

    def window(self, title, timeout=30):
        """Waits for a window with this title, not answered yet, shown and drawn."""
        w = self.first_window((title,), timeout)
        if w is None:
            raise AssertionError(f"the installer ended ({self.returncode}) without showing '{title}'")
        return w

    def main_window(self, timeout=30):
        return self.window("Corvane", timeout)

    def wait_gone(self, title, timeout=30):
        """Waits until no window with this title is shown."""
        wait_until(lambda: not window_ids(title), f"'{title}' closed", timeout)

    def wait_exit(self, timeout=60):
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the installer did not end within {timeout} s")
        return self.poll()

    def press(self, title, index, timeout=30):
        """Waits for a box not answered before, clicks its index-th button (0 = leftmost) and
        waits until that box has gone."""
        box = self.window(title, timeout)
        self.answered.add(box.wid)
        box.press(index)
        box.wait_gone()
        return box

    def answer(self, title, key_name="Return", picture=None, timeout=30):
        """Waits for a box not answered before, answers it with a key (Return: first button,
        Escape: last) and waits until that box has gone."""
        box = self.window(title, timeout)
        if picture:
            screenshot(artifacts_dir() / picture)
        self.answered.add(box.wid)
        box.answer(key_name)
        return box

    def wait_for_rows(self, main, failures=("Internal Error",), timeout=120):
        """Waits until the start-up scan is over: the "Uninstall" button is shown. Returns None
        then, or the first of the failure boxes shown instead (not answered), or "ended"."""
        def seen():
            for title in failures:
                box = self.find_window(title)
                if box is not None:
                    return box.wait_painted()
            if self.process and self.poll() is not None:
                return "ended"
            return main.shows_uninstall_button()

        result = wait_until(seen, "the rows after the start-up scan", timeout)
        return None if result is True else result

    def agree_and_scan(self):
        """Accepts the licence and waits until the start-up scan has shown the rows."""
        main = self.main_window()
        if main.shows_uninstall_button():
            raise AssertionError("the \"Uninstall\" button is seen before the licence was accepted")
        main.click(*LICENCE_AGREE)
        failure = self.wait_for_rows(main)
        if failure is not None:
            raise AssertionError(f"the start-up scan ended in {getattr(failure, 'title', failure)}")
        return main

    def close(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.process:
            self.process.stdout.close()
        subprocess.run([WINESERVER, "-k"], env=self.env, capture_output=True)
        if self.own_prefix:
            shutil.rmtree(self.prefix, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.close()


# Where the wizard's controls are, in the 800 x 600 client area of the main window.
LICENCE_CANCEL = (202, 550)
LICENCE_AGREE = (597, 550)
CANCEL = (202, 550)
INSTALL = (597, 550)
UNINSTALL = (745, 90)
BACKGROUND = (50, 90)
BACKGROUND_COLOUR = (0x00, 0x1F, 0x36)


def row_origin(index):
    """Top-left corner of target row number index."""
    return (10 if index % 2 == 0 else 405, (index // 2) * 133 + 110)
