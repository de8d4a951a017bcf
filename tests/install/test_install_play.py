"""The installed game under Xvfb, started by its launcher for two players:
each saves a score through the real menus into their own folder, the
second plays a level folder of their own, and the install tree is left as
it was installed."""

import os
import shutil
import subprocess
import tempfile
import unittest

import harness
import staging
from test_menus import choose_exit, hud_lives, open_main_menu, press, tap_until

LIGHT_BLUE = (0, 160, 255)
RED = (255, 0, 0)
GREEN = (0, 255, 0)
NAME_BLUE = (0, 118, 255)

FIRST_TABLE = "50 Ada\n40 Bob\n30 Cy\n20 Dee\n0 Eve\n"
SECOND_TABLE = "9 Zed\n8 Yan\n7 Xi\n6 Wu\n0 Vi\n"
# One end record: level 1 is over at once, level 2 is missing, "You Win".
ONE_LEVEL = "0 -1 0 0\n"


class InstalledGame(harness.Game):
    """The harness's game, started by the installed launcher with `home` as
    HOME and no XDG_DATA_HOME; its files are read from the player's folder.
    It runs on a private Xvfb, or on `display` (a name and a close())."""

    def __init__(self, launcher, home, display=None):
        self.launcher = launcher
        self.given_display = display
        self.tmp = tempfile.mkdtemp(prefix="iontide-player-")
        self.home = home
        self.run_dir = os.path.join(home, ".local", "share", "iontide")
        self.bin = os.path.join(self.tmp, "bin")
        os.makedirs(self.bin)
        os.makedirs(home, exist_ok=True)
        self.sound_path = os.path.join(self.tmp, "sound.wav")
        self.messages_path = os.path.join(self.tmp, "messages.txt")
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write(harness.ASOUNDRC % self.sound_path)
        xmessage = os.path.join(self.bin, "xmessage")
        with open(xmessage, "w") as f:
            f.write(harness.FAKE_XMESSAGE % self.messages_path)
        os.chmod(xmessage, 0o755)
        self.display = self.proc = self.window = self.returncode = None

    def __enter__(self):
        try:
            self.display = self.given_display or harness.Display()
            self.env = {
                "PATH": self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
                "HOME": self.home,
                "DISPLAY": self.display.name,
                "LANG": "C",
            }
            if self.given_display and os.environ.get("XAUTHORITY"):
                self.env["XAUTHORITY"] = os.environ["XAUTHORITY"]
            self.log = open(os.path.join(self.tmp, "game.log"), "wb")
            # Standard error apart, to tell what the game and the launcher
            # print there from what Allegro prints on standard output.
            self.err = open(os.path.join(self.tmp, "game.err"), "wb")
            self.proc = subprocess.Popen(
                [self.launcher], cwd=self.tmp, env=self.env, stdout=self.log,
                stderr=self.err, stdin=subprocess.DEVNULL,
                start_new_session=True, preexec_fn=harness._die_with_parent)
        except BaseException:
            self.close()
            raise
        return self

    def close(self):
        if getattr(self, "err", None):
            self.err.close()
        super().close()

    def errors(self):
        self.err.flush()
        with open(self.err.name, errors="replace") as f:
            return f.read()


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def read(path):
    with open(path) as f:
        return f.read()


def enter_name(game, name):
    game.wait_screen(lambda s: harness.shows_text(
        s, "Votre score est de", 320, 10, GREEN, index=0), 10, "the name entry")
    game.type_text(name)
    game.wait_screen(lambda s: harness.shows_text(
        s, name + " ", 320, 250, NAME_BLUE, index=0), 10, "the typed name")
    press(game, "enter", 125, "New Game", wait=8)


def leave(test, game):
    press(game, "up", 185, "Exit")
    test.assertEqual(choose_exit(game), 0, game.log_text())


class TwoPlayersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="iontide-install-play-")
        cls.stage = staging.Stage(os.path.join(cls.tmp, "stage dir"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_each_player_keeps_a_table_and_the_install_stays_as_installed(self):
        installed = self.stage.snapshot()
        first = os.path.join(self.tmp, "home one")
        second = os.path.join(self.tmp, "home two")
        first_scores = os.path.join(first, ".local/share/iontide/score.hgs")
        second_dir = os.path.join(second, ".local/share/iontide")
        # Tables from an earlier version, whose fifth row a score of 0 ties.
        write(first_scores, FIRST_TABLE)
        write(os.path.join(second_dir, "score.hgs"), SECOND_TABLE)
        write(os.path.join(second_dir, "level", "level01.lvl"), ONE_LEVEL)

        # The first player gives up at once: "L O S E R", a score of 0.
        with InstalledGame(self.stage.launcher, first) as game:
            open_main_menu(game)
            tap_until(game, "enter", lambda s: hud_lives(s) == 3, "the level", wait=10)
            game.key_down("esc")
            game.wait_screen(lambda s: harness.shows_text(
                s, "L O S E R", 320, 200, LIGHT_BLUE), 10, "L O S E R")
            game.key_up("esc")
            enter_name(game, "Ace_1")
            self.assertEqual(read(first_scores), "50 Ada\n40 Bob\n30 Cy\n20 Dee\n0 Ace_1\n")
            leave(self, game)

        # The second player's own one-level folder is played: "You Win".
        with InstalledGame(self.stage.launcher, second) as game:
            open_main_menu(game)
            tap_until(game, "enter", lambda s: harness.shows_text(
                s, "You Win", 320, 200, RED), "You Win", wait=20)
            enter_name(game, "Bo_2")
            leave(self, game)
        self.assertEqual(read(os.path.join(second_dir, "score.hgs")),
                         "9 Zed\n8 Yan\n7 Xi\n6 Wu\n0 Bo_2\n")
        self.assertEqual(read(first_scores), "50 Ada\n40 Bob\n30 Cy\n20 Dee\n0 Ace_1\n")
        self.assertFalse(os.path.islink(os.path.join(second_dir, "level")))
        self.assertEqual(os.listdir(os.path.join(second_dir, "level")), ["level01.lvl"])
        self.assertEqual(read(os.path.join(second_dir, "level", "level01.lvl")), ONE_LEVEL)
        for name in ("bitmap", "sound"):
            self.assertEqual(os.readlink(os.path.join(second_dir, name)),
                             os.path.join(self.stage.data, name))

        self.assertEqual(self.stage.snapshot(), installed)

    def test_a_link_to_removed_data_and_a_folder_without_the_data(self):
        home = os.path.join(self.tmp, "home three")
        folder = os.path.join(home, ".local/share/iontide")
        os.makedirs(folder)
        # The data it pointed at was removed with an older install: the
        # launcher names the link in the box, and the game is not started.
        removed = os.path.join(self.tmp, "removed", "bitmap")
        os.symlink(removed, os.path.join(folder, "bitmap"))
        with InstalledGame(self.stage.launcher, home) as game:
            self.assertEqual(game.wait_exit(20), 1)
            shown = game.messages()
            self.assertIn(os.path.join(folder, "bitmap"), shown)
            self.assertIn(removed, shown)
            self.assertIn("iontide: the link", game.errors())
            self.assertNotIn("cannot load", game.log_text() + game.errors() + shown)
        # A folder of the player's own that lacks a datafile: the game names
        # it in its box and on standard error.
        os.remove(os.path.join(folder, "bitmap"))
        os.makedirs(os.path.join(folder, "bitmap"))
        with InstalledGame(self.stage.launcher, home) as game:
            self.assertEqual(game.wait_exit(20), 1)
            self.assertIn("cannot load bitmap/menu.dat", game.messages())
            self.assertIn("Ion Tide cannot load bitmap/menu.dat\n", game.errors())
            self.assertNotIn("iontide:", game.errors())

if __name__ == "__main__":
    unittest.main()
