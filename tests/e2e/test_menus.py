"""The real game's menus: sound.opt, difficulty, the table screen, Exit."""

import os
import time
import unittest

import harness

GREEN = (0, 255, 0)
TABLE_BLUE = (0, 160, 255)


# The harness's game, whose screen() is the game's own picture.
Game = harness.Game

# A handled menu key is followed by a 100 ms rest in which no key is seen;
# the highlight changes before it, so a key tapped right after would be lost.
MENU_REST = 0.15


def item_lit(screen, y, text, x=160):
    """Whether the menu label `text`, centred on x at y, is highlighted."""
    return harness.read_centred(screen, x, y, len(text), ink=GREEN) == text


def wait_lit(game, y, text, what=None, timeout=10):
    return game.wait_screen(lambda s: item_lit(s, y, text), timeout,
                            what or "%r highlighted" % text)


def tap_until(game, key, predicate, what, tries=3, wait=3):
    """Taps `key` until the screen satisfies `predicate`.  On a loaded
    machine a short tap can come and go before the game looks at the keys;
    a tap that was seen changes the screen well within `wait` seconds."""
    for attempt in range(tries):
        game.tap(key)
        try:
            shot = game.wait_screen(predicate, wait, what)
            break
        except harness.Timeout:
            if attempt == tries - 1:
                raise
    time.sleep(MENU_REST)
    return shot


def walk(game, key, predicate, what, wait=3, tries=8):
    """Taps an arrow key until the screen satisfies `predicate`, one tap per
    change seen: on a busy machine a tap can come and go unseen or stay
    down past the 100 ms rest and move the highlight twice, and the next
    tap makes up for either."""
    for attempt in range(tries):
        before = game.screen()
        if predicate(before):
            time.sleep(MENU_REST)
            return before
        game.tap(key)
        try:
            game.wait_screen(lambda s: s.data != before.data,
                             wait if attempt == tries - 1 else 1.5,
                             "a move after %s" % key)
        except harness.Timeout:
            pass
    return tap_until(game, key, predicate, what, tries=1, wait=wait)


def press(game, key, y, text, wait=3):
    """Taps `key` until `text` at y is the highlighted menu item."""
    if key in ("up", "down"):
        return walk(game, key, lambda s: item_lit(s, y, text),
                    "%r highlighted" % text, wait=wait)
    return tap_until(game, key, lambda s: item_lit(s, y, text),
                     "%r highlighted" % text, wait=wait)


def choose_exit(game, tries=3):
    """Enter on the highlighted "Exit": the game's exit status."""
    for attempt in range(tries):
        game.tap("enter")
        try:
            return game.wait_exit(5)
        except harness.Timeout:
            if attempt == tries - 1:
                raise


def open_main_menu(game):
    game.wait_window()
    wait_lit(game, 125, "New Game", "the main menu", timeout=20)


# The start of each sound-menu label (x, y, text); the markers and the value
# stand further right.
SOUND_ROWS = [(92, 125, "Sound"), (92, 135, "Music"), (92, 145, "SFX"),
              (112, 160, "VOLUME"), (144, 170, "SAVE"), (136, 180, "CANCEL")]


def sound_row_is_lit(screen, row):
    x, y, text = SOUND_ROWS[row]
    return harness.read_text(screen, x, y, len(text), ink=GREEN) == text


def sound_row_lit(game, row):
    """Waits until `row` of the sound menu is highlighted."""
    shot = game.wait_screen(lambda s: sound_row_is_lit(s, row), 10,
                            "sound menu row %d highlighted" % row)
    time.sleep(MENU_REST)
    return shot


def volume_shown(game, volume):
    """The volume the sound menu shows, centred on x 200 in blue, read as
    `volume` is wide: the picture reaches the display line by line as it is
    drawn, so a capture can fall between the highlighted first row and the
    volume below it; this waits a little for `volume` before it reads."""
    def shown(screen):
        return harness.read_centred(screen, 200, 160, len(volume),
                                    ink=(6, 128, 255))
    try:
        return shown(game.wait_screen(lambda s: shown(s) == volume, 5,
                                      "the volume %s" % volume))
    except harness.Timeout:
        return shown(game.screen())


