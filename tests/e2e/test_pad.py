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


def press_anew(game, button, predicate, what, tries=3):
    """Lets go of `button` and presses it again until the screen shows
    `predicate`: a let-go and a press that reach the game between two of its
    polls read as the button held on, which is no new press."""
    for attempt in range(tries):
        game.pad_button(button, False)
        time.sleep(0.3)
        game.pad_button(button, True)
        try:
            return game.wait_screen(predicate, 4, what)
        except harness.Timeout:
            if attempt == tries - 1:
                raise


MAIN = [(125, "New Game"), (145, "Options"), (165, "High Score"), (185, "Exit")]
OPTIONS = [(130, "Level diffifult"), (155, "Sound"), (180, "Back")]


def menu_item(items):
    """Which of a list menu's items is highlighted, or None."""
    def current(screen):
        for i, (y, text) in enumerate(items):
            if item_lit(screen, y, text):
                return i
        return None
    return current


def sound_row(screen):
    for row in range(6):
        if sound_row_is_lit(screen, row):
            return row
    return None


def steer_to(game, current, target, axis, pushes=12):
    """Pushes `axis` briefly, up or down, until `current(screen)` gives
    `target`: it looks where the highlight stands after each push, so that a
    push the game saw twice (a late let-go on a loaded machine) is made good."""
    for _ in range(pushes):
        shot = game.screen()
        at = current(shot)
        if at == target:
            time.sleep(MENU_REST)
            return shot
        if at is not None:
            game.tap_axis(axis, FULL if at < target else -FULL)
        time.sleep(0.2)
    raise AssertionError("the highlight never reached item %d" % target)


def volume_shown(screen):
    text = harness.read_centred(screen, 200, 160, 3, ink=GREEN)
    return int(text) if text.isdigit() else None


def change_volume(game, axis, value, before):
    """Pushes `axis` until the volume moves away from `before` in the push's
    direction; gives the value shown."""
    def moved(screen):
        shown = volume_shown(screen)
        return shown is not None and (shown - before) * value > 0
    shot = pad_until(game, lambda: game.tap_axis(axis, value), moved,
                     "the volume changed from %d" % before)
    return volume_shown(shot)


def lit(y, text):
    return lambda s: item_lit(s, y, text)


def row_lit(row):
    return lambda s: sound_row_is_lit(s, row)


def colourful(p):
    """Sprite colours; the stars and the black playfield are all grey."""
    return max(p) - min(p) > 40


def fiery(p):
    return p[0] > 150 and p[0] > p[2] + 60


def ship_corner(screen):
    """The ship's top-left corner: the leftmost and topmost coloured pixels
    of the playfield (its shots fly to its right, below its top)."""
    xs, ys = [], []
    for y in range(50, 400):
        for x in range(0, 640, 1):
            if colourful(screen.pixel(x, y)):
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys)) if xs else None


def shots_ahead(screen, corner):
    """How many pixels of shots fly in the ship's shot row ahead of it."""
    x, y = corner
    return screen.count(x + 60, y + 15, 640, y + 35, colourful)


def paused(screen):
    """Whether the pause picture covers (120, 125)-(520, 275)."""
    return screen.count(130, 135, 510, 265, colourful) > 10000


def empty_level(run_dir):
    """One level with nothing in it for a long while, and a table whose last
    row a score of 0 reaches."""
    level = os.path.join(run_dir, "level")
    for name in os.listdir(level):
        os.remove(os.path.join(level, name))
    with open(os.path.join(level, "level01.lvl"), "w") as f:
        f.write("100000 -1 0 0\n")
    with open(os.path.join(run_dir, "score.hgs"), "w") as f:
        f.write("50 Ada\n40 Bob\n30 Cy\n20 Dee\n0 Eve\n")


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
            steer_to(game, menu_item(MAIN), 1, LEFT_Y)
            game.pad_button(FIRE, True)
            wait_lit(game, 130, "Level diffifult", "the options menu")
            time.sleep(1.0)
            shot = game.screen()
            self.assertTrue(item_lit(shot, 130, "Level diffifult"),
                            "button 1 held on chose again in the options menu")
            game.pad_button(FIRE, False)
            # The d-pad moves too; the sound menu: left and right change a
            # switch or the volume, button 1 on SAVE keeps the edits.
            steer_to(game, menu_item(OPTIONS), 1, DPAD_Y)
            pad_until(game, lambda: game.tap_button(FIRE), row_lit(0),
                      "the sound menu")
            steer_to(game, sound_row, 3, DPAD_Y)
            raised = change_volume(game, LEFT_X, FULL, 128)
            lowered = change_volume(game, DPAD_X, -FULL, raised)
            steer_to(game, sound_row, 2, LEFT_Y)
            pad_until(game, lambda: game.tap_axis(DPAD_X, FULL),
                      lambda s: harness.read_text(s, 231, 145, 1, ink=GREEN) == "*",
                      "the SFX marker beside OFF")
            steer_to(game, sound_row, 4, LEFT_Y)
            pad_until(game, lambda: game.tap_button(FIRE), lit(130, "Level diffifult"),
                      "back in the options menu")
            self.assertEqual(sound_opt(game), "0 0 1 %d" % lowered)
            # Back to the main menu, and Exit, all on the pad.
            steer_to(game, menu_item(OPTIONS), 2, LEFT_Y)
            pad_until(game, lambda: game.tap_button(FIRE), lit(125, "New Game"),
                      "the main menu again")
            steer_to(game, menu_item(MAIN), 3, DPAD_Y)
            game.tap_button(FIRE)
            self.assertEqual(game.wait_exit(10), 0)


