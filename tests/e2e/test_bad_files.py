"""Damaged, missing and unreadable files on the real game: every case ends
in the behaviour the game promises (a message naming the file and status 1,
play without music, or defaults), never a crash or hang, and never a lost or
half-written score.hgs or sound.opt.  The cases run in parallel, each with a
display and a game of its own."""

import concurrent.futures
import os
import random
import shutil
import signal
import time
import traceback
import unittest

import harness
from test_menus import (Game, SOUND_ROWS, hud_lives, item_lit, open_main_menu,
                        volume_shown, wait_lit)

BLUE = (68, 130, 255)
RED = (255, 0, 0)
TABLE_BLUE = (0, 160, 255)
NOBODY = 65534
DEFAULT_ROWS = ["Nova - 5000 ", "Comet - 4000 ", "Pulsar - 3000 ",
                "Quasar - 2000 ", "Meteor - 1000 "]


class BadFilesGame(Game):
    """The game run as an unprivileged user when the tests run as root, so
    that file modes and read-only folders bind it as they bind a player."""

    def __init__(self, prepare=None):
        super().__init__()
        # The player owns the files the case puts in place too.
        if prepare:
            prepare(self.run_dir)
        self.unprivileged = os.geteuid() == 0
        if self.unprivileged:
            for root, dirs, files in os.walk(self.tmp):
                for name in dirs + files:
                    os.lchown(os.path.join(root, name), NOBODY, NOBODY)
            os.chown(self.tmp, NOBODY, NOBODY)

    def __enter__(self):
        game = self._start()
        # These games give way to the other tests' games on a small machine:
        # a level spins between its frames.
        for proc in (self.proc, self.display.proc):
            os.setpriority(os.PRIO_PROCESS, proc.pid, 10)
        return game

    def _start(self):
        if not self.unprivileged:
            return super().__enter__()

        def drop():
            os.setgid(NOBODY)
            os.setgroups([])
            os.setuid(NOBODY)
        try:
            self.display = harness.Display()
            self.env = {
                "PATH": self.bin + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
                "HOME": self.home, "DISPLAY": self.display.name, "LANG": "C"}
            self.log = open(os.path.join(self.tmp, "game.log"), "wb")
            self.proc = harness.subprocess.Popen(
                ["./iontide"], cwd=self.run_dir, env=self.env, stdout=self.log,
                stderr=harness.subprocess.STDOUT,
                stdin=harness.subprocess.DEVNULL, start_new_session=True,
                preexec_fn=drop)
        except BaseException:
            self.close()
            raise
        return self

    def close(self):
        # A folder made read-only would keep its files from being removed.
        if os.path.isdir(self.run_dir):
            os.chmod(self.run_dir, 0o755)
        super().close()


# -- damage ------------------------------------------------------------------

def garbage(size, seed):
    """Random bytes that start like no file format the game knows."""
    rng = random.Random(seed)
    return b"\x89junk" + bytes(rng.randrange(256) for _ in range(max(size, 64)))


