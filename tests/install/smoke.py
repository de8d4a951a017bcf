"""The installed package's smoke test, run by debian/tests/smoke under
xvfb-run as an ordinary user: the launcher on the PATH starts the game, the
main menu shows with "New Game" lit, Up lights "Exit", Enter ends the game
with status 0, and the player's folder holds only the links to the
installed data, the player's own."""

import os
import sys
import tempfile
import unittest

import harness
from test_install_play import InstalledGame

LAUNCHER = "/usr/games/iontide"
DATA = "/usr/share/games/iontide"
GREEN = (0, 255, 0)


class GivenDisplay:
    """xvfb-run's display, which outlives the game."""
    name = os.environ.get("DISPLAY", "")

    def close(self):
        pass


def lit(screen, y):
    """Whether the menu row at y (8 pixels high, centred on x 160) shows
    the highlight's green, without reading the text."""
    return screen.count(112, y, 208, y + 8, lambda p: harness.near(p, GREEN)) >= 30


def wait_lit(game, y, other, what):
    return game.wait_screen(lambda s: lit(s, y) and not lit(s, other), 20, what)


class SmokeTest(unittest.TestCase):
    maxDiff = None
    def test_start_reach_the_menu_and_exit(self):
        if not GivenDisplay.name:
            self.fail("no DISPLAY: run under xvfb-run")
        home = tempfile.mkdtemp(prefix="iontide-smoke-home-")
        with InstalledGame(LAUNCHER, home, display=GivenDisplay()) as game:
            game.wait_window(30)
            wait_lit(game, 125, 185, '"New Game" lit')
            for attempt in range(3):
                game.tap("up")
                try:
                    wait_lit(game, 185, 125, '"Exit" lit')
                    break
                except harness.Timeout:
                    if attempt == 2:
                        raise
            for attempt in range(3):
                game.tap("enter")
                try:
                    self.assertEqual(game.wait_exit(5), 0, game.log_text())
                    break
                except harness.Timeout:
                    if attempt == 2:
                        raise
            self.assertEqual(game.messages(), "")
            # Nothing but ALSA's own lines about the missing sound card's
            # mixer (the sound goes to the harness's file sink).
            self.assertEqual([line for line in game.errors().splitlines()
                              if not line.startswith("ALSA lib ")], [])

        folder = os.path.join(home, ".local", "share", "iontide")
        st = os.stat(folder)
        self.assertEqual(st.st_uid, os.getuid())
        self.assertEqual(st.st_mode & 0o022, 0, oct(st.st_mode))
        # Leaving by Exit writes neither a table nor the sound settings.
        self.assertEqual(sorted(os.listdir(folder)), ["bitmap", "level", "sound"])
        for name in ("bitmap", "level", "sound"):
            self.assertEqual(os.readlink(os.path.join(folder, name)),
                             os.path.join(DATA, name))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
