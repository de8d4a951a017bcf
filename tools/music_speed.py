#!/usr/bin/env python3
"""Measures the music mixer's speed beside Debian's xmp: writes one test tune
as a ProTracker MOD and as the same JGM module, renders each to WAV at
44.1 kHz on one core (render_music, and xmp with spline interpolation), and
prints the real-time factor of each, counting process start and WAV write.

usage: music_speed.py RENDER_MUSIC [CHANNELS ...]   (default 4 8)
"""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

ROWS, PATTERNS, ORDERS, SPEED, TEMPO = 64, 4, 16, 6, 125
PERIODS = [856, 762, 678, 640, 570, 508, 453, 428, 381, 339, 320, 285, 254,
           226, 214, 190, 170, 160, 143, 127, 113]


def samples():
    """Four looped 8-bit waveforms, signed values -128..127."""
    out = []
    for n, length in enumerate((64, 100, 256, 2000)):
        wave = []
        for i in range(length):
            x = 2 * math.pi * i / min(length, 128)
            v = [math.sin(x), 1 if i % 64 < 32 else -1,
                 2 * (i % 50) / 50 - 1, math.sin(x) * math.sin(i / 300)][n]
            wave.append(max(-128, min(127, int(100 * v))))
        out.append(wave)
    return out


def pattern_cells(channels):
    """cells[p][r][c] = (sample number, period, effect, parameter)."""
    cells = []
    for p in range(PATTERNS):
        rows = []
        for r in range(ROWS):
            row = []
            for c in range(channels):
                if (r + c) % 4 == 0:
                    period = PERIODS[(p * 7 + r * 3 + c * 5) % len(PERIODS)]
                    row.append(((c % 4) + 1, period, 0, 0))
                elif (r + c) % 4 == 2:
                    row.append((0, 0, 0xA, 0x01))  # a volume slide
                else:
                    row.append((0, 0, 0, 0))
            rows.append(row)
        cells.append(rows)
    return cells


def mod_bytes(channels):
    out = bytearray(b"speed test".ljust(20, b"\0"))
    waves = samples()
    for i in range(31):
        if i < len(waves):
            words = len(waves[i]) // 2
            out += b"".ljust(22, b"\0") + struct.pack(">HBBHH", words, 0, 64,
                                                     0, words)
        else:
            out += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    out += bytes([ORDERS, 127])
    out += bytes([o % PATTERNS for o in range(ORDERS)]).ljust(128, b"\0")
    out += b"M.K." if channels == 4 else b"%dCHN" % channels
    for rows in pattern_cells(channels):
        for row in rows:
            for smp, period, fx, param in row:
                out += bytes([(smp & 0xF0) | (period >> 8), period & 0xFF,
                              ((smp & 15) << 4) | fx, param])
    for wave in waves:
        out += bytes(v & 0xFF for v in wave)
    return bytes(out)


def stream(values, width, signed=False):
    """One JGM pattern stream: skip runs for zeros, literal runs otherwise."""
    out, i = bytearray(), 0
    fmt = {1: "<B", 2: "<h" if signed else "<H"}[width]
    while i < len(values):
        zero = values[i] == 0
        n = 1
        while i + n < len(values) and n < 127 and (values[i + n] == 0) == zero:
            n += 1
        out.append(n if zero else 0x80 | n)
        if not zero:
            for v in values[i:i + n]:
                out += struct.pack(fmt, v)
        i += n
    return out


def jgm_bytes(channels):
    waves = samples()
    out = bytearray(b"JGMOD 01 module : ") + b"speed test".ljust(28, b"\0")
    out += bytes(2)
    for v in (ORDERS, PATTERNS, channels, 0, len(waves), SPEED, TEMPO, 64, 0,
              0):
        out += struct.pack("<H", v)
    # ProTracker's hard stereo: channels 0 and 3 left, 1 and 2 right.
    out += bytes([0 if c % 4 in (0, 3) else 255 for c in range(channels)])
    out += bytes([o % PATTERNS for o in range(ORDERS)])
    for wave in waves:
        out += struct.pack("<III", len(wave), 0, len(wave))
        out += bytes([0, 0, 0, 0, 64, 128, 0]) + struct.pack("<H", 8363)
        out += bytes([8, 1]) + bytes((v + 128) & 0xFF for v in wave)
    for rows in pattern_cells(channels):
        entries = [cell for row in rows for cell in row]
        out += struct.pack("<H", ROWS)
        out += stream([e[1] for e in entries], 2, signed=True)
        out += stream([e[0] for e in entries], 1)
        out += stream([0] * len(entries), 1)
        out += stream([e[2] for e in entries], 1)
        out += stream([e[3] for e in entries], 2)
    return bytes(out)


def best_time(command, runs=7):
    best = None
    for _ in range(runs):
        t0 = time.perf_counter()
        subprocess.run(["taskset", "-c", "2"] + command, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        t = time.perf_counter() - t0
        best = t if best is None else min(best, t)
    return best


def wav_seconds(path):
    with open(path, "rb") as f:
        data = f.read()
    rate = struct.unpack("<I", data[24:28])[0]
    pos = data.find(b"data")
    return struct.unpack("<I", data[pos + 4:pos + 8])[0] / (4 * rate)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    render = os.path.abspath(sys.argv[1])
    counts = [int(c) for c in sys.argv[2:]] or [4, 8]
    work = tempfile.mkdtemp(prefix="music-speed-")
    try:
        for channels in counts:
            mod, jgm = (os.path.join(work, "t%d.%s" % (channels, e))
                        for e in ("mod", "jgm"))
            with open(mod, "wb") as f:
                f.write(mod_bytes(channels))
            with open(jgm, "wb") as f:
                f.write(jgm_bytes(channels))
            ours_wav, xmp_wav = (os.path.join(work, n)
                                 for n in ("ours.wav", "xmp.wav"))
            ours = best_time([render, jgm, "-o", ours_wav])
            xmp = best_time(["xmp", "--nocmd", "--norc", "-q", "-f", "44100",
                             "-i", "spline", "-o", xmp_wav, mod])
            so, sx = wav_seconds(ours_wav), wav_seconds(xmp_wav)
            print("%d channels: render_music %.1f s of music in %.3f s = %.0fx"
                  " real time; xmp %.1f s in %.3f s = %.0fx"
                  % (channels, so, ours, so / ours, sx, xmp, sx / xmp))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
