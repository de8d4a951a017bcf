"""Music in the real game: a test module in sound/sound.dat is heard during a
level, silence follows when D pauses it, and the music comes back when D
resumes it."""

import os
import struct
import time
import unittest

import harness

GREEN = (0, 255, 0)


def jgm_module():
    """A period-style module: one channel, a looped square wave, a note on
    every other row, ten orders of one 64-row pattern (about 77 seconds)."""
    out = bytearray(b"JGMOD 01 module : ")
    out += b"test tune".ljust(28, b"\0") + b"\0\0"
    for v in (10, 1, 1, 0, 1, 6, 125, 64, 0, 0):
        out += struct.pack("<H", v)
    out += bytes([128])  # channel pan
    out += bytes(10)     # order list: pattern 0 ten times
    square = bytes([0xE0] * 16 + [0x20] * 16) * 2
    out += struct.pack("<III", len(square), 0, len(square))
    out += bytes([0, 0, 0, 0, 64, 128, 0]) + struct.pack("<H", 8363)
    out += bytes([8, 1]) + square
    out += struct.pack("<H", 64)
    periods = (428, 339, 285, 214)
    for r in range(64):  # note stream: one literal or one skip per row
        if r % 2 == 0:
            out += bytes([0x81]) + struct.pack("<h", periods[(r // 2) % 4])
        else:
            out += bytes([0x01])
    for r in range(64):  # sample stream
        out += bytes([0x81, 1]) if r % 2 == 0 else bytes([0x01])
    out += bytes([0x40]) * 3  # volume, command, parameter: all none
    return bytes(out)


def datafile(objects):
    """An unpacked Allegro datafile of 'JGM ' objects."""
    out = bytearray(b"slh.ALL.") + struct.pack(">I", len(objects))
    for data in objects:
        out += b"JGM " + struct.pack(">II", len(data), len(data)) + data
    return bytes(out)


def music_only_stage(run_dir):
    """One level of a minute of empty playfield, with the music on at full
    volume and effects off: the music is all there is to hear."""
    level = os.path.join(run_dir, "level")
    for name in os.listdir(level):
        os.remove(os.path.join(level, name))
    with open(os.path.join(level, "level01.lvl"), "w") as f:
        f.write("3000 -1 0 0\n")
    with open(os.path.join(run_dir, "sound.opt"), "w") as f:
        f.write("0 0 1 255")


def prepare(run_dir):
    with open(os.path.join(run_dir, "sound", "sound.dat"), "wb") as f:
        f.write(datafile([jgm_module()] * 4))
    music_only_stage(run_dir)


def signed(frames):
    """The file sink holds Allegro's unsigned samples: make them signed."""
    return [((l & 0xffff) - 32768, (r & 0xffff) - 32768) for l, r in frames]


class MusicTest(unittest.TestCase):
    def listen(self, game, seconds):
        """The sound captured over the next `seconds`."""
        mark = game.sound_mark()
        time.sleep(seconds)
        return signed(game.sound_frames()[mark:])

    def toggle_until(self, game, silent):
        """Taps D (each frame that sees it held toggles the music) until the
        music is paused (`silent`) or playing; gives what was heard then."""
        # Holds of different lengths, so that one of them is seen by an odd
        # number of frames.
        for hold in (0.02, 0.03, 0.045, 0.02, 0.03, 0.045, 0.025, 0.035):
            game.tap("d", hold=hold)
            time.sleep(0.6)  # what the stream had buffered plays out
            heard = self.listen(game, 1.0)
            self.assertGreater(len(heard), 20000, "the sink captured nothing")
            if (harness.peak(heard) == 0) == silent:
                return heard
        self.fail("D never %s the music" % ("paused" if silent else "resumed"))

    def test_music_plays_pauses_and_resumes(self):
        with harness.Game(prepare=prepare) as game:
            game.wait_window()
            game.wait_screen(lambda s: harness.read_centred(
                s, 160, 125, 8, ink=GREEN) == "New Game", 20, "the main menu")
            game.tap("enter")
            time.sleep(2.5)  # the level intro, then play
            playing = self.listen(game, 1.5)
            self.assertGreater(len(playing), 40000, "the sink captured nothing")
            self.assertGreater(harness.peak(playing), 3000)
            # Steady: every 0.1 s of the music has sound in it.
            tenth = len(playing) // 15
            for i in range(15):
                self.assertGreater(
                    harness.peak(playing[i * tenth:(i + 1) * tenth]), 1000, i)

            paused = self.toggle_until(game, silent=True)
            self.assertEqual(harness.peak(paused), 0)
            resumed = self.toggle_until(game, silent=False)
            self.assertGreater(harness.peak(resumed), 3000)
            self.assertTrue(game.running())


if __name__ == "__main__":
    unittest.main()
