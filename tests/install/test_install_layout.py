"""The staged install: its layout, the desktop files' validators, and the
launcher's handling of homes, XDG_DATA_HOME and what a player's folder holds
(run against a stand-in game that reports where it was started)."""

import grp
import os
import pwd
import re
import shutil
import stat
import struct
import subprocess
import tempfile
import unittest

import staging

BITMAPS = ["bonus.dat", "enemi.dat", "explode.dat", "font.dat", "level.dat", "menu.dat"]
SOUNDS = ["explosion.wav", "powerup.wav", "sound.dat"]
LEVELS = ["level%02d.lvl" % n for n in range(1, 13)]
ICON_SIZES = [32, 48, 64, 128, 256]
METAINFO = "share/metainfo/%s.metainfo.xml" % os.environ.get("IONTIDE_APPSTREAM_ID")
DESKTOP = "share/applications/iontide.desktop"
TOOLS = ["iontide-modimport", "iontide-levelc", "iontide-levelcheck"]
MAN_PAGES = ["share/man/man6/%s.6" % n for n in ["iontide"] + TOOLS]
DOC = "share/doc/iontide/"

EXPECTED = (
    {"games/iontide", "lib/games/iontide/iontide", DESKTOP, METAINFO}
    | set(MAN_PAGES)
    | {"games/" + n for n in TOOLS}
    | {DOC + "levels.md", DOC + "tracker-import.md"}
    | {DOC + "examples/level%02d.lvs" % n for n in range(1, 13)}
    | {"share/games/iontide/bitmap/" + n for n in BITMAPS}
    | {"share/games/iontide/sound/" + n for n in SOUNDS}
    | {"share/games/iontide/level/" + n for n in LEVELS}
    | {"share/icons/hicolor/%dx%d/apps/iontide.png" % (s, s) for s in ICON_SIZES})

# Stands in for the game: records its working directory, so the launcher's
# choices can be checked without a display.
STUB_GAME = """#!/bin/sh
pwd -P > "$IONTIDE_STUB_REPORT"
"""


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG" % path
    return struct.unpack(">II", head[16:24])


class LayoutTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="iontide-install-")
        cls.stage = staging.Stage(os.path.join(cls.tmp, "stage dir"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_the_tree_holds_the_game_its_data_and_desktop_files(self):
        self.assertEqual(self.stage.files(), EXPECTED)
        for program in [self.stage.launcher, self.stage.game] + [
                self.stage.path("games/" + n) for n in TOOLS]:
            self.assertTrue(os.stat(program).st_mode & stat.S_IXOTH, program)
        run_dir = os.environ["IONTIDE_RUN_DIR"]
        for folder, names in (("bitmap", BITMAPS), ("sound", SOUNDS), ("level", LEVELS)):
            for name in names:
                installed = os.path.join(self.stage.data, folder, name)
                self.assertEqual(stat.S_IMODE(os.stat(installed).st_mode), 0o644, installed)
                with open(installed, "rb") as a, open(os.path.join(run_dir, folder, name), "rb") as b:
                    self.assertEqual(a.read(), b.read(), installed)
        for size in ICON_SIZES:
            self.assertEqual(png_size(self.stage.path(
                "share/icons/hicolor/%dx%d/apps/iontide.png" % (size, size))), (size, size))

    def test_desktop_entry_and_metainfo_pass_their_validators(self):
        desktop = self.stage.path(DESKTOP)
        result = subprocess.run(["desktop-file-validate", desktop],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic",
                                 self.stage.path(METAINFO)],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(desktop) as f:
            entry = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        # The prefix holds a blank: the installed launcher's path, quoted.
        self.assertEqual(entry["Exec"], '"%s/games/iontide"' % staging.PREFIX)
        self.assertEqual(entry["StartupWMClass"], "IonTide")
        self.assertEqual(entry["Icon"], "iontide")
        self.assertEqual(entry["Categories"], "Game;ArcadeGame;")

    def test_manual_pages_render_without_warnings(self):
        for page in MAN_PAGES:
            with self.subTest(page):
                result = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z",
                                         self.stage.path(page)],
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_release_is_the_same_everywhere(self):
        version = os.environ["IONTIDE_VERSION"]
        with open(self.stage.path(METAINFO)) as f:
            self.assertIn('<release version="%s"' % version, f.read())
        for page in MAN_PAGES:
            with open(self.stage.path(page)) as f:
                self.assertIn('"Ion Tide %s"' % version, f.readlines()[1], page)
        for tool in TOOLS:
            result = subprocess.run([self.stage.path("games/" + tool), "--version"],
                                    capture_output=True, text=True, timeout=30)
            self.assertEqual((result.returncode, result.stdout),
                             (0, "%s (Ion Tide) %s\n" % (tool, version)))

    def test_the_build_stops_on_a_changelog_of_another_version(self):
        version = os.environ["IONTIDE_VERSION"]
        script = os.path.join(staging.SOURCE_DIR, "cmake", "version.cmake")
        # (first line of debian/changelog, whether it matches the version)
        cases = [
            ("iontide (%s) unstable; urgency=medium" % version, True),
            ("iontide (1:%s-2) unstable; urgency=medium" % version, True),
            ("iontide (%s.1) unstable; urgency=medium" % version, False),
            ("iontide (0.9) unstable; urgency=medium", False),
            ("not a changelog", False),
        ]
        for first, matches in cases:
            with self.subTest(first):
                changelog = os.path.join(self.tmp, "changelog")
                with open(changelog, "w") as f:
                    f.write(first + "\n\n  * An entry.\n")
                result = subprocess.run(
                    ["cmake", "-DCHANGELOG=" + changelog, "-DVERSION=" + version,
                     "-P", script], capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode == 0, matches, result.stderr)

    def test_the_installed_tools_answer_and_build_the_games_levels(self):
        for tool in TOOLS:
            result = subprocess.run([self.stage.path("games/" + tool), "--help"],
                                    capture_output=True, text=True, timeout=30)
            self.assertEqual(result.returncode, 0, tool)
            self.assertTrue(result.stdout.startswith("usage: %s " % tool), result.stdout)
        # The shipped sources compile to the shipped scripts, which check clean.
        out = os.path.join(self.tmp, "levels")
        os.makedirs(out)
        scripts = []
        for n in range(1, 13):
            name = "level%02d" % n
            scripts.append(os.path.join(out, name + ".lvl"))
            subprocess.run([self.stage.path("games/iontide-levelc"),
                            self.stage.path(DOC + "examples/%s.lvs" % name), scripts[-1]],
                           check=True, capture_output=True, timeout=30)
            with open(scripts[-1], "rb") as a, open(
                    os.path.join(self.stage.data, "level", name + ".lvl"), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)
        result = subprocess.run([self.stage.path("games/iontide-levelcheck"), "--strict",
                                 "--quiet"] + scripts,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))