def press_sound(game, key, row):
    """Taps `key` until `row` of the sound menu is highlighted."""
    if key in ("up", "down"):
        return walk(game, key, lambda s: sound_row_is_lit(s, row),
                    "sound menu row %d highlighted" % row)
    return tap_until(game, key, lambda s: sound_row_is_lit(s, row),
                     "sound menu row %d highlighted" % row)


def open_sound_menu(game):
    press(game, "down", 145, "Options")
    press(game, "enter", 130, "Level diffifult")
    press(game, "down", 155, "Sound")
    return press_sound(game, "enter", 0)


DIFFICULTY_ITEMS = ["Easy", "Normal", "Hard", "Back"]


def choose_difficulty(game, item):
    """From the main menu: Options, Level diffifult, the item with index
    `item`, then Back to the main menu.  Each key waits for its effect: a key
    tapped during a menu's 100 ms rest is not seen."""
    press(game, "down", 145, "Options")
    press(game, "enter", 130, "Level diffifult")
    press(game, "enter", 125, "Easy")
    for i in range(1, item + 1):
        press(game, "down", 125 + 20 * i, DIFFICULTY_ITEMS[i])
    press(game, "enter", 130, "Level diffifult")
    press(game, "up", 180, "Back")
    press(game, "enter", 125, "New Game")


def hud_lives(screen):
    """The lives the level HUD shows, or None outside a level."""
    return harness.read_hud(screen)["lives"]


def play_and_escape(game):
    """New Game: gives the lives the HUD shows, then gives up the game."""
    shot = tap_until(game, "enter", lambda s: hud_lives(s) is not None,
                     "the level HUD", wait=10)
    lives = hud_lives(shot)
    game.key_down("esc")
    wait_lit(game, 125, "New Game", "the main menu after the game", timeout=30)
    game.key_up("esc")
    return lives


class SoundMenuTest(unittest.TestCase):
    def test_save_writes_the_settings_shown(self):
        def empty_sound_opt(run_dir):
            open(os.path.join(run_dir, "sound.opt"), "w").close()

        cases = [("no sound.opt", None, "128", b"0 0 0 128"),
                 ("an empty sound.opt", empty_sound_opt, "0", b"0 0 0 0")]
        for what, prepare, shown, written in cases:
            with self.subTest(what), Game(prepare=prepare) as game:
                open_main_menu(game)
                open_sound_menu(game)
                if prepare is None:  # start-up creates no sound.opt
                    self.assertFalse(os.path.exists(game.path("sound.opt")))
                self.assertEqual(volume_shown(game, shown), shown)
                for row in range(1, 5):
                    press_sound(game, "down", row)
                press(game, "enter", 130, "Level diffifult")
                self.assertEqual(game.read_file("sound.opt"), written)
                # Back, then Exit ends the game with status 0.
                press(game, "up", 180, "Back")
                press(game, "enter", 125, "New Game")
                press(game, "up", 185, "Exit")
                self.assertEqual(choose_exit(game), 0)
                self.assertFalse(game.messages())


class DifficultyTest(unittest.TestCase):
    def test_hard_gives_one_life_and_back_plays_like_normal(self):
        with Game() as game:
            open_main_menu(game)
            choose_difficulty(game, 2)
            self.assertEqual(play_and_escape(game), 1)
            choose_difficulty(game, 3)
            self.assertEqual(play_and_escape(game), 3)


class HighScoreScreenTest(unittest.TestCase):
    def test_table_shows_the_file_and_any_key_returns(self):
        def scores(run_dir):
            with open(os.path.join(run_dir, "score.hgs"), "w") as f:
                f.write("900 Ada\n700 Bob\n500 Cy\n300 Dee\n100 Eve\n")

        with Game(prepare=scores) as game:
            open_main_menu(game)
            press(game, "down", 145, "Options")
            press(game, "down", 165, "High Score")
            rows = ["Ada - 900 ", "Bob - 700 ", "Cy - 500 ", "Dee - 300 ",
                    "Eve - 100 "]
            tap_until(game, "enter", lambda s: all(
                harness.shows_text(s, row, 320, 20 + 75 * i, TABLE_BLUE,
                                   index=0) for i, row in enumerate(rows)),
                "the five rows of the table")
            press(game, "space", 125, "New Game")


if __name__ == "__main__":
    unittest.main()
