#!/usr/bin/env python3
"""Plays tracker modules with the game's player and with Debian's reference
players and says how alike they sound: each MOD, S3M or XM of a folder is
imported (modimport) and rendered (render_music), and rendered by
openmpt123 (the reference) and xmp, all at 44.1 kHz with 4-tap cubic or
spline interpolation, full stereo separation, up to SECONDS seconds.

Per module, against libopenmpt, for the game's player and for libxmp: the
correlation of the 50 ms loudness envelopes (both sides), the median
correlation of the windows' 2048-point spectra (windows where libopenmpt
sounds), the RMS level, and the samples at full scale.

The game's player keeps each tick's exact length in frames, where both
references round every tick down to whole samples, so at some tempos a
song runs up to 0.2 % slower. To allow for that tempo difference, ours is
rendered with render_music --whole-frame-ticks (ticks rounded down like the
references'; the game itself keeps exact ticks), or with the game's exact
ticks under --exact-ticks. Any drift left is taken up by aligning each
render's windows to libopenmpt's by a lag found every 2 s (5 ms envelopes
within 300 ms, then 1 ms ones), the same way for both players.

usage: music_compare.py [--exact-ticks] BUILD_DIR MODULE_DIR [SECONDS]
       (SECONDS default 120)
Needs numpy (python3-numpy), openmpt123 and xmp. Prints one line per
module and a last line counting the modules where the game's player is at
least as close as libxmp (within 0.005 in both figures) and those that
clip where libxmp does not.
"""

import multiprocessing
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100
WINDOW = RATE // 20
SEGMENT = 2 * RATE


def load(path):
    with wave.open(path) as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 2:
            raise ValueError(path + ": not 16-bit stereo")
        a = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    return a.reshape(-1, 2).astype(np.float64)


def envelope(x, k):
    n = len(x) // k
    return np.sqrt((x[:n * k].reshape(n, k, 2) ** 2).mean(axis=(1, 2)))


def best_lag(a, env, starts):
    best, lag = -2.0, None
    for s in starts:
        if s < 0 or s + len(a) > len(env):
            continue
        b = env[s:s + len(a)]
        if b.std() == 0:
            continue
        c = np.corrcoef(a, b)[0, 1]
        if c > best + 1e-9:
            best, lag = c, s
    return lag