# The launcher's cases, run one after the other below.
def keeps_old_files(folder):
    os.makedirs(folder)
    for name, text in (("score.hgs", "900 Old\n800 Old\n700 Old\n600 Old\n500 Old\n"),
                       ("sound.opt", "0 1 0 200\n")):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    os.utime(os.path.join(folder, "score.hgs"), ns=(10**18, 10**18))


def old_files_untouched(test, folder):
    with open(os.path.join(folder, "score.hgs")) as f:
        test.assertEqual(f.read(), "900 Old\n800 Old\n700 Old\n600 Old\n500 Old\n")
    test.assertEqual(os.stat(os.path.join(folder, "score.hgs")).st_mtime_ns, 10**18)
    with open(os.path.join(folder, "sound.opt")) as f:
        test.assertEqual(f.read(), "0 1 0 200\n")


def own_level_folder(folder):
    os.makedirs(os.path.join(folder, "level"))
    with open(os.path.join(folder, "level", "level01.lvl"), "w") as f:
        f.write("0 -1 0 0\n")


def own_level_folder_kept(test, folder):
    level = os.path.join(folder, "level")
    test.assertFalse(os.path.islink(level))
    test.assertEqual(os.listdir(level), ["level01.lvl"])


# (name, HOME or None for unset, XDG_DATA_HOME or None, the folder the game
# must start in, prepare(folder) before the run or None, check(test, folder)
# after it or None, the entries that must be links to the installed data).
# "@" stands for the case's own folder.
DEFAULT = "@/home with blanks/.local/share/iontide"
ALL = ("bitmap", "sound", "level")
CASES = [
    ("XDG_DATA_HOME unset", "@/home with blanks", None, DEFAULT, None, None, ALL),
    ("XDG_DATA_HOME empty", "@/home with blanks", "", DEFAULT, None, None, ALL),
    ("XDG_DATA_HOME relative is ignored", "@/home with blanks", "rel data", DEFAULT,
     None, None, ALL),
    ("XDG_DATA_HOME absolute", "@/home with blanks", "@/x d g", "@/x d g/iontide",
     None, None, ALL),
    ("XDG_DATA_HOME absolute, no HOME", None, "@/x d g", "@/x d g/iontide",
     None, None, ALL),
    ("an earlier score.hgs and sound.opt", "@/home with blanks", None, DEFAULT,
     keeps_old_files, old_files_untouched, ALL),
    ("the player's own level folder", "@/home with blanks", None, DEFAULT,
     own_level_folder, own_level_folder_kept, ("bitmap", "sound")),
]

