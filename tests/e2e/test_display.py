"""The window on today's displays: its size at each desktop size, its class
and manager, the enlarged picture, and the full-screen switch keys."""

import os
import subprocess
import time
import unittest

import harness
from test_menus import (Game, hud_lives, item_lit, open_main_menu, press,
                        tap_until, wait_lit)

LIGHT_BLUE = (0, 160, 255)
INTRO_BLUE = (68, 130, 255)

# Desktop size -> the window the game opens: the largest whole factor of
# 640x400 that fits (with openbox, the work area less its 21-pixel frame).
SIZES = [((1024, 768), (640, 400)), ((1920, 1080), (1280, 800)),
         ((3840, 2160), (3200, 2000))]


def shot_path(name):
    folder = os.environ.get("IONTIDE_E2E_SHOTS")
    return os.path.join(folder, name) if folder else None


def save(screen, name):
    path = shot_path(name)
    if path:
        screen.save_png(path)


def xprop(game, window, *names):
    return game._x("xprop", "-id", window, *names,
                   check=False).stdout.decode(errors="replace")


def window_size(game):
    window = game.picture_window()
    return window and (window[3], window[4])


def switch(game, keys, size):
    """Presses a switch key (F11 or alt+Return) until the picture window
    has the given size."""
    def done():
        return window_size(game) == size
    for attempt in range(3):
        game._x("xdotool", "key", keys)
        try:
            harness.wait_until(done, 5, "a %dx%d window after %s" % (size + (keys,)))
            return
        except harness.Timeout:
            if attempt == 2:
                raise


def picture(game):
    """The enlarged picture as it stands on the display, and its factor."""
    x, y, k = game.picture_area()
    return game.capture().crop(x, y, 640 * k, 400 * k), k


class WindowSizeTest(unittest.TestCase):
    def test_window_size_class_manager_and_pixel_blocks(self):
        for (desk, window) in SIZES:
            for managed in (False, True):
                with self.subTest(desktop=desk, window_manager=managed), \
                        Game(size=desk, window_manager=managed) as game:
                    self.check_window(game, desk, window, managed)

    def check_window(self, game, desk, window, managed):
        open_main_menu(game)
        self.assertEqual(window_size(game), window)
        props = xprop(game, game.window, "WM_CLASS", "WM_NAME",
                      "_NET_FRAME_EXTENTS")
        self.assertIn('WM_CLASS(STRING) = "iontide", "IonTide"', props)
        self.assertIn('WM_NAME(STRING) = "Ion Tide"', props)
        info = game._x("xwininfo", "-id", game.window).stdout.decode()
        self.assertIn("IsViewable", info)
        # A managed window gets the frame's extents from the manager.
        self.assertEqual("_NET_FRAME_EXTENTS(CARDINAL)" in props, managed)

        # The menus' 320x200 at twice the game's factor: every block of
        # 2k x 2k pixels is one logical pixel of what screen() reads.
        name = "display-%dx%d-%s" % (desk + ("wm" if managed else "nowm",))
        whole, k = picture(game)
        self.assertEqual(k * 640, window[0])
        self.assertTrue(whole.blocks_uniform(2 * k))
        menu = game.screen()
        self.assertEqual((menu.width, menu.height), (320, 200))
        self.assertEqual(whole.reduce(2 * k).data, menu.data)
        save(game.capture(), name + "-menu.png")

        tap_until(game, "enter", lambda s: hud_lives(s) == 3, "the level",
                  wait=10)
        self.assertEqual(window_size(game), window)
        level = game.wait_screen(lambda s: s.width == 640, 5, "the level")
        # Paused, the picture holds still between the lines of a capture.
        game.tap("p")
        time.sleep(0.5)
        whole, k = picture(game)
        self.assertTrue(whole.blocks_uniform(k))
        if k > 1:
            self.assertFalse(whole.blocks_uniform(2 * k))
        self.assertEqual(level.width, 640)
        save(game.capture(), name + "-level.png")


