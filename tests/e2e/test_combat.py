"""Combat in the real game: enemies fly their paths, a shot destroys one,
its explosion shows on screen and the explosion sample is heard."""

import os
import struct
import time
import unittest
import wave

import harness

GREEN = (0, 255, 0)

# Frame 0: a type-2 enemy drifting left 1 pixel a frame along y 315.
# Frame 80: a still type-2 enemy at (400, 215), in the row of the ship's
# shots, for 236 frames.  Type 2 never fires.  The end record is a minute
# away.
FIXTURE_LEVEL = "0 1 2 0 600 315 -1 0 80 1 2 0 400 215 0 0 3000 -1 0 0\n"

# The still enemy's 20x20 sprite.
TARGET = (400, 215, 420, 235)

# Where explode_enemy puts the 65x94 blast of the still enemy.
BLAST = (368, 168, 433, 262)


def fixture(sfx_off):
    def prepare(run_dir):
        level = os.path.join(run_dir, "level")
        for name in os.listdir(level):
            os.remove(os.path.join(level, name))
        with open(os.path.join(level, "level01.lvl"), "w") as f:
            f.write(FIXTURE_LEVEL)
        # Music off, so that the effects are all there is to hear.
        with open(os.path.join(run_dir, "sound.opt"), "w") as f:
            f.write("0 1 %d 128" % sfx_off)
    return prepare


def hud_number(screen, x, y=36):
    """A HUD number printed with " %i" at (x, y): read cell by cell up to the
    first cell that is not a glyph on black (the panel's art around it)."""
    text = ""
    for cell in range(10):
        c = harness.read_text(screen, x + 8 * cell, y, 1)
        if c == "?":
            break
        text += c
    text = text.strip()
    return int(text) if text.isdigit() else None


def signed(frames):
    """Allegro's mixer writes unsigned 16-bit samples (silence 0x8000) under
    a WAV header that claims signed ones: shift them to signed values."""
    return [((l & 0xffff) - 32768, (r & 0xffff) - 32768) for l, r in frames]


def colourful(p):
    """Sprite colours; the stars and the black playfield are all grey."""
    return max(p) - min(p) > 40


def fiery(p):
    return p[0] > 150 and p[0] > p[2] + 60


def drifting_enemy_x(screen):
    """Mean x of the drifting enemy's coloured pixels, or None."""
    xs = [x for y in range(305, 345) for x in range(100, 640)
          if colourful(screen.pixel(x, y))]
    return sum(xs) / len(xs) if len(xs) > 20 else None


class CombatTest(unittest.TestCase):
    def play_until_hit(self, sfx_off):
        """Starts the fixture level, checks the drifting enemy, fires once and
        waits for the blast and the points; gives the captured sound from
        before the shot and from after it, and its frame rate."""
        with harness.Game(prepare=fixture(sfx_off)) as game:
            game.wait_window()
            game.wait_screen(lambda s: harness.read_centred(
                s, 160, 125, 8, ink=GREEN) == "New Game", 20, "the main menu")
            # A tap can go unseen on a busy machine; one seen twice only
            # reaches the level, where Enter does nothing.
            for attempt in range(3):
                game.tap("enter")
                try:
                    game.wait_screen(lambda s: hud_number(s, 605) == 3, 8,
                                     "the level's HUD")
                    break
                except harness.Timeout:
                    if attempt == 2:
                        raise
            first = game.wait_screen(
                lambda s: drifting_enemy_x(s) is not None, 5,
                "the drifting enemy")
            time.sleep(0.6)
            second = game.screen()
            x0, x1 = drifting_enemy_x(first), drifting_enemy_x(second)
            self.assertIsNotNone(x1)
            self.assertLess(x1, x0 - 10, "the enemy drifts left")
            self.assertEqual(hud_number(second, 50), 0)

            target = game.wait_screen(
                lambda s: s.count(*TARGET, colourful) > 20, 5,
                "the still enemy")
            self.assertLess(target.count(*BLAST, fiery), 100)
            mark = game.sound_mark()
            game.tap("space")
            blast = game.wait_screen(
                lambda s: s.count(*BLAST, fiery) > 800, 10, "the explosion")
            self.assertEqual(hud_number(blast, 50), 300)
            # The blast is over within a second; its place is blanked.
            game.wait_screen(lambda s: s.count(*BLAST, fiery) == 0, 5,
                             "the explosion's end")
            time.sleep(0.5)
            frames = signed(game.sound_frames())
            with open(game.sound_path, "rb") as f:
                rate = struct.unpack("<I", f.read(28)[24:28])[0]
            return frames[:mark], frames[mark:], rate

    def test_shot_destroys_enemy_with_explosion_sound(self):
        before, after, rate = self.play_until_hit(sfx_off=0)
        self.assertGreater(len(before), 0, "the sound device captured nothing")
        self.assertEqual(harness.peak(before), 0)
        # One stretch of sound as long as explosion.wav.
        self.assertGreater(harness.peak(after), 2000)
        loud = [i for i, (l, r) in enumerate(after) if max(abs(l), abs(r)) > 200]
        heard = (loud[-1] - loud[0]) / rate
        with wave.open(os.path.join(harness.RUN_DIR, "sound",
                                    "explosion.wav")) as w:
            length = w.getnframes() / w.getframerate()
        self.assertGreater(heard, 0.6 * length)
        self.assertLess(heard, 1.05 * length)

    def test_effects_off_the_hit_is_silent(self):
        before, after, _ = self.play_until_hit(sfx_off=1)
        self.assertGreater(len(after), 0, "the sound device captured nothing")
        self.assertEqual(harness.peak(before + after), 0)


if __name__ == "__main__":
    unittest.main()
