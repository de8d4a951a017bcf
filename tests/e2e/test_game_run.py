"""A game's level sequence: each level's intro, and a missing script ending
the game as won."""

import os
import time
import unittest

import harness

BLUE = (68, 130, 255)
RED = (255, 0, 0)
GREEN = (0, 255, 0)


def two_short_levels(run_dir):
    level = os.path.join(run_dir, "level")
    for name in os.listdir(level):
        os.remove(os.path.join(level, name))
    # Each level holds one enemy and then its end record.
    for name in ("level01.lvl", "level02.lvl"):
        with open(os.path.join(level, name), "w") as f:
            f.write("0 1 2 0 660 200 -3 0 40 -1 0 0\n")


class GameRunTest(unittest.TestCase):
    def test_intros_then_a_missing_third_level_wins(self):
        with harness.Game(prepare=two_short_levels) as game:
            game.wait_window()
            game.wait_screen(lambda s: harness.read_centred(
                s, 160, 125, 8, ink=GREEN) == "New Game", 20, "the main menu")
            game.tap("enter")
            seen = []

            def note(s):
                for label in ("01", "02", "03"):
                    if (harness.shows_text(s, label, 320, 290, BLUE) and
                            harness.shows_text(s, "Goto", 320, 50, BLUE) and
                            harness.shows_text(s, "Level", 320, 170, BLUE)):
                        if not seen or seen[-1] != label:
                            seen.append(label)
                # The end message is printed with its top at the screen's middle.
                if harness.shows_text(s, "You Win", 320, 200, RED):
                    if not seen or seen[-1] != "win":
                        seen.append("win")
                return "win" in seen
            game.wait_screen(note, 40, "the intros and You Win")
            self.assertEqual(seen, ["01", "02", "win"])


if __name__ == "__main__":
    unittest.main()