class SwitchKeysTest(unittest.TestCase):
    def test_f11_and_alt_enter_in_menus_table_level_and_pause(self):
        for managed in (False, True):
            with self.subTest(window_manager=managed), \
                    Game(size=(1920, 1080), window_manager=managed) as game:
                self.check_switches(game, managed)

    def check_switches(self, game, managed):
        window, full = (1280, 800), (1920, 1080)
        open_main_menu(game)
        switch(game, "F11", full)
        wait_lit(game, 125, "New Game", "the main menu in full screen")
        save(game.capture(), "display-1920x1080-%s-full-menu.png"
             % ("wm" if managed else "nowm"))
        # Alt+Enter switches back and chooses nothing.
        switch(game, "alt+Return", window)
        time.sleep(0.3)
        self.assertTrue(item_lit(game.screen(), 125, "New Game"))
        press(game, "down", 145, "Options")
        press(game, "down", 165, "High Score")
        # The table waits for any key; F11 is none.
        tap_until(game, "enter", lambda s: harness.shows_text(
            s, "Nova - 5000 ", 320, 20, LIGHT_BLUE, index=0), "the table")
        switch(game, "F11", full)
        switch(game, "F11", window)
        time.sleep(0.3)
        self.assertTrue(harness.shows_text(
            game.screen(), "Nova - 5000 ", 320, 20, LIGHT_BLUE, index=0))
        game.tap("space")
        wait_lit(game, 125, "New Game", "the main menu after the table")

        tap_until(game, "enter", lambda s: hud_lives(s) == 3, "the level",
                  wait=10)
        switch(game, "alt+Return", full)
        game.wait_screen(lambda s: s.width == 640 and hud_lives(s) == 3, 5,
                         "the level in full screen")
        save(game.capture(), "display-1920x1080-%s-full-level.png"
             % ("wm" if managed else "nowm"))
        # The pause waits for a key that reaches the buffer: the switch
        # keys do not, and the paused picture stays as it was.
        game.tap("p")
        game.wait_screen(lambda s: s.width == 640 and s.count(
            120, 125, 520, 275, lambda p: p != (0, 0, 0)) > 20000, 5,
            "the pause picture")
        time.sleep(0.3)
        paused = game.screen()
        switch(game, "F11", window)
        switch(game, "alt+Return", full)
        switch(game, "F11", window)
        time.sleep(0.3)
        self.assertEqual(game.screen().data, paused.data)
        game.tap("space")
        game.wait_screen(lambda s: s.data != paused.data, 5, "play resumed")


class ExposeTest(unittest.TestCase):
    def cover_and_uncover(self, game):
        """A window over the game's, then gone: the game draws nothing new,
        the X server asks it to repaint."""
        cover = game._x("convert", "-size", "400x300", "xc:red", "png:-").stdout
        path = os.path.join(game.tmp, "cover.png")
        with open(path, "wb") as f:
            f.write(cover)
        before = game.screen()
        viewer = subprocess.Popen(["display", "-geometry", "+100+100", path],
                                  env=game.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            harness.wait_until(lambda: game.capture().pixel(300, 200) ==
                               (255, 0, 0), 10, "the covering window")
        finally:
            viewer.kill()
            viewer.wait(10)
        game.wait_screen(lambda s: s.data == before.data, 5,
                         "the picture drawn again")

    def test_waiting_screens_are_drawn_again_when_uncovered(self):
        with Game(size=(1024, 768)) as game:
            open_main_menu(game)
            self.cover_and_uncover(game)
            press(game, "down", 145, "Options")
            press(game, "down", 165, "High Score")
            tap_until(game, "enter", lambda s: harness.shows_text(
                s, "Nova - 5000 ", 320, 20, LIGHT_BLUE, index=0), "the table")
            self.cover_and_uncover(game)


def choose_hard(game):
    press(game, "down", 145, "Options")
    tap_until(game, "enter", lambda s: item_lit(s, 130, "Level diffifult"),
              "the options menu")
    tap_until(game, "enter", lambda s: item_lit(s, 125, "Easy"),
              "the difficulty menu")
    press(game, "down", 165, "Hard")
    tap_until(game, "enter", lambda s: item_lit(s, 130, "Level diffifult"),
              "the options menu again")
    press(game, "up", 180, "Back")
    tap_until(game, "enter", lambda s: item_lit(s, 125, "New Game"),
              "the main menu")


class SwitchDuringPlayTest(unittest.TestCase):
    def final_score(self, switches):
        """Hard (one life), fire held from the start and nothing else: the
        level plays the same frames whatever the display does.  The score is
        read where the first level ends: "L O S E R", or the next level's
        intro, written over the level's last frame and its panel."""
        with Game(size=(1920, 1080), window_manager=True) as game:
            open_main_menu(game)
            choose_hard(game)
            game.key_down("space")
            tap_until(game, "enter", lambda s: hud_lives(s) == 1, "the level",
                      wait=10)
            mark, start = game.sound_mark(), time.monotonic()
            for keys, size in switches:
                time.sleep(1.5)
                switch(game, keys, size)
            heard = game.sound_frames()[mark:]
            seconds = time.monotonic() - start
            shot = game.wait_screen(lambda s: harness.shows_text(
                s, "L O S E R", 320, 200, LIGHT_BLUE) or (harness.shows_text(
                    s, "Level", 320, 170, INTRO_BLUE) and harness.shows_text(
                        s, "02", 320, 290, INTRO_BLUE)), 90,
                "L O S E R or the intro of level 02")
            game.key_up("space")
            # The music plays on through the switches: the sound output
            # kept its pace and it is not silent.
            if switches:
                music = [((l & 0xffff) - 32768, (r & 0xffff) - 32768)
                         for l, r in heard]
                self.assertGreater(len(music), 0.8 * 44100 * seconds)
                self.assertGreater(harness.peak(music), 1000)
            return harness.read_hud(shot)["score"]

    def test_a_level_through_four_switches_scores_the_same(self):
        plain = self.final_score([])
        switched = self.final_score([("F11", (1920, 1080)),
                                     ("alt+Return", (1280, 800)),
                                     ("alt+Return", (1920, 1080)),
                                     ("F11", (1280, 800))])
        self.assertGreater(plain, 0)
        self.assertEqual(switched, plain)


if __name__ == "__main__":
    unittest.main()