class PadLevel(unittest.TestCase):
    def still_at(self, game, what):
        """The ship's corner, once two looks a third of a second apart agree:
        a let-go reaches the game a little later on a loaded machine, a
        held input never."""
        first = ship_corner(game.screen())
        for _ in range(8):
            time.sleep(0.3)
            second = ship_corner(game.screen())
            if second == first:
                return second
            first = second
        self.fail("the ship drifts " + what)

    def test_pad_steers_fires_launches_and_pauses_beside_the_keyboard(self):
        with PadGame(prepare=empty_level, keep_scores=True) as game:
            game.connect_pad()
            game.wait_window()
            wait_lit(game, 125, "New Game", "the main menu", timeout=20)
            pad_until(game, lambda: game.tap_button(FIRE),
                      lambda s: harness.read_hud(s)["lives"] == 3, "the level",
                      wait=10)
            start = self.still_at(game, "at the start")
            # A stick resting a little off its centre does not steer.
            game.pad_axis(LEFT_X, 9000)
            game.pad_axis(LEFT_Y, -9000)
            time.sleep(0.6)
            self.assertEqual(self.still_at(game, "inside the dead zone"), start)
            # The left stick and the d-pad steer as the arrow keys do.
            game.pad_axis(LEFT_X, FULL)
            game.pad_axis(LEFT_Y, 0)
            time.sleep(0.5)
            game.pad_axis(LEFT_X, 0)
            right = self.still_at(game, "after the stick is let go")
            self.assertGreater(right[0], start[0] + 40)
            self.assertEqual(right[1], start[1])
            game.pad_axis(DPAD_Y, FULL)
            time.sleep(0.4)
            game.pad_axis(DPAD_Y, 0)
            down = self.still_at(game, "after the d-pad is let go")
            self.assertGreater(down[1], right[1] + 30)
            self.assertEqual(down[0], right[0])
            # Pad and keys together: letting go of either leaves the other
            # steering, and letting go of both stops the ship.
            game.pad_axis(LEFT_X, FULL)
            game.key_down("right")
            time.sleep(0.2)
            game.pad_axis(LEFT_X, 0)
            moving = ship_corner(game.screen())
            time.sleep(0.3)
            self.assertGreater(ship_corner(game.screen())[0], moving[0] + 20,
                               "the Right key steers with the stick let go")
            game.key_up("right")
            here = self.still_at(game, "with the key and the stick let go")
            game.key_down("left")
            game.pad_axis(DPAD_X, -FULL)
            time.sleep(0.2)
            game.key_up("left")
            moving = ship_corner(game.screen())
            time.sleep(0.3)
            self.assertLess(ship_corner(game.screen())[0], moving[0] - 15,
                            "the d-pad steers with the Left key let go")
            game.pad_axis(DPAD_X, 0)
            here = self.still_at(game, "with the d-pad and the key let go")
            # Button 1 held fires a stream.
            self.assertEqual(shots_ahead(game.screen(), here), 0)
            game.pad_button(FIRE, True)
            time.sleep(0.6)
            self.assertGreater(shots_ahead(game.screen(), here), 60)
            game.pad_button(FIRE, False)
            time.sleep(2.5)  # the shots leave the playfield
            # Button 2 held launches the special weapon, stops and detonates
            # it on its timers: 52 frames, about a second; left alone it
            # takes 250, five seconds at least.
            game.pad_button(SPECIAL, True)
            game.wait_screen(lambda s: s.count(0, 50, 640, 400, fiery) > 800, 4.5,
                             "the special weapon's blast")
            game.pad_button(SPECIAL, False)
            game.wait_screen(lambda s: s.count(0, 50, 640, 400, fiery) < 100, 5,
                             "the blast's end")
            # Start pauses; held on, it neither resumes nor pauses again; a
            # new press resumes, and Start held after it does not pause.
            game.pad_button(START, True)
            game.wait_screen(paused, 5, "the pause")
            time.sleep(1.0)
            self.assertTrue(paused(game.screen()), "Start held resumed the game")
            game.pad_button(START, False)
            time.sleep(0.5)
            self.assertTrue(paused(game.screen()), "letting go of Start resumed")
            press_anew(game, START, lambda s: not paused(s), "the game resumed")
            time.sleep(1.0)
            self.assertFalse(paused(game.screen()), "Start held paused again")
            game.pad_button(START, False)
            # Escape with button 1 held: the name entry after the loss stays
            # open until a new press of button 1, which ends it as Enter.
            game.pad_button(FIRE, True)
            game.key_down("esc")
            game.wait_screen(lambda s: harness.shows_text(
                s, "Votre score est de", 320, 10, GREEN, index=0), 10,
                "the name entry")
            game.key_up("esc")
            game.type_text("Pad")
            time.sleep(1.0)
            self.assertTrue(harness.shows_text(
                game.screen(), "Pad ", 320, 250, (0, 118, 255), index=0),
                "the name entry ended with button 1 held from the level")
            press_anew(game, FIRE, lit(125, "New Game"),
                       "the main menu after the entry")
            # Held on into the main menu, it does not start a new game.
            time.sleep(1.0)
            self.assertTrue(item_lit(game.screen(), 125, "New Game"),
                            "button 1 held on started a new game")
            game.pad_button(FIRE, False)
            self.assertEqual(game.read_file("score.hgs"),
                             b"50 Ada\n40 Bob\n30 Cy\n20 Dee\n0 Pad\n")
            steer_to(game, menu_item(MAIN), 3, LEFT_Y)
            game.tap_button(FIRE)
            self.assertEqual(game.wait_exit(10), 0)


if __name__ == "__main__":
    unittest.main()
