"""The real game starts under X, runs its level loop at 50 frames a second,
and ends cleanly."""

import unittest

import harness


def hud(screen):
    return harness.read_hud(screen)


class LevelLoopTest(unittest.TestCase):
    def test_level_runs_at_fifty_fps_and_escape_ends_it(self):
        with harness.Game() as game:
            game.wait_window()
            # The main menu opens with "New Game" highlighted.
            game.wait_screen(lambda s: harness.read_centred(
                s, 160, 125, 8, ink=(0, 255, 0)) == "New Game", 20, "the main menu")
            game.tap("enter")
            # The fps figure is refreshed about once a second; the first one
            # covers the menus too and is low.
            shot = game.wait_screen(lambda s: (hud(s)["fps"] or 0) >= 45, 20,
                                    "an fps figure of about 50")
            figures = hud(shot)
            self.assertLessEqual(figures["fps"], 51)
            self.assertEqual(figures["lives"], 3)
            self.assertEqual(figures["score"], 0)
            game.key_down("esc")
            # "L O S E R", then back at the main menu.
            game.wait_screen(lambda s: harness.read_centred(
                s, 160, 125, 8, ink=(0, 255, 0)) == "New Game", 30,
                "the main menu after the game")
            game.key_up("esc")
            game.tap("up")  # wraps round to "Exit"
            game.wait_screen(lambda s: harness.read_centred(
                s, 160, 185, 4, ink=(0, 255, 0)) == "Exit", 10, "Exit highlighted")
            game.tap("enter")
            self.assertEqual(game.wait_exit(20), 0)
            self.assertFalse(game.messages())


if __name__ == "__main__":
    unittest.main()