def lags(ref, test):
    """Segment centres and lags in frames: test[t + lag] sounds as ref[t]."""
    r5, t5 = envelope(ref, 220), envelope(test, 220)
    r1, t1 = envelope(ref, 44), envelope(test, 44)
    centres, out = [], []
    for s0 in range(0, len(ref) - SEGMENT // 2, SEGMENT):
        a = r5[s0 // 220:(s0 + SEGMENT) // 220]
        lag = out[-1] if out else 0
        if len(a) >= 100 and a.std() > 0:
            l5 = best_lag(a, t5, [s0 // 220 + k for k in range(-60, 61)])
            if l5 is not None:
                coarse = l5 * 220 - s0
                a1 = r1[s0 // 44:(s0 + SEGMENT) // 44]
                l1 = best_lag(a1, t1, [(s0 + coarse) // 44 + k
                                       for k in range(-6, 7)])
                found = coarse if l1 is None else l1 * 44 - s0
                if not out or abs(found - out[-1]) <= 0.05 * RATE:
                    lag = found
        centres.append(s0 + SEGMENT / 2)
        out.append(lag)
    return np.array(centres), np.array(out, dtype=float)


def figures(ref, test):
    """Envelope and spectral correlation of `test` against `ref`."""
    n = min(len(ref), len(test))
    centres, lag = lags(ref[:n], test)
    hann = np.hanning(2048)
    ea, eb, spectral = [], [], []
    for w in range(n // WINDOW - 8):
        t = w * WINDOW
        u = t + int(round(np.interp(t + WINDOW / 2, centres, lag)))
        if u < 0 or u + 2048 > len(test) or t + 2048 > len(ref):
            continue
        for side in (0, 1):
            a, b = ref[t:t + WINDOW, side], test[u:u + WINDOW, side]
            ra, rb = np.sqrt((a * a).mean()), np.sqrt((b * b).mean())
            ea.append(ra)
            eb.append(rb)
            if ra > 300:
                fa = np.abs(np.fft.rfft(ref[t:t + 2048, side] * hann))
                fb = np.abs(np.fft.rfft(test[u:u + 2048, side] * hann))
                if fa.std() > 0 and fb.std() > 0:
                    spectral.append(np.corrcoef(fa, fb)[0, 1])
    ea, eb = np.array(ea), np.array(eb)
    env = (np.corrcoef(ea, eb)[0, 1]
           if len(ea) and ea.std() > 0 and eb.std() > 0 else 0.0)
    return env, float(np.median(spectral)) if spectral else 0.0


def level_db(x):
    r = np.sqrt((x * x).mean())
    return 20 * np.log10(r / 32768) if r > 0 else -99.0


def clipped(x):
    return int((np.abs(x) >= 32767).sum())


def render(args):
    build, path, seconds, out, exact = args
    name = os.path.basename(path)
    ours, ref, other = (os.path.join(out, name + s)
                        for s in (".ours.wav", ".openmpt.wav", ".xmp.wav"))
    jgm = os.path.join(out, name + ".jgm")
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    imported = subprocess.run(
        [os.path.join(build, "tools", "modimport"), path, jgm],
        capture_output=True, text=True)
    if imported.returncode != 0:
        return name, "not imported: " + imported.stderr.strip()
    subprocess.run([os.path.join(build, "tools", "render_music"), jgm, "-o",
                    ours, "-s", str(seconds)] +
                   ([] if exact else ["--whole-frame-ticks"]),
                   check=True, **quiet)
    subprocess.run(["openmpt123", "--quiet", "--render", "--force",
                    "--samplerate", str(RATE), "--no-float", "--dither", "0",
                    "--filter", "4", "--stereo", "100", "--end-time",
                    str(seconds), "--output-type", "wav", path], **quiet)
    if not os.path.exists(path + ".wav"):
        return name, "libopenmpt does not play it"
    os.replace(path + ".wav", ref)
    played = subprocess.run(
        ["xmp", "--nocmd", "--norc", "-q", "-f", str(RATE), "-i", "spline",
         "-P", "100", "-t", str(seconds), "-o", other, path], **quiet)
    if played.returncode != 0 or not os.path.exists(other):
        return name, "libxmp does not play it"
    o, r, x = load(ours), load(ref), load(other)
    n = min(len(o), len(r), len(x), seconds * RATE)
    eo, so = figures(r[:n], o)
    ex, sx = figures(r[:n], x)
    return name, (eo, ex, so, sx, level_db(o[:n]), level_db(x[:n]),
                  level_db(r[:n]), clipped(o[:n]), clipped(x[:n]))


def main():
    args = sys.argv[1:]
    exact = "--exact-ticks" in args
    args = [a for a in args if a != "--exact-ticks"]
    if len(args) < 2 or any(a.startswith("-") for a in args):
        sys.exit(__doc__)
    build, folder = os.path.abspath(args[0]), args[1]
    seconds = int(args[2]) if len(args) > 2 else 120
    with tempfile.TemporaryDirectory() as out:
        jobs = []
        for f in sorted(os.listdir(folder)):
            if f.lower().rsplit(".", 1)[-1] in ("mod", "s3m", "xm"):
                copy = os.path.join(out, f)  # openmpt123 writes beside it
                with open(os.path.join(folder, f), "rb") as src, \
                        open(copy, "wb") as dst:
                    dst.write(src.read())
                jobs.append((build, copy, seconds, out, exact))
        print("%-40s %13s %13s %20s %11s" % (
            "module", "envelope", "spectrum", "level dB", "clipped"))
        print("%-40s %6s %6s %6s %6s %6s %6s %6s %5s %5s" % (
            "", "ours", "xmp", "ours", "xmp", "ours", "xmp", "mpt", "ours",
            "xmp"))
        close = played = clips = 0
        with multiprocessing.Pool() as pool:
            for name, f in pool.imap(render, jobs):
                if isinstance(f, str):
                    print("%-40s %s" % (name[:40], f))
                    continue
                played += 1
                close += f[0] >= f[1] - 0.005 and f[2] >= f[3] - 0.005
                clips += f[7] > 0 and f[8] == 0
                print("%-40s %6.3f %6.3f %6.3f %6.3f %6.2f %6.2f %6.2f %5d "
                      "%5d" % ((name[:40],) + f), flush=True)
        print("%d modules both players play: the game's player at least as "
              "close to libopenmpt as libxmp on %d; clipping where libxmp "
              "does not on %d" % (played, close, clips))


if __name__ == "__main__":
    main()
