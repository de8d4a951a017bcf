"""The real game played with a gamepad: a stand-in pad (tests/e2e/stand_in_pad.c,
preloaded into the game) read through Allegro's own Linux joystick driver."""

import errno
import os
import time
import unittest

import harness
from test_menus import GREEN, MENU_REST, item_lit, sound_row_is_lit, wait_lit

STAND_IN_PAD = os.environ.get("IONTIDE_STAND_IN_PAD", "")

# The stand-in's layout, an Xbox-style pad as the kernel numbers it.
LEFT_X, LEFT_Y, DPAD_X, DPAD_Y = 0, 1, 6, 7
FIRE, SPECIAL, START = 0, 1, 7
FULL = 32767


class PadGame(harness.Game):
    """The game with the stand-in pad; pad_axis and pad_button move it."""

    def __init__(self, **kwargs):
        if not os.path.isfile(STAND_IN_PAD):
            raise unittest.SkipTest("IONTIDE_STAND_IN_PAD is not built")
        super().__init__(**kwargs)
        self.control_path = os.path.join(self.tmp, "pad")
        os.mkfifo(self.control_path)
        self.game_env = {"LD_PRELOAD": STAND_IN_PAD,
                         "STAND_IN_PAD_CONTROL": self.control_path}
        self.control = None

    def connect_pad(self, timeout=20):
        """Waits until the game has opened the pad (the stand-in then reads
        the control FIFO, which opens for writing only with a reader)."""
        def attempt():
            try:
                return os.open(self.control_path, os.O_WRONLY | os.O_NONBLOCK)
            except OSError as e:
                if e.errno != errno.ENXIO:
                    raise
                if not self.running():
                    raise AssertionError("the game exited: %s" % self.log_text())
                return None
        self.control = harness.wait_until(attempt, timeout, "the game to open the pad")

    def close(self):
        if self.control is not None:
            os.close(self.control)
            self.control = None
        super().close()

    def _send(self, kind, number, value):
        os.write(self.control, b"%s %d %d\n" % (kind, number, value))

    def pad_axis(self, number, value):
        self._send(b"axis", number, value)

    def pad_button(self, number, down):
        self._send(b"button", number, 1 if down else 0)

    def tap_button(self, number, hold=0.06):
        self.pad_button(number, True)
        time.sleep(hold)
        self.pad_button(number, False)

    def tap_axis(self, number, value, hold=0.06):
        self.pad_axis(number, value)
        time.sleep(hold)
        self.pad_axis(number, 0)


def pad_until(game, action, predicate, what, tries=3, wait=3):
    """Does `action` (a short pad press) until the screen shows `predicate`;
    on a loaded machine a short press can pass between two looks."""
    for attempt in range(tries):
        action()
        try:
            shot = game.wait_screen(predicate, wait, what)
            break
        except harness.Timeout:
            if attempt == tries - 1:
                raise
    time.sleep(MENU_REST)
    return shot


def lit(y, text):
    return lambda s: item_lit(s, y, text)


def row_lit(row):
    return lambda s: sound_row_is_lit(s, row)


def sound_opt(game):
    try:
        return game.read_file("sound.opt").decode()
    except FileNotFoundError:
        return None


class PadMenus(unittest.TestCase):
    def test_pad_moves_through_the_menus_and_edits_the_sound_settings(self):
        with PadGame() as game:
            game.connect_pad()
            game.wait_window()
            wait_lit(game, 125, "New Game", "the main menu", timeout=20)
            # The left stick moves the highlight, button 1 chooses; held on,
            # button 1 does not choose again in the menu it opened.
            pad_until(game, lambda: game.tap_axis(LEFT_Y, FULL), lit(145, "Options"),
                      "Options highlighted")
            game.pad_button(FIRE, True)
            wait_lit(game, 130, "Level diffifult", "the options menu")
            time.sleep(1.0)
            shot = game.screen()
            self.assertTrue(item_lit(shot, 130, "Level diffifult"),
                            "button 1 held on chose again in the options menu")
            game.pad_button(FIRE, False)
            # The d-pad moves too; the sound menu: left and right change a
            # switch or the volume, button 1 on SAVE keeps the edits.
            pad_until(game, lambda: game.tap_axis(DPAD_Y, FULL), lit(155, "Sound"),
                      "Sound highlighted")
            pad_until(game, lambda: game.tap_button(FIRE), row_lit(0),
                      "the sound menu")
            for row in (1, 2, 3):
                pad_until(game, lambda: game.tap_axis(DPAD_Y, FULL), row_lit(row),
                          "sound row %d" % row)
            pad_until(game, lambda: game.tap_axis(LEFT_X, FULL),
                      lambda s: harness.read_centred(s, 200, 160, 3, ink=GREEN) == "129",
                      "the volume raised to 129")
            pad_until(game, lambda: game.tap_axis(DPAD_X, -FULL),
                      lambda s: harness.read_centred(s, 200, 160, 3, ink=GREEN) == "128",
                      "the volume lowered to 128")
            pad_until(game, lambda: game.tap_axis(LEFT_X, FULL),
                      lambda s: harness.read_centred(s, 200, 160, 3, ink=GREEN) == "129",
                      "the volume raised to 129")
            pad_until(game, lambda: game.tap_axis(LEFT_Y, -FULL), row_lit(2),
                      "sound row 2")
            pad_until(game, lambda: game.tap_axis(DPAD_X, FULL),
                      lambda s: harness.read_text(s, 231, 145, 1, ink=GREEN) == "*",
                      "the SFX marker beside OFF")
            for row in (3, 4):
                pad_until(game, lambda: game.tap_axis(LEFT_Y, FULL), row_lit(row),
                          "sound row %d" % row)
            pad_until(game, lambda: game.tap_button(FIRE), lit(130, "Level diffifult"),
                      "back in the options menu")
            self.assertEqual(sound_opt(game), "0 0 1 129")
            # Back to the main menu, and Exit, all on the pad.
            pad_until(game, lambda: game.tap_axis(LEFT_Y, -FULL), lit(180, "Back"),
                      "Back highlighted")
            pad_until(game, lambda: game.tap_button(FIRE), lit(125, "New Game"),
                      "the main menu again")
            pad_until(game, lambda: game.tap_axis(DPAD_Y, -FULL), lit(185, "Exit"),
                      "Exit highlighted")
            game.tap_button(FIRE)
            self.assertEqual(game.wait_exit(10), 0)


if __name__ == "__main__":
    unittest.main()