# (name, HOME, XDG_DATA_HOME, prepare(case folder), what the line names).
FAILURES = [
    ("no HOME", None, None, None, "HOME"),
    ("empty HOME", "", None, None, "HOME"),
    ("empty HOME, relative XDG_DATA_HOME", "", "rel", None, "HOME"),
    ("the folder's place is a file", "@/home", "@/file", "file", "@/file/iontide"),
]


class LauncherTest(unittest.TestCase):
    """The installed launcher, unchanged, with the game replaced by a stub."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="iontide-launcher-")
        cls.stage = staging.Stage(os.path.join(cls.tmp, "stage dir"))
        with open(cls.stage.game, "w") as f:
            f.write(STUB_GAME)
        os.chmod(cls.stage.game, 0o755)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def run_launcher(self, case_dir, home, xdg, launcher=None, cwd=None, user=None):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "IONTIDE_STUB_REPORT": os.path.join(case_dir, "report")}
        for key, value in (("HOME", home), ("XDG_DATA_HOME", xdg)):
            if value is not None:
                env[key] = value.replace("@", case_dir)
        command = [launcher or self.stage.launcher]
        if user:
            account = pwd.getpwnam(user)
            command = ["setpriv", "--reuid", str(account.pw_uid), "--regid",
                       str(account.pw_gid), "--clear-groups"] + command
        return subprocess.run(command, env=env, cwd=cwd or case_dir,
                              capture_output=True, text=True, timeout=30)

    def case_dir(self, name):
        path = os.path.join(self.tmp, "case " + re.sub(r"\W+", "_", name))
        os.makedirs(path)
        return path

    def started_in(self, case_dir):
        with open(os.path.join(case_dir, "report")) as f:
            return f.read().strip()

    def assert_linked(self, folder, names=ALL):
        for name in names:
            link = os.path.join(folder, name)
            self.assertTrue(os.path.islink(link), link)
            self.assertEqual(os.readlink(link), os.path.join(self.stage.data, name))

    def test_starts_the_game_in_the_players_folder(self):
        for name, home, xdg, expected, prepare, check, linked in CASES:
            with self.subTest(name):
                case_dir = self.case_dir(name)
                folder = expected.replace("@", case_dir)
                if prepare:
                    prepare(folder)
                result = self.run_launcher(case_dir, home, xdg)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(self.started_in(case_dir), folder)
                # Nothing made beside it (a relative XDG_DATA_HOME is not
                # made in the working directory).
                top = os.path.relpath(folder, case_dir).split(os.sep)[0]
                self.assertEqual(sorted(os.listdir(case_dir)), sorted(["report", top]))
                if check:
                    check(self, folder)
                self.assert_linked(folder, linked)

    def test_a_second_start_changes_nothing(self):
        case_dir = self.case_dir("second start")
        for _ in range(2):
            result = self.run_launcher(case_dir, "@/home", None)
            self.assertEqual((result.returncode, result.stderr), (0, ""))
        folder = os.path.join(case_dir, "home/.local/share/iontide")
        self.assertEqual(sorted(os.listdir(folder)), ["bitmap", "level", "sound"])
        self.assert_linked(folder)

    def test_started_through_a_link_or_a_relative_path(self):
        case_dir = self.case_dir("through a link")
        os.makedirs(os.path.join(case_dir, "bin"))
        link = os.path.join(case_dir, "bin", "iontide")
        os.symlink(self.stage.launcher, link)
        relative = os.path.join(".", staging.GAMES_DIR, "iontide")
        for launcher, cwd in ((link, case_dir), (relative, self.stage.root)):
            with self.subTest(launcher):
                result = self.run_launcher(case_dir, "@/home", None, launcher=launcher, cwd=cwd)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assert_linked(os.path.join(case_dir, "home/.local/share/iontide"))

    def test_a_failure_it_can_name_is_one_line_and_status_1(self):
        for name, home, xdg, prepare, named in FAILURES:
            with self.subTest(name):
                case_dir = self.case_dir(name)
                if prepare:
                    open(os.path.join(case_dir, prepare), "w").close()
                result = self.run_launcher(case_dir, home, xdg)
                self.assert_one_line_failure(result, named.replace("@", case_dir))
                self.assertFalse(os.path.exists(os.path.join(case_dir, "report")))

    def test_a_link_to_removed_data_is_named_with_the_command_that_fixes_it(self):
        case_dir = self.case_dir("it's a dangling link")
        folder = os.path.join(case_dir, "home/.local/share/iontide")
        os.makedirs(folder)
        # The data it pointed at was removed with an older install.
        os.symlink("/nonexistent/iontide/sound", os.path.join(folder, "sound"))
        result = self.run_launcher(case_dir, "@/home", None)
        self.assert_one_line_failure(result, os.path.join(folder, "sound"))
        self.assertIn("/nonexistent/iontide/sound", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(case_dir, "report")))
        self.assertEqual(os.readlink(os.path.join(folder, "sound")),
                         "/nonexistent/iontide/sound")
        # The command it names, run as given, lets the next start link anew.
        command = re.search(r"run: (rm .*) \(", result.stderr).group(1)
        subprocess.run(["sh", "-c", command], check=True, timeout=30)
        result = self.run_launcher(case_dir, "@/home", None)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assert_linked(folder)

    def test_a_folder_it_cannot_write_to(self):
        case_dir = self.case_dir("unwritable")
        folder = os.path.join(case_dir, "home/.local/share/iontide")
        os.makedirs(folder)
        os.chmod(case_dir, 0o755)
        for top in (os.path.join(case_dir, "home"), folder):
            os.chmod(top, 0o755)
        # Root may write anywhere: the launcher runs as an ordinary user then.
        user = "nobody" if os.getuid() == 0 else None
        if user:
            os.chmod(self.tmp, 0o755)
        else:
            os.chmod(folder, 0o555)
        result = self.run_launcher(case_dir, "@/home", None, user=user)
        self.assert_one_line_failure(result, folder)
        self.assertEqual(os.listdir(folder), [])

    def test_a_folder_that_is_not_the_players_alone(self):
        """Another user who may write into the folder could plant sound.opt
        or score.hgs there as a link to one of the player's files. Modes
        0700 and 0755 pass, and 0775 in the player's own private group (what
        Debian's umask 002 makes); anything another user may write to is
        refused with one line."""
        me = os.getuid()
        private = grp.getgrgid(os.getgid())
        # A group of the player's alone: no other member, and no other user
        # has it as their first group.
        alone = (set(private.gr_mem) <= {pwd.getpwuid(me).pw_name}
                 and all(p.pw_uid == me for p in pwd.getpwall()
                         if p.pw_gid == private.gr_gid))
        shared = [g for g in grp.getgrall() if not g.gr_mem and g.gr_gid != os.getgid()
                  and not any(p.pw_gid == g.gr_gid for p in pwd.getpwall())]
        # (name, mode, owner, group, refused); None: the player's own.
        cases = [("mode 0700", 0o700, None, None, False),
                 ("mode 0755", 0o755, None, None, False),
                 ("mode 0777", 0o777, None, None, True),
                 ("mode 1777", 0o1777, None, None, True),
                 ("mode 0757", 0o757, None, None, True)]
        if alone:
            cases.append(("mode 0775 in the player's private group", 0o775, None,
                          None, False))
        if me == 0:
            cases.append(("another user's, mode 0755", 0o755, 65534, None, True))
            cases.append(("another user's, mode 0700", 0o700, 65534, None, True))
            if shared:
                cases.append(("mode 0775 in a group of no one's own", 0o775, None,
                              shared[0].gr_gid, True))
            cases.append(("mode 0775 in a group others are in", 0o775, None,
                          65534, True))
        for name, mode, owner, group, refused in cases:
            with self.subTest(name):
                case_dir = self.case_dir(name)
                folder = os.path.join(case_dir, "home/.local/share/iontide")
                os.makedirs(folder)
                os.chown(folder, -1 if owner is None else owner,
                         -1 if group is None else group)
                os.chmod(folder, mode)
                result = self.run_launcher(case_dir, "@/home", None)
                if refused:
                    self.assert_one_line_failure(result, folder)
                    self.assertEqual(os.listdir(folder), [])
                    self.assertFalse(os.path.exists(os.path.join(case_dir, "report")))
                else:
                    self.assertEqual((result.returncode, result.stderr), (0, ""))
                    self.assertEqual(self.started_in(case_dir), folder)
                    self.assert_linked(folder)

    def assert_one_line_failure(self, result, named):
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, "")
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertTrue(lines[0].startswith("iontide: "), lines[0])
        self.assertIn(named, lines[0])


if __name__ == "__main__":
    unittest.main()
