"""Starts the real game many times in a row on one display and tells how
each start ended: at the menu, by an exit of its own (with its status and
message), or killed by a signal, which must never happen.

As a tool, on a busy 24-bit display (other clients connecting all the
time, most connection slots taken):
    IONTIDE_RUN_DIR=build/run python3 tests/e2e/start_loop.py --starts 300
"""

import argparse
import collections
import ctypes
import ctypes.util
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

import harness


class Hog:
    """Holds `count` idle connections to a display, so that the server has
    few slots left and a new client's connection can fail."""

    def __init__(self, display, count):
        self.lib = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.connections = []
        for _ in range(count):
            handle = self.lib.XOpenDisplay(display.encode())
            if not handle:
                break
            self.connections.append(handle)

    def close(self):
        for handle in self.connections:
            self.lib.XCloseDisplay(handle)
        self.connections = []


class Churn:
    """Clients that connect, query and disconnect without pause, taking and
    giving back the last free slots."""

    def __init__(self, env, workers):
        self.env, self.stop = env, threading.Event()
        self.threads = [threading.Thread(target=self._run, daemon=True)
                        for _ in range(workers)]
        for t in self.threads:
            t.start()

    def _run(self):
        while not self.stop.is_set():
            subprocess.run(["xdpyinfo"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=10, check=False)

    def close(self):
        self.stop.set()
        for t in self.threads:
            t.join(15)


def start_once(run_dir, env, timeout=15):
    """One start: ('menu', None) once the game's window is up, or
    ('exit', status) / ('signal', number) when it ended by itself first,
    with what it wrote on its standard error."""
    err = tempfile.TemporaryFile()
    proc = subprocess.Popen(["./iontide"], cwd=run_dir, env=env,
                            stdout=subprocess.DEVNULL, stderr=err,
                            stdin=subprocess.DEVNULL, start_new_session=True,
                            preexec_fn=harness._die_with_parent)
    outcome = None
    deadline = time.monotonic() + timeout
    try:
        while outcome is None and time.monotonic() < deadline:
            code = proc.poll()
            if code is not None:
                outcome = ("signal", -code) if code < 0 else ("exit", code)
                break
            found = subprocess.run(["xdotool", "search", "--class", "IonTide"],
                                   env=env, capture_output=True, timeout=10,
                                   check=False)
            if found.stdout.split():
                outcome = ("menu", None)
                break
            time.sleep(0.05)
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait(10)
    err.seek(0)
    text = err.read().decode(errors="replace")
    err.close()
    return outcome or ("stuck", None), text


def run_starts(starts, depth=24, hog=0, churn=0, max_clients=None):
    """Runs `starts` starts on a private display and counts the outcomes.
    Gives (Counter of outcomes, the standard-error texts of the exits)."""
    if not harness.RUN_DIR:
        raise SystemExit("IONTIDE_RUN_DIR is not set")
    tmp = tempfile.mkdtemp(prefix="iontide-starts-")
    extra = ["-maxclients", str(max_clients)] if max_clients else []
    display = hog_conns = churners = None
    counts, texts = collections.Counter(), []
    try:
        run_dir = os.path.join(tmp, "run")
        shutil.copytree(harness.RUN_DIR, run_dir, symlinks=True)
        home = os.path.join(tmp, "home")
        os.makedirs(home)
        display = harness.Display(depth=depth, extra_args=extra)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
               "DISPLAY": display.name, "LANG": "C"}
        hog_conns = Hog(display.name, hog) if hog else None
        churners = Churn(env, churn) if churn else None
        for _ in range(starts):
            (kind, value), text = start_once(run_dir, env)
            counts["%s %s" % (kind, value) if value is not None else kind] += 1
            if kind == "exit":
                texts.append(text)
    finally:
        if churners:
            churners.close()
        if hog_conns:
            hog_conns.close()
        if display:
            display.close()
        shutil.rmtree(tmp, ignore_errors=True)
    return counts, texts


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--starts", type=int, default=300)
    parser.add_argument("--depth", type=int, default=24)
    parser.add_argument("--max-clients", type=int, default=64,
                        help="the display's connection limit (a power of two)")
    parser.add_argument("--hog", type=int, default=56,
                        help="idle connections held open")
    parser.add_argument("--churn", type=int, default=8,
                        help="clients connecting and leaving all the time")
    args = parser.parse_args()
    counts, texts = run_starts(args.starts, args.depth, args.hog, args.churn,
                               args.max_clients)
    for outcome, n in sorted(counts.items()):
        print("%-12s %d" % (outcome, n))
    for text in sorted(set(t.strip() for t in texts)):
        print("  exit message:", text or "(none)")
    deaths = sum(n for k, n in counts.items() if k.startswith("signal"))
    print("deaths by signal:", deaths)
    raise SystemExit(1 if deaths else 0)


if __name__ == "__main__":
    main()
