"""A game given up with Escape, a qualifying score and the typed name."""

import os
import unittest

import harness
from test_menus import Game, hud_lives, open_main_menu, press, tap_until

LIGHT_BLUE = (0, 160, 255)
GREEN = (0, 255, 0)
NAME_BLUE = (0, 118, 255)


def low_scores(run_dir):
    with open(os.path.join(run_dir, "score.hgs"), "w") as f:
        f.write("50 Ada\n40 Bob\n30 Cy\n20 Dee\n0 Eve\n")


class NameEntryTest(unittest.TestCase):
    def test_escape_loser_name_entry_and_the_table(self):
        with Game(prepare=low_scores) as game:
            open_main_menu(game)
            tap_until(game, "enter", lambda s: hud_lives(s) == 3, "the level",
                      wait=10)
            game.key_down("esc")
            game.wait_screen(lambda s: harness.shows_text(
                s, "L O S E R", 320, 200, LIGHT_BLUE), 10, "L O S E R")
            game.key_up("esc")
            # A score of 0 equals the fifth row's, so it qualifies.
            game.wait_screen(lambda s: harness.shows_text(
                s, "Votre score est de", 320, 10, GREEN, index=0), 10,
                "the name entry")
            game.type_text("Ace_1")
            game.wait_screen(lambda s: harness.shows_text(
                s, "Ace_1 ", 320, 250, NAME_BLUE, index=0), 10,
                "the typed name")
            press(game, "enter", 125, "New Game", wait=8)
            self.assertEqual(game.read_file("score.hgs"),
                             b"50 Ada\n40 Bob\n30 Cy\n20 Dee\n0 Ace_1\n")
            press(game, "down", 145, "Options")
            press(game, "down", 165, "High Score")
            tap_until(game, "enter", lambda s: harness.shows_text(
                s, "Ace_1 - 0 ", 320, 320, LIGHT_BLUE, index=0),
                "the new name in the table")


if __name__ == "__main__":
    unittest.main()
