"""The real game starts under X, runs its level loop at 50 frames a second,
and ends cleanly."""

import os
import subprocess
import unittest

import harness
import start_loop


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


class StartUpFailureTest(unittest.TestCase):
    """Allegro that cannot start ends the game with a line on standard error
    and status 1, never a signal."""

    def setUp(self):
        if not harness.RUN_DIR:
            self.skipTest("IONTIDE_RUN_DIR is not set")

    def test_no_display_exits_1_with_the_reason(self):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        done = subprocess.run(["./iontide"], cwd=harness.RUN_DIR, env=env,
                              capture_output=True, timeout=20)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stderr.decode().strip().splitlines()[-1],
                         "Ion Tide cannot start: Allegro: no display to open "
                         "(DISPLAY is not set)")

    def test_crowded_display_never_kills_the_game(self):
        # Every connection slot taken: each start must fail cleanly.
        counts, texts = start_loop.run_starts(4, depth=24, hog=64,
                                              max_clients=64)
        self.assertEqual(counts, {"exit 1": 4}, counts)
        for text in texts:
            self.assertIn("Ion Tide cannot start: Allegro: the display", text)
        # Slots coming and going: some starts reach the menu, some fail, none
        # dies by a signal.
        counts, _ = start_loop.run_starts(6, depth=24, hog=60, churn=4,
                                          max_clients=64)
        self.assertFalse([k for k in counts if k.startswith("signal")], counts)


if __name__ == "__main__":
    unittest.main()