def damage(name, how):
    def prepare(run_dir):
        path = os.path.join(run_dir, name)
        if how == "missing":
            os.remove(path)
        elif how == "truncated":
            with open(path, "rb") as f:
                data = f.read()
            with open(path, "wb") as f:
                f.write(data[:len(data) // 2])
        elif how == "garbage":
            size = os.path.getsize(path)
            with open(path, "wb") as f:
                f.write(garbage(size, name))
    return prepare


def corrupt_first_module(run_dir):
    """sound.dat with its first 'JGM ' object claiming 200 channels, every
    size of the datafile still right."""
    path = os.path.join(run_dir, "sound", "sound.dat")
    data = bytearray(open(path, "rb").read())
    assert data[:8] == b"slh.ALL.", "sound.dat is packed"
    pos = 12
    while True:
        kind = bytes(data[pos:pos + 4])
        if kind == b"prop":
            size = int.from_bytes(data[pos + 8:pos + 12], "big")
            pos += 12 + size
            continue
        size = int.from_bytes(data[pos + 8:pos + 12], "big")
        if kind == b"JGM ":
            data[pos + 12 + 52] = 200  # the channel count, low byte
            data[pos + 12 + 53] = 0
            break
        pos += 12 + size
    open(path, "wb").write(bytes(data))


def write(name, content, mode=None):
    def prepare(run_dir):
        path = os.path.join(run_dir, name)
        with open(path, "wb") as f:
            f.write(content)
        if mode is not None:
            os.chmod(path, mode)
    return prepare


def directory(name):
    return lambda run_dir: os.mkdir(os.path.join(run_dir, name))


def lzss_unpack(data):
    """Allegro's LZSS: a 4096-byte ring written from 4078, flag bits low
    first, a set bit for a literal, else a 12-bit position and 3..18 bytes."""
    ring, r, out, i, flags = bytearray(4096), 4078, bytearray(), 0, 0
    while True:
        flags >>= 1
        if not flags & 256:
            if i >= len(data):
                return bytes(out)
            flags, i = data[i] | 0xFF00, i + 1
        if flags & 1:
            if i >= len(data):
                return bytes(out)
            out.append(data[i])
            ring[r], r, i = data[i], (r + 1) & 4095, i + 1
            continue
        if i + 1 >= len(data):
            return bytes(out)
        at = data[i] | ((data[i + 1] & 0xF0) << 4)
        for k in range((data[i + 1] & 0x0F) + 3):
            c = ring[(at + k) & 4095]
            out.append(c)
            ring[r], r = c, (r + 1) & 4095
        i += 2


def bad_rle_datafile(name):
    """`name` with one more object: a 15-bit RLE sprite two rows high, each
    row one solid run as wide as the sprite. The run's count is the 15-bit
    end of line, which Allegro's drawing code takes for the row's end and
    then reads past the sprite's data."""
    def prepare(run_dir):
        path = os.path.join(run_dir, name)
        data = open(path, "rb").read()
        body = lzss_unpack(data[4:]) if data[:4] == b"slh!" else data[4:]
        assert body[:4] == b"ALL.", "%s is no datafile" % name
        width, rows = 0x7C1F, 2  # MASK_COLOR_15
        rle = (width.to_bytes(2, "little") + b"\x34\x12" * width
               + (0xF81F).to_bytes(2, "little")) * rows
        chunk = (b"\x00\x0f" + width.to_bytes(2, "big")
                 + rows.to_bytes(2, "big") + len(rle).to_bytes(4, "big") + rle)
        count = int.from_bytes(body[4:8], "big") + 1
        write(name, b"slh.ALL." + count.to_bytes(4, "big") + body[8:]
              + b"RLE " + len(chunk).to_bytes(4, "big") * 2 + chunk)(run_dir)
    return prepare


def fifo(name):
    def prepare(run_dir):
        path = os.path.join(run_dir, name)
        os.remove(path)
        os.mkfifo(path)
    return prepare


def symlink(name, target, content=None):
    """`name` made a link to `target` (both in the run folder), which holds
    `content` when given."""
    def prepare(run_dir):
        if content is not None:
            write(target, content)(run_dir)
        os.symlink(target, os.path.join(run_dir, name))
    return prepare


def read_only_folder(name, content):
    def prepare(run_dir):
        write(name, content)(run_dir)
        os.chmod(run_dir, 0o555)
    return prepare


def out_of_memory(name):
    """`name` packed to unpack to the 16 MB a datafile may hold, and the game
    run under a 44 MB address-space limit (it needs about 32): memory runs
    out while the file loads."""
    def prepare(run_dir):
        write(name, b"slh!" + (b"\0" + b"\0\x0f" * 8) * (16 * 1024 * 1024 // 144))(run_dir)
        game = os.path.join(run_dir, "iontide")
        os.rename(game, game + ".bin")
        with open(game, "w") as f:
            f.write("#!/bin/sh\nulimit -v 45056\nexec ./iontide.bin\n")
        os.chmod(game, 0o755)
    return prepare


def stops_out_of_memory(game, name):
    assert_stopped(game, name)
    assert "cannot load %s: out of memory" % name in game.messages(), (
        game.messages())


def slow_display(run_dir):
    """The game run with a slow X server preloaded (tests/e2e/slow_x.c):
    Allegro's display lock is then held most of the time."""
    shim = os.environ.get("IONTIDE_SLOW_X", "")
    if not os.path.isfile(shim):
        raise unittest.SkipTest("IONTIDE_SLOW_X is not built")
    shutil.copy(shim, os.path.join(run_dir, "slow_x.so"))
    game = os.path.join(run_dir, "iontide")
    os.rename(game, game + ".bin")
    with open(game, "w") as f:
        f.write("#!/bin/sh\nLD_PRELOAD=./slow_x.so exec ./iontide.bin\n")
    os.chmod(game, 0o755)


def stopped_by_sigterm(where):
    """SIGTERM at the title menu, in a level or at the menu after a game
    ends the game by the signal (status 143) or cleanly, never with an
    abort, and leaves the player's files as they were."""
    def run(game, _):
        open_main_menu(game)
        if where != "title":
            tap_until(game, "enter", lambda s: hud_lives(s) == 3, "the level")
        if where == "after":
            game.key_down("esc")
            wait_lit(game, 125, "New Game", "the main menu after the game",
                     timeout=30)
            game.key_up("esc")
        before = [snapshot(game, n) for n in ("score.hgs", "sound.opt")]
        time.sleep(0.5)
        os.kill(game.proc.pid, signal.SIGTERM)
        status = game.wait_exit(20)
        assert status in (-signal.SIGTERM, 0), "exit status %r" % status
        assert [snapshot(game, n) for n in ("score.hgs", "sound.opt")] == before
        assert not temporary_files(game), temporary_files(game)
    return run


def script_swapped_for_a_pipe(run_dir):
    """The game run under strace, each look at level/level01.lvl by name
    (stat and the like) held for three seconds; the test swaps a pipe in
    for the script meanwhile (tests/e2e: what a hostile user can do between
    a check by name and the open)."""
    if not shutil.which("strace"):
        raise unittest.SkipTest("no strace")
    game = os.path.join(run_dir, "iontide")
    os.rename(game, game + ".bin")
    with open(game, "w") as f:
        f.write("#!/bin/sh\nexec strace -f -qq -o /dev/null -P level/level01.lvl"
                " -e trace=%%stat -e inject=%%stat:delay_exit=3000000"
                " ./iontide.bin\n")
    os.chmod(game, 0o755)


def never_waits_on_the_pipe(game, _):
    """Whatever the game finds when it opens the script, it never waits for
    a writer: the level plays, or (a pipe) the game ends as won."""
    open_main_menu(game)
    # The menu goes as the game loads; the look at the script comes next
    # and is held for three seconds.
    tap_until(game, "enter", lambda s: not item_lit(s, 125, "New Game"),
              "the menu gone")
    time.sleep(1)
    script = game.path(os.path.join("level", "level01.lvl"))
    pipe = script + ".pipe"
    os.mkfifo(pipe)
    os.rename(pipe, script)
    game.wait_screen(lambda s: hud_lives(s) == 3 or harness.shows_text(
        s, "You Win", 320, 200, RED), 20, "the level or You Win")
    assert game.running(), "the game ended"


def level_script(text):
    return write(os.path.join("level", "level01.lvl"), text.encode())


# -- what each case does -------------------------------------------------------

def tap_until(game, key, lit, what):
    """Taps `key` until lit(screen) holds: a tap that lands in a menu's
    100 ms rest is not seen, and several games share the machine."""
    for _ in range(4):
        game.tap(key)
        try:
            return game.wait_screen(lit, 3, what)
        except harness.Timeout:
            pass
    raise harness.Timeout("%s never came" % what)


def press(game, key, y, text):
    return tap_until(game, key, lambda s: item_lit(s, y, text),
                     "%r highlighted" % text)


def sound_row(game, key, row):
    x, y, text = SOUND_ROWS[row]
    return tap_until(game, key, lambda s: harness.read_text(
        s, x, y, len(text), ink=(0, 255, 0)) == text, "%r highlighted" % text)


def to_sound_menu(game):
    press(game, "down", 145, "Options")
    press(game, "enter", 130, "Level diffifult")
    press(game, "down", 155, "Sound")
    return sound_row(game, "enter", 0)


def stops_at_start(game, name):
    assert_stopped(game, name)


def stops_at_new_game(game, name):
    open_main_menu(game)
    game.tap("enter")
    assert_stopped(game, name)


def stops_at_second_new_game(game, name):
    """A game played and given up first: the music player is running when
    the second New Game finds `name` gone."""
    open_main_menu(game)
    game.tap("enter")
    game.wait_screen(lambda s: hud_lives(s) == 3, 20, "the first game")
    game.key_down("esc")
    wait_lit(game, 125, "New Game", "the main menu after the game", timeout=30)
    game.key_up("esc")
    os.remove(game.path(name))
    game.tap("enter")
    assert_stopped(game, name)


def plays_without_effect(game, _):
    """An effect sample that cannot be had: the game plays on silently."""
    open_main_menu(game)
    game.tap("enter")
    game.wait_screen(lambda s: hud_lives(s) == 3, 20, "the level")
    time.sleep(1)
    assert game.running(), "the game ended"
    back_to_menu_and_exit(game)


def assert_stopped(game, name):
    status = game.wait_exit(20)
    assert status == 1, "exit status %r, not 1" % status
    assert "cannot load %s" % name in game.messages(), (
        "message %r does not name %s" % (game.messages(), name))


def back_to_menu_and_exit(game):
    """Escape out of a level, then Exit: the game is alive and ends with 0."""
    game.key_down("esc")
    wait_lit(game, 125, "New Game", "the main menu after the game", timeout=30)
    game.key_up("esc")
    exits(game)


def exits(game):
    press(game, "up", 185, "Exit")
    game.tap("enter")
    status = game.wait_exit(20)
    assert status == 0, "exit status %r" % status
    assert not game.messages(), "a message: %r" % game.messages()


def plays(music):
    def run(game, _):
        open_main_menu(game)
        mark = game.sound_mark()
        game.tap("enter")
        # The intro of level 1 shows for 1.5 s with the first track playing.
        game.wait_screen(lambda s: hud_lives(s) == 3, 20, "the level")
        # The file sink holds Allegro's unsigned samples.
        loudest = harness.peak([((l & 0xffff) - 32768, (r & 0xffff) - 32768)
                                for l, r in game.sound_frames()[mark:]])
        if music:
            assert loudest > 50, "no music (peak %d)" % loudest
        else:
            assert loudest == 0, "sound without music (peak %d)" % loudest
        back_to_menu_and_exit(game)
    return run


def shows_table(rows):
    def run(game, name):
        before = snapshot(game, name)
        open_main_menu(game)
        press(game, "down", 145, "Options")
        press(game, "down", 165, "High Score")
        game.tap("enter")
        game.wait_screen(lambda s: all(
            harness.shows_text(s, row, 320, 20 + 75 * i, TABLE_BLUE, index=0)
            for i, row in enumerate(rows)), 10, "the five rows of the table")
        game.tap("space")
        wait_lit(game, 125, "New Game", "the main menu again")
        exits(game)
        assert snapshot(game, name) == before, "%s changed" % name
    return run


def enter_zero_as_ace(game):
    """New Game, given up at once: a score of 0 that equals the fifth row's
    qualifies, and is entered as "Ace"."""
    open_main_menu(game)
    game.tap("enter")
    game.wait_screen(lambda s: hud_lives(s) == 3, 20, "the level")
    game.key_down("esc")
    game.wait_screen(lambda s: harness.shows_text(
        s, "L O S E R", 320, 200, TABLE_BLUE), 10, "L O S E R")
    game.key_up("esc")
    game.wait_screen(lambda s: harness.shows_text(
        s, "Votre score est de", 320, 10, (0, 255, 0), index=0), 20,
        "the name entry")
    game.type_text("Ace")
    game.tap("enter")
    wait_lit(game, 125, "New Game", "the main menu after the game", timeout=20)
    exits(game)


LOW = b"50 Ada\n40 Bob\n30 Cy\n20 Dee\n0 Eve\n"
LOW_WITH_ACE = b"50 Ada\n40 Bob\n30 Cy\n20 Dee\n0 Ace\n"


def temporary_files(game):
    return [n for n in os.listdir(game.run_dir) if ".tmp" in n]


def writes_entry(path="score.hgs", mode=None):
    """The new row reaches `path` (relative to the run folder); the file
    keeps its mode and no temporary file is left."""
    def run(game, name):
        enter_zero_as_ace(game)
        assert snapshot(game, path) == LOW_WITH_ACE, snapshot(game, path)
        if mode is not None:
            got = os.stat(game.path(path)).st_mode & 0o777
            assert got == mode, "mode %o, not %o" % (got, mode)
        assert not temporary_files(game), temporary_files(game)
    return run


def reports_lost_entry(game, name):
    """A row that cannot be stored is reported on standard error, in one
    line naming the file, and the old table stays."""
    enter_zero_as_ace(game)
    assert snapshot(game, name) == LOW, snapshot(game, name)
    lines = [l for l in game.log_text().splitlines() if name in l]
    assert len(lines) == 1 and "could not save" in lines[0], game.log_text()


def keeps_link(link, target):
    def run(game, name):
        writes_entry(target)(game, name)
        assert os.path.islink(game.path(link)), "%s is no longer a link" % link
    return run


def leaves_linked_file_alone(game, name):
    enter_zero_as_ace(game)
    assert snapshot(game, "precious.txt") == b"the player's own file\n", (
        "the file behind score.hgs.tmp was overwritten")
    assert snapshot(game, "score.hgs") == LOW_WITH_ACE, snapshot(game, "score.hgs")


def shows_volume(volume, save=False):
    def run(game, name):
        before = snapshot(game, name)
        open_main_menu(game)
        to_sound_menu(game)
        shown = volume_shown(game, volume)
        assert shown == volume, "volume %r, not %r" % (shown, volume)
        if save:
            for row in range(1, 5):
                sound_row(game, "down", row)
            press(game, "enter", 130, "Level diffifult")
            assert not os.path.exists(game.path(name + ".tmp")), (
                "a temporary file is left")
        assert snapshot(game, name) == before, "%s changed" % name
        assert game.running(), "the game ended"
    return run


def saves_through_link(game, name):
    shows_volume("40", save=True)(game, name)
    assert os.path.islink(game.path(name)), "%s is no longer a link" % name


def snapshot(game, name):
    """What a file is: its bytes, or "folder"; None when missing.  Read as
    root even where the game may not read it."""
    path = game.path(name)
    if os.path.isdir(path):
        return "folder"
    if not os.path.exists(path):
        return None
    mode = os.stat(path).st_mode
    os.chmod(path, mode | 0o400)
    try:
        with open(path, "rb") as f:
            return f.read()
    finally:
        os.chmod(path, mode)


def shows_intro(label):
    def run(game, _):
        open_main_menu(game)
        game.tap("enter")
        game.wait_screen(lambda s: harness.shows_text(s, label, 320, 290, BLUE)
                         and harness.shows_text(s, "Level", 320, 170, BLUE),
                         20, "the intro of level %s" % label)
        game.wait_screen(lambda s: hud_lives(s) is not None, 20, "the level")
        back_to_menu_and_exit(game)
    return run


def wins_at_once(game, _):
    open_main_menu(game)
    game.tap("enter")
    game.wait_screen(lambda s: harness.shows_text(s, "You Win", 320, 200, RED),
                     20, "You Win")
    wait_lit(game, 125, "New Game", "the main menu after the game", timeout=20)
    exits(game)


def runs_without_records(game, _):
    open_main_menu(game)
    game.tap("enter")
    game.wait_screen(lambda s: hud_lives(s) == 3, 20, "the level")
    time.sleep(2)
    assert game.running(), "the game ended"
    back_to_menu_and_exit(game)


# -- the table -------------------------------------------------------------------

def cases():
    table = []
    for name in ("menu", "font", "bonus", "enemi", "explode", "level"):
        path = "bitmap/%s.dat" % name
        for how in ("missing", "truncated", "garbage"):
            run = stops_at_start if name == "menu" else stops_at_new_game
            table.append(("%s %s" % (path, how), path, damage(path, how), run))
    for name, run in (("menu", stops_at_start), ("bonus", stops_at_new_game)):
        path = "bitmap/%s.dat" % name
        table.append(("%s with a bad RLE sprite" % path, path,
                      bad_rle_datafile(path), run))
    table.append(("bitmap/menu.dat that memory runs out for", "bitmap/menu.dat",
                  out_of_memory("bitmap/menu.dat"), stops_out_of_memory))
    for where in ("title", "level", "after"):
        for attempt in (1, 2):
            table.append(("SIGTERM %s, a slow display (%d)" % (where, attempt),
                          None, slow_display, stopped_by_sigterm(where)))
    for path in ("sound/explosion.wav", "sound/powerup.wav"):
        for how in ("missing", "garbage"):
            table.append(("%s %s" % (path, how), path, damage(path, how),
                          plays_without_effect))
        table.append(("%s a pipe" % path, path, fifo(path), plays_without_effect))
    table.append(("bitmap/enemi.dat gone before a second game",
                  "bitmap/enemi.dat", None, stops_at_second_new_game))
    music = "sound/sound.dat"
    table.append(("%s intact" % music, music, None, plays(True)))
    for how in ("missing", "truncated", "garbage"):
        table.append(("%s %s" % (music, how), music, damage(music, how),
                      plays(False)))
    table.append(("%s with a corrupt module" % music, music,
                  corrupt_first_module, plays(False)))
    low = LOW
    edited = b"\xef\xbb\xbf50 Ada  \r\n40\tBob\r\n30 Cy \r\n20 Dee\r\n0 Eve  \r\n"
    table += [
        ("score.hgs garbage", "score.hgs",
         write("score.hgs", garbage(300, "score")), shows_table(DEFAULT_ROWS)),
        ("score.hgs a folder", "score.hgs", directory("score.hgs"),
         shows_table(DEFAULT_ROWS)),
        ("score.hgs unreadable", "score.hgs", write("score.hgs", low, 0),
         shows_table(DEFAULT_ROWS)),
        ("score.hgs in a read-only folder", "score.hgs",
         read_only_folder("score.hgs", low), writes_entry()),
        ("score.hgs read-only in a read-only folder", "score.hgs",
         lambda d: (write("score.hgs", low, 0o444)(d), os.chmod(d, 0o555)),
         reports_lost_entry),
        ("score.hgs of mode 0600", "score.hgs", write("score.hgs", low, 0o600),
         writes_entry(mode=0o600)),
        ("score.hgs a link", "score.hgs",
         symlink("score.hgs", "scores-kept.txt", low),
         keeps_link("score.hgs", "scores-kept.txt")),
        ("score.hgs.tmp a link to another file", "score.hgs",
         lambda d: (write("score.hgs", low)(d),
                    symlink("score.hgs.tmp", "precious.txt",
                            b"the player's own file\n")(d)),
         leaves_linked_file_alone),
        ("score.hgs edited in a text editor", "score.hgs",
         write("score.hgs", edited),
         shows_table(["Ada - 50 ", "Bob - 40 ", "Cy - 30 ", "Dee - 20 ",
                      "Eve - 0 "])),
        ("sound.opt garbage", "sound.opt",
         write("sound.opt", garbage(40, "sound")), shows_volume("0")),
        ("sound.opt a folder", "sound.opt", directory("sound.opt"),
         shows_volume("128")),
        ("sound.opt unreadable", "sound.opt", write("sound.opt", b"1 1 1 40", 0),
         shows_volume("128")),
        ("sound.opt a link", "sound.opt",
         symlink("sound.opt", "settings-kept.txt", b"0 0 0 40"),
         saves_through_link),
        ("sound.opt in a read-only folder", "sound.opt",
         read_only_folder("sound.opt", b"0 0 0 40"), shows_volume("40", save=True)),
        ("level script with a number too big to read", None,
         level_script("0 1 2 0 99999999999 200 -3 0 0 -1 0 0\n"), wins_at_once),
        ("level script with huge path values", None,
         level_script("0 1 2 0 2147483647 200 2147483647 0 0 -1 0 0\n"),
         shows_intro("02")),
        ("level script with negative values", None,
         level_script("0 1 -7 -3 600 200 -3 0 0 1 2 0 -2147483648 200 "
                      "-2147483648 -1 0 -1 0 0\n"), shows_intro("02")),
        ("level script with a word for a number", None,
         level_script("0 1 2 0 600 two hundred\n"), wins_at_once),
        ("level script swapped for a pipe after a look by name", None,
         script_swapped_for_a_pipe, never_waits_on_the_pipe),
        ("level script with a negative first time", None,
         level_script("-100 1 2 0 600 200 -3 0 0 -1 0 0\n"), runs_without_records),
    ]
    return table


def run_case(case):
    """Runs one case; gives None or the failure's text."""
    what, name, prepare, run = case
    try:
        with BadFilesGame(prepare=prepare) as game:
            try:
                run(game, name)
            except BaseException:
                return "%s\n%s" % (traceback.format_exc(), game.log_text()[-2000:])
    except BaseException:
        return traceback.format_exc()
    return None


class BadFilesTest(unittest.TestCase):
    def test_every_bad_file_ends_as_promised(self):
        if not harness.RUN_DIR:
            self.skipTest("IONTIDE_RUN_DIR is not set")
        table = cases()
        # IONTIDE_BAD_FILES=text runs only the cases whose names hold it.
        only = os.environ.get("IONTIDE_BAD_FILES")
        if only:
            table = [case for case in table if only in case[0]]
        # A game in a level spins between frames: one game per two cores
        # leaves room for the other tests that ctest runs beside this one.
        cores = len(os.sched_getaffinity(0))
        workers = max(1, min(6, cores // 2))
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            results = list(pool.map(run_case, table))
        for (what, _, _, _), failure in zip(table, results):
            with self.subTest(what):
                if failure:
                    self.fail(failure)


if __name__ == "__main__":
    unittest.main()
