#!/usr/bin/env python3
"""Datafile and effect bombs are refused cleanly, within 64 MB of memory.

Usage: memory_cap_test.py LOAD_PROBE RUN_DIR
Builds each hostile file in a temporary folder, loads it with the game's
loaders through the load_probe tool, and checks the tool's verdict and peak
resident memory. The game's own files must still load under the same cap.
"""
import os
import re
import resource
import struct
import subprocess
import sys
import tempfile
import unittest

CAP_KB = 64 * 1024
PROBE = RUN_DIR = None


def be32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def property_bomb(megabytes=8):
    """One object behind 64 KB properties of the end marker's type."""
    prop = b"prop" + be32(0xFFFFFFFF) + be32(65536) + bytes(65536)
    return (b"slh.ALL." + be32(1) + prop * (megabytes * 16) +
            b"DATA" + be32(1) + be32(1) + b"\0")


def lzss_zero_matches(groups):
    """Allegro LZSS: a flag byte of eight 18-byte matches from the zeroed
    ring, 17 bytes that unpack to 144."""
    return (b"\0" + b"\0\x0f" * 8) * groups


def packed_bomb(claim=0x7FFFFFFF, groups=1):
    """A packed chunk that claims `claim` bytes and holds 144 per group."""
    stream = lzss_zero_matches(groups)
    return (b"slh.ALL." + be32(1) + b"DATA" + be32(len(stream)) +
            be32(-claim) + stream)


def packed_file_bomb(groups):
    """A packed file whose stream unpacks to 144 bytes per group."""
    return b"slh!" + lzss_zero_matches(groups)


def wav_bomb():
    """A WAV header whose data chunk claims 1 GB."""
    fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, 22050, 44100, 2, 16)
    data = b"data" + struct.pack("<I", 1 << 30) + bytes(64)
    body = b"WAVE" + fmt + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def probe(*args):
    run = subprocess.run([PROBE, *args], capture_output=True, text=True,
                         timeout=60)
    rss = int(re.search(r"max_rss_kb (\d+)", run.stdout).group(1))
    return run.returncode, run.stdout, rss


class MemoryCap(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_bombs_are_refused_within_the_cap(self):
        cases = [
            ("menu.dat", "--datafile", property_bomb(), "end marker"),
            ("bonus.dat", "--datafile", packed_bomb(), "unpacks to more"),
            # 12 MB of matches that would unpack to 100 MB.
            ("level.dat", "--datafile",
             packed_bomb(groups=12 * 1024 * 1024 // 17), "unpacks to more"),
            ("font.dat", "--datafile",
             packed_file_bomb(12 * 1024 * 1024 // 17), "unpacks to more"),
            ("explosion.wav", "--sample", wav_bomb(), "runs past the end"),
        ]
        for name, kind, data, reason in cases:
            with self.subTest(name):
                path = self.write(name, data)
                # Ten loads, as ten visits to a menu would make.
                status, out, rss = probe("--repeat", "10", kind, path)
                self.assertEqual(status, 2, out)
                self.assertIn(reason, out)
                self.assertLess(rss, CAP_KB, out)

    # AddressSanitizer reserves terabytes of address space at start, so no
    # address-space limit can be set under it.
    @unittest.skipIf(os.environ.get("IONTIDE_SANITIZED"),
                     "an address-space limit cannot hold a sanitizer build")
    def test_memory_that_runs_out_while_loading_stops_naming_the_file(self):
        """Under ever smaller address-space limits each load either ends as
        it would with memory to spare, or stops with status 1 and "cannot
        load PATH: out of memory"; never an abort. The limits go down until
        the probe cannot even start on a tiny file."""
        fmt = b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, 22050, 44100, 2, 16)
        pcm = bytes(1000 * 1024)
        body = b"WAVE" + fmt + b"data" + struct.pack("<I", len(pcm)) + pcm
        cases = [
            # Unpacks to the 16 MB a file may hold (then is no datafile).
            ("menu.dat", "--datafile", packed_file_bomb(16 * 1024 * 1024 // 144)),
            ("big.dat", "--datafile", b"slh.ALL." + be32(1) + b"DATA"
             + be32(12 << 20) * 2 + bytes(12 << 20)),
            ("explosion.wav", "--sample", b"RIFF" + struct.pack("<I", len(body)) + body),
        ]
        tiny = self.write("tiny.wav", b"RIFF" + struct.pack("<I", 4 + len(fmt) + 10)
                          + b"WAVE" + fmt + b"data" + struct.pack("<I", 2) + b"\0\0")
        paths = [(kind, self.write(name, data)) for name, kind, data in cases]
        paths.append(("--datafile", os.path.join(RUN_DIR, "sound/sound.dat")))
        stopped = set()

        def run_capped(limit, *args):
            def capped():
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            return subprocess.run([PROBE, *args], capture_output=True,
                                  text=True, preexec_fn=capped, timeout=60)

        def load_under(limit, kind, path):
            run = run_capped(limit, kind, path)
            what = "%s under %d KB: status %d\n%s%s" % (
                path, limit >> 10, run.returncode, run.stdout, run.stderr)
            self.assertIn(run.returncode, (0, 1, 2), what)
            if run.returncode == 1:
                self.assertIn("cannot load %s: out of memory" % path,
                              run.stdout + run.stderr, what)
                stopped.add(path)

        # Megabyte steps down to the least the probe starts in, then finer
        # steps over the last few megabytes, where a small file runs out.
        lowest = None
        for megabytes in range(96, 4, -1):
            if run_capped(megabytes << 20, "--sample", tiny).returncode != 0:
                break
            lowest = megabytes << 20
            for kind, path in paths:
                load_under(lowest, kind, path)
        self.assertIsNotNone(lowest, "the probe does not start in 96 MB")
        for step in range(32):
            for kind, path in paths:
                load_under(lowest + step * (128 << 10), kind, path)
        # Every datafile ran out of memory at some limit, and stopped as it
        # should (the effect's window is too narrow to be sure of meeting).
        self.assertEqual(stopped - {paths[2][1]},
                         {path for kind, path in paths if kind == "--datafile"})

    def test_the_games_files_load_within_the_cap(self):
        args = []
        for name in ("bitmap/menu.dat", "bitmap/level.dat", "sound/sound.dat"):
            args += ["--datafile", os.path.join(RUN_DIR, name)]
        args += ["--sample", os.path.join(RUN_DIR, "sound/explosion.wav")]
        status, out, rss = probe("--repeat", "3", *args)
        self.assertEqual(status, 0, out)
        self.assertLess(rss, CAP_KB, out)


if __name__ == "__main__":
    PROBE, RUN_DIR = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
