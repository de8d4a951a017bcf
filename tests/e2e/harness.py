"""End-to-end harness: the real iontide binary under a private Xvfb display.

Each Game runs in a fresh temporary copy of the build's run directory, with a
private $HOME whose .asoundrc sends all sound to an ALSA "file" sink, and a
stand-in `xmessage` on $PATH that records what allegro_message would show
instead of blocking on a window.  Every wait is bounded; the display and the
game are torn down even when a test fails.
"""

import ctypes
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

RUN_DIR = os.environ.get("IONTIDE_RUN_DIR", "")
SOURCE_DIR = os.environ.get("IONTIDE_SOURCE_DIR", "")

ASOUNDRC = """pcm.!default {
  type file
  slave.pcm "null"
  file "%s"
  format "wav"
}
"""

# Allegro runs `xmessage` for allegro_message under X; this one only records.
FAKE_XMESSAGE = """#!/bin/sh
for last; do :; done
printf '%%s\\n' "$last" >> "%s"
exit 0
"""

# Allegro's key names as xdotool knows them.
KEYS = {
    "up": "Up", "down": "Down", "left": "Left", "right": "Right",
    "enter": "Return", "esc": "Escape", "space": "space",
    "lctrl": "Control_L", "backspace": "BackSpace",
}


def _die_with_parent():
    """Runs in a child before exec: the kernel kills it when the test process
    dies, so a test killed from outside leaves no Xvfb or game behind."""
    try:
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except OSError:
        pass


class Timeout(Exception):
    pass


def wait_until(predicate, timeout, what, interval=0.05):
    """Polls `predicate` until it gives a true value or `timeout` seconds pass."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout("timed out after %.1fs waiting for %s" % (timeout, what))
        time.sleep(interval)


class Display:
    """A private Xvfb server on a free display number."""

    def __init__(self, width=640, height=480, depth=16, extra_args=()):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             "%dx%dx%d" % (width, height, depth), "-nolisten", "tcp",
             "-noreset"] + list(extra_args),
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True,
            preexec_fn=_die_with_parent)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 15
        os.set_blocking(read_fd, False)
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                os.close(read_fd)
                self.close()
                raise Timeout("Xvfb did not start")
            try:
                chunk = os.read(read_fd, 16)
            except BlockingIOError:
                time.sleep(0.02)
                continue
            if not chunk:
                time.sleep(0.02)
            number += chunk
        os.close(read_fd)
        self.name = ":" + number.decode().strip()

    def close(self):
        if self.proc and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait(5)
        self.proc = None


class Screen:
    """One captured frame: width, height and RGB triples."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def region_colours(self, x0, y0, x1, y1):
        """The set of colours inside the rectangle [x0, x1) x [y0, y1)."""
        seen = set()
        for y in range(y0, y1):
            row = self.data[(y * self.width + x0) * 3:(y * self.width + x1) * 3]
            for i in range(0, len(row), 3):
                seen.add(bytes(row[i:i + 3]))
        return {tuple(c) for c in seen}

    def count(self, x0, y0, x1, y1, match):
        """How many pixels of the rectangle satisfy match((r, g, b))."""
        n = 0
        for y in range(y0, y1):
            for x in range(x0, x1):
                if match(self.pixel(x, y)):
                    n += 1
        return n

    def crop(self, x, y, width, height):
        """The rectangle at (x, y) as a Screen of its own."""
        row = self.width * 3
        rows = [self.data[(y + j) * row + x * 3:(y + j) * row + (x + width) * 3]
                for j in range(height)]
        return Screen(width, height, b"".join(rows))

    def reduce(self, factor):
        """Every factor-th pixel of every factor-th row: the picture behind
        a nearest-neighbour enlargement by `factor`."""
        if factor == 1:
            return self
        row = self.width * 3
        width, height = self.width // factor, self.height // factor
        out = bytearray(width * height * 3)
        for j in range(height):
            line = self.data[j * factor * row:(j * factor + 1) * row]
            dest = out[j * width * 3:(j + 1) * width * 3]
            for c in range(3):
                dest[c::3] = line[c::3 * factor][:width]
            out[j * width * 3:(j + 1) * width * 3] = dest
        return Screen(width, height, bytes(out))

    def blocks_uniform(self, factor):
        """Whether every factor x factor block is one colour."""
        row = self.width * 3
        step = 3 * factor
        for j in range(0, self.height, factor):
            line = self.data[j * row:(j + 1) * row]
            for i in range(1, factor):
                if self.data[(j + i) * row:(j + i + 1) * row] != line:
                    return False
            for i in range(1, factor):
                for c in range(3):
                    if line[c::step] != line[3 * i + c::step]:
                        return False
        return True

    def save_png(self, path):
        ppm = b"P6 %d %d 255\n" % (self.width, self.height) + bytes(self.data)
        subprocess.run(["convert", "ppm:-", path], input=ppm, check=True,
                       timeout=30)


