"""Tracker songs in the real game: a MOD written here, and the S3M and XM
files the importer's tests write, are turned into sound/sound.dat by
modimport (objects 0..3) and heard during a level; a cut file is refused."""

import os
import struct
import subprocess
import tempfile
import time
import unittest

import harness
from test_music import music_only_stage

GREEN = (0, 255, 0)


def mod_file():
    """A ProTracker M.K. module: a looped square sample, a note on every
    other row of channel 1, eight orders of one pattern (about a minute)."""
    out = bytearray(b"import test".ljust(20, b"\0"))
    square = bytes([0x60] * 16 + [0xA0] * 16) * 4  # signed: +96, -96
    out += b"square".ljust(22, b"\0")
    out += struct.pack(">HBBHH", len(square) // 2, 0, 64, 0, len(square) // 2)
    for _ in range(30):
        out += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    out += bytes([8, 127]) + bytes(128) + b"M.K."
    periods = (428, 339, 285, 214)
    for row in range(64):
        for channel in range(4):
            if channel == 0 and row % 2 == 0:
                p = periods[(row // 2) % 4]
                out += bytes([p >> 8, p & 0xFF, 0x10, 0])
            else:
                out += bytes(4)
    return bytes(out + square)


def corpus_file(name):
    """One of the small S3M and XM files the importer's tests write (kept as
    fuzz seeds)."""
    source = os.environ.get("IONTIDE_SOURCE_DIR", "")
    with open(os.path.join(source, "fuzz", "corpus", "modimport", name),
              "rb") as f:
        return f.read()


class TrackerImportTest(unittest.TestCase):
    def play_imported(self, name, data):
        """Imports `data` as all four tracks and listens to 1.5 s of the
        first level; gives the frames heard."""
        tools = os.environ.get("IONTIDE_TOOLS_DIR", "")
        if not tools:
            raise unittest.SkipTest("IONTIDE_TOOLS_DIR is not set")
        tool = os.path.join(tools, "modimport")
        self.assertTrue(os.path.exists(tool), "the build has no modimport")

        def prepare(run_dir):
            song = os.path.join(run_dir, name)
            with open(song, "wb") as f:
                f.write(data)
            target = os.path.join(run_dir, "sound", "sound.dat")
            # One module given: the tool repeats it to make the four the
            # game needs.
            result = subprocess.run([tool, "--sound-dat", target, song],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("objects 1 to 3 repeat it", result.stdout)
            music_only_stage(run_dir)

        with harness.Game(prepare=prepare) as game:
            game.wait_window()
            game.wait_screen(lambda s: harness.read_centred(
                s, 160, 125, 8, ink=GREEN) == "New Game", 20, "the main menu")
            game.tap("enter")
            time.sleep(2.5)  # the level intro, then play
            mark = game.sound_mark()
            time.sleep(1.5)
            heard = [((l & 0xffff) - 32768, (r & 0xffff) - 32768)
                     for l, r in game.sound_frames()[mark:]]
            self.assertTrue(game.running())
        self.assertGreater(len(heard), 40000, "the sink captured nothing")
        self.assertGreater(harness.peak(heard), 1500)
        tenth = len(heard) // 15
        for i in range(15):  # steady: every 0.1 s has sound in it
            self.assertGreater(
                harness.peak(heard[i * tenth:(i + 1) * tenth]), 500, i)
        return heard

    def test_imported_mod_is_heard_in_a_level(self):
        heard = self.play_imported("song.mod", mod_file())
        # Channel 1 of a MOD is panned left, a quarter of the way in: the
        # right side hears it at a third of the left's level.
        left = max(abs(l) for l, _ in heard)
        right = max(abs(r) for _, r in heard)
        self.assertGreater(left, 3000)
        self.assertGreater(right, left / 4)
        self.assertLess(right, left / 2)

    def test_imported_s3m_is_heard_in_a_level(self):
        self.play_imported("song.s3m", corpus_file("s3m.s3m"))

    def test_imported_xm_is_heard_in_a_level(self):
        self.play_imported("song.xm", corpus_file("xm_linear.xm"))


class TrackerImportRefusalTest(unittest.TestCase):
    def test_cut_file_fails_with_one_line_and_no_output(self):
        tools = os.environ.get("IONTIDE_TOOLS_DIR", "")
        if not tools:
            raise unittest.SkipTest("IONTIDE_TOOLS_DIR is not set")
        tool = os.path.join(tools, "modimport")
        with tempfile.TemporaryDirectory() as tmp:
            whole = mod_file()
            for size in (0, 600, 1084 + 100, len(whole) - 1):
                song = os.path.join(tmp, "cut.mod")
                out = os.path.join(tmp, "cut.jgm")
                with open(song, "wb") as f:
                    f.write(whole[:size])
                result = subprocess.run([tool, song, out],
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 1, size)
                self.assertEqual(len(result.stderr.splitlines()), 1,
                                 result.stderr)
                self.assertFalse(os.path.exists(out), size)
                self.assertEqual(os.listdir(tmp), ["cut.mod"])


if __name__ == "__main__":
    unittest.main()