def near(colour, target, tolerance=12):
    """Whether two RGB colours match within the 15/16-bit rounding."""
    return all(abs(a - b) <= tolerance for a, b in zip(colour, target))


class Game:
    """The real game in a temporary copy of the run directory.

    prepare(run_dir) may change the copy (delete a datafile, write sound.opt)
    before the game starts.  Use as a context manager.
    """

    def __init__(self, prepare=None, keep_scores=False, game_env=None,
                 size=(640, 480), window_manager=False):
        if not RUN_DIR or not os.path.isfile(os.path.join(RUN_DIR, "iontide")):
            raise unittest.SkipTest("IONTIDE_RUN_DIR has no iontide")
        self.tmp = tempfile.mkdtemp(prefix="iontide-e2e-")
        self.run_dir = os.path.join(self.tmp, "run")
        shutil.copytree(RUN_DIR, self.run_dir, symlinks=True)
        if not keep_scores:
            for name in ("sound.opt", "score.hgs", "sound.opt.tmp", "score.hgs.tmp"):
                path = os.path.join(self.run_dir, name)
                if os.path.lexists(path):
                    os.remove(path)
        self.home = os.path.join(self.tmp, "home")
        self.bin = os.path.join(self.tmp, "bin")
        os.makedirs(self.home)
        os.makedirs(self.bin)
        self.sound_path = os.path.join(self.tmp, "sound.wav")
        self.messages_path = os.path.join(self.tmp, "messages.txt")
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write(ASOUNDRC % self.sound_path)
        xmessage = os.path.join(self.bin, "xmessage")
        with open(xmessage, "w") as f:
            f.write(FAKE_XMESSAGE % self.messages_path)
        os.chmod(xmessage, 0o755)
        if prepare:
            prepare(self.run_dir)
        self.game_env = game_env or {}  # the game's alone, not the X tools'
        self.size = size
        self.window_manager = window_manager
        self.wm_proc = None
        self.display = None
        self.proc = None
        self.window = None
        self.returncode = None

    # -- life cycle -------------------------------------------------------

    def __enter__(self):
        try:
            self.display = Display(*self.size)
            env = {
                "PATH": self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
                "HOME": self.home,
                "DISPLAY": self.display.name,
                "LANG": "C",
            }
            self.env = env
            if self.window_manager:
                self.start_window_manager()
            self.log = open(os.path.join(self.tmp, "game.log"), "wb")
            self.proc = subprocess.Popen(
                ["./iontide"], cwd=self.run_dir, env=dict(env, **self.game_env),
                stdout=self.log,
                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                start_new_session=True, preexec_fn=_die_with_parent)
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        if self.proc and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(10)
        if self.proc:
            self.returncode = self.proc.returncode
        self.proc = None
        wm = getattr(self, "wm_proc", None)
        if wm and wm.poll() is None:
            wm.kill()
            wm.wait(10)
        self.wm_proc = None
        if self.display:
            self.display.close()
            self.display = None
        if getattr(self, "log", None):
            self.log.close()
            self.log = None
        if os.environ.get("IONTIDE_E2E_KEEP"):
            print("kept", self.tmp)
        else:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def start_window_manager(self):
        """Openbox, a small window manager, ready when it has marked the
        root window as managed."""
        if not shutil.which("openbox"):
            raise unittest.SkipTest("openbox is not installed")
        self.wm_proc = subprocess.Popen(
            ["openbox"], env=self.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True,
            preexec_fn=_die_with_parent)
        wait_until(lambda: b"window id" in self._x(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False).stdout,
            15, "the window manager")

    def wait_exit(self, timeout=20):
        """Waits for the game to end by itself; gives its exit status."""
        try:
            self.returncode = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Timeout("the game did not exit within %ss" % timeout)
        return self.returncode

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    # -- X helpers --------------------------------------------------------

    def _x(self, *args, timeout=10, check=True):
        return subprocess.run(list(args), env=self.env, capture_output=True,
                              timeout=timeout, check=check)

    def wait_window(self, timeout=20):
        """Waits for the game window and gives it the keyboard focus."""
        def find():
            if not self.running():
                raise AssertionError("the game exited: %s" % self.log_text())
            r = self._x("xdotool", "search", "--class", "IonTide", check=False)
            ids = r.stdout.split()
            return ids[-1].decode() if ids else None
        self.window = wait_until(find, timeout, "the game window")
        self._x("xdotool", "windowfocus", "--sync", self.window, check=False)
        return self.window

    def key_down(self, *names):
        for n in names:
            self._x("xdotool", "keydown", KEYS.get(n, n))

    def key_up(self, *names):
        for n in names:
            self._x("xdotool", "keyup", KEYS.get(n, n))

    def tap(self, name, hold=0.06):
        """Holds a key briefly: long enough for a 50 Hz frame or a menu pass
        to see it, short enough for a 100 ms menu rest to absorb it.  One
        xdotool run presses and lets go, so that a slow start of a second
        process on a busy machine cannot stretch the hold."""
        key = KEYS.get(name, name)
        self._x("xdotool", "keydown", key, "sleep", "%.3f" % hold, "keyup", key)

    def type_text(self, text):
        self._x("xdotool", "type", "--delay", "80", text, timeout=30)

    def picture_window(self):
        """The window Allegro draws in: (id, x, y, width, height) on the
        display, or None while it is not mapped.

        It is the child of the window with the class IonTide; in Allegro's
        own full screen it moves into a full-screen window of its own, under
        the same id, so the id found first is kept.
        """
        if getattr(self, "_picture_id", None) is None:
            wm = self.wait_window() if self.window is None else self.window
            r = self._x("xwininfo", "-children", "-id", wm, check=False)
            for line in r.stdout.decode(errors="replace").splitlines():
                parts = line.split()
                if parts and parts[0].startswith("0x") and "(has no name)" in line:
                    self._picture_id = parts[0]
                    break
            else:
                return None
        r = self._x("xwininfo", "-id", self._picture_id, check=False)
        info = {}
        for line in r.stdout.decode(errors="replace").splitlines():
            key, _, value = line.strip().partition(":")
            info[key] = value.strip()
        if info.get("Map State") != "IsViewable":
            return None
        return (self._picture_id, int(info["Absolute upper-left X"]),
                int(info["Absolute upper-left Y"]), int(info["Width"]),
                int(info["Height"]))

    def capture(self):
        """The whole display as a Screen."""
        r = self._x("import", "-window", "root", "-depth", "8", "ppm:-",
                    timeout=30)
        data = r.stdout
        # P6 header: magic, width, height, maxval, each followed by whitespace.
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        pos += 1
        width, height = int(fields[1]), int(fields[2])
        return Screen(width, height, data[pos:pos + width * height * 3])

    def picture_area(self):
        """Where the 640x400 game picture stands on the display and its
        factor k: (x, y, k). The window is 640k x 400k, or in full screen
        the picture is centred at the largest k that fits."""
        window = self.picture_window()
        if window is None:
            return None
        _, x, y, w, h = window
        k = max(1, min(w // 640, h // 400))
        return x + (w - 640 * k) // 2, y + (h - 400 * k) // 2, k

    def screen(self):
        """Captures what the game shows, in the game's own coordinates: the
        640x400 picture divided by its factor, or the 320x200 menu picture
        (twice the factor) when every 2x2 block of that is one colour."""
        shot = self.capture()
        area = self.picture_area()
        if area is None:
            return shot
        x, y, k = area
        picture = shot.crop(x, y, 640 * k, 400 * k).reduce(k)
        if picture.blocks_uniform(2):
            picture = picture.reduce(2)
        return picture

    def wait_screen(self, predicate, timeout, what):
        """Captures the screen until predicate(screen) holds."""
        last = [None]

        def check():
            if not self.running():
                raise AssertionError("the game exited while waiting for %s: %s"
                                     % (what, self.log_text()))
            last[0] = self.screen()
            return predicate(last[0])
        try:
            wait_until(check, timeout, what, interval=0.1)
        except Timeout:
            if last[0] is not None and os.environ.get("IONTIDE_E2E_SHOTS"):
                last[0].save_png(os.path.join(os.environ["IONTIDE_E2E_SHOTS"],
                                              "timeout.png"))
            raise
        return last[0]

    # -- what the game wrote ---------------------------------------------

    def path(self, name):
        return os.path.join(self.run_dir, name)

    def read_file(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def messages(self):
        try:
            with open(self.messages_path) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def log_text(self):
        try:
            with open(os.path.join(self.tmp, "game.log"), "rb") as f:
                return f.read().decode(errors="replace")
        except FileNotFoundError:
            return ""

    def sound_frames(self):
        """The captured sound as a list of (left, right) 16-bit frames."""
        try:
            with open(self.sound_path, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return []
        pos = data.find(b"data")
        if pos < 0:
            return []
        pcm = data[pos + 8:]
        pcm = pcm[:len(pcm) // 4 * 4]
        # Note: Allegro's ALSA driver plays unsigned 16-bit samples (silence
        # is 0x8000) under a header that says signed; callers recentre them.
        return list(struct.iter_unpack("<hh", pcm))

    def sound_mark(self):
        """The number of sound frames captured so far."""
        try:
            size = os.path.getsize(self.sound_path)
        except FileNotFoundError:
            return 0
        return max(0, (size - 44) // 4)


def peak(frames):
    """The largest absolute sample value of a list of frames."""
    return max((max(abs(l), abs(r)) for l, r in frames), default=0)


def rms(frames):
    if not frames:
        return 0.0
    total = sum(l * l + r * r for l, r in frames)
    return (total / (2 * len(frames))) ** 0.5


_GLYPHS = None


def _glyphs():
    """Allegro's 8x8 font as {bit rows: character}, from tools/font_glyphs."""
    global _GLYPHS
    if _GLYPHS is None:
        tool = os.path.join(os.environ.get("IONTIDE_TOOLS_DIR", ""), "font_glyphs")
        out = subprocess.run([tool], capture_output=True, check=True,
                             timeout=30).stdout.decode()
        _GLYPHS = {}
        for line in out.splitlines():
            values = [int(v) for v in line.split()]
            _GLYPHS.setdefault(tuple(values[1:]), chr(values[0]))
    return _GLYPHS


def read_text(screen, x, y, cells, ink=None):
    """Reads `cells` characters of Allegro's 8x8 font whose top-left is (x, y).

    A pixel is ink when it is not black (or, given `ink`, near that colour).
    Unknown cells read as '?'.
    """
    glyphs = _glyphs()
    text = []
    for c in range(cells):
        rows = []
        for dy in range(8):
            bits = 0
            for dx in range(8):
                p = screen.pixel(x + c * 8 + dx, y + dy)
                lit = near(p, ink) if ink else p != (0, 0, 0)
                if lit:
                    bits |= 1 << (7 - dx)
            rows.append(bits)
        text.append(glyphs.get(tuple(rows), "?"))
    return "".join(text)


def read_centred(screen, centre_x, y, cells, ink=None):
    """Reads text printed with textprintf_centre: `cells` characters wide."""
    return read_text(screen, centre_x - cells * 8 // 2, y, cells, ink)


def read_hud(screen):
    """The level HUD: lives, score and fps as integers (None when unreadable)."""
    def number(text):
        # The panel's art may follow the number: keep the leading text cells.
        n = 0
        while n < len(text) and (text[n].isdigit() or text[n] in " -"):
            n += 1
        text = text[:n].strip()
        return int(text) if text.lstrip("-").isdigit() else None
    lives = number(read_text(screen, 605, 36, 4))
    score = number(read_text(screen, 50, 36, 9))
    fps_text = None
    for cells in (7, 8, 6):  # "fps: 5", "fps: 50", "fps: 100"
        t = read_centred(screen, 320, 33, cells)
        if t.startswith("fps: ") and number(t[5:]) is not None:
            fps_text = number(t[5:])
            break
    return {"lives": lives, "score": score, "fps": fps_text}


_PROBES = {}


def text_mask(text, datafile="bitmap/font.dat", index=1):
    """Where `text` in a datafile font puts ink: (width, height, rows of bools)."""
    key = (text, datafile, index)
    if key not in _PROBES:
        tool = os.path.join(os.environ.get("IONTIDE_TOOLS_DIR", ""), "text_probe")
        out = subprocess.run([tool, os.path.join(RUN_DIR, datafile), str(index),
                              text], capture_output=True, check=True,
                             timeout=30).stdout.decode().split("\n")
        w, h = (int(v) for v in out[0].split())
        rows = [[c == "#" for c in line] for line in out[1:1 + h]]
        _PROBES[key] = (w, h, rows)
    return _PROBES[key]


def shows_text(screen, text, centre_x, y, colour, datafile="bitmap/font.dat",
               index=1, tolerance=0.97):
    """Whether `text`, printed centred on centre_x at y in `colour` with an
    opaque black background, is on the screen (a share of matching pixels)."""
    w, h, rows = text_mask(text, datafile, index)
    x0 = centre_x - w // 2
    if x0 < 0 or y < 0 or x0 + w > screen.width or y + h > screen.height:
        return False
    good = total = 0
    for dy in range(h):
        for dx in range(w):
            p = screen.pixel(x0 + dx, y + dy)
            want_ink = rows[dy][dx]
            ok = near(p, colour) if want_ink else p == (0, 0, 0)
            good += ok
            total += 1
    return total > 0 and good >= tolerance * total
