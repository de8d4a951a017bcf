"""A staged install of the build (cmake --install into a DESTDIR), shared by
the install tests.  The prefix and the staging folder both hold blanks, so
every path the launcher handles has one."""

import hashlib
import os
import subprocess
import unittest

BUILD_DIR = os.environ.get("IONTIDE_BUILD_DIR", "")
SOURCE_DIR = os.environ.get("IONTIDE_SOURCE_DIR", "")
PREFIX = "/opt/ion tide"

GAMES_DIR = "games"
GAME_DIR = "lib/games/iontide"
DATA_DIR = "share/games/iontide"


class Stage:
    """The install tree under `destdir`; `root` is where the prefix lands."""

    def __init__(self, destdir):
        if not BUILD_DIR or not os.path.isfile(os.path.join(BUILD_DIR, "cmake_install.cmake")):
            raise unittest.SkipTest("IONTIDE_BUILD_DIR has no configured build")
        self.destdir = destdir
        env = dict(os.environ, DESTDIR=destdir)
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", PREFIX],
                       env=env, check=True, capture_output=True, timeout=120)
        self.root = destdir + PREFIX
        self.launcher = os.path.join(self.root, GAMES_DIR, "iontide")
        self.game = os.path.join(self.root, GAME_DIR, "iontide")
        self.data = os.path.join(self.root, DATA_DIR)

    def path(self, relative):
        return os.path.join(self.root, relative)

    def files(self):
        """Every file and link of the tree, relative to the prefix."""
        found = set()
        for top, dirs, names in os.walk(self.root):
            for name in names + [d for d in dirs if os.path.islink(os.path.join(top, d))]:
                found.add(os.path.relpath(os.path.join(top, name), self.root))
        return found

    def snapshot(self):
        """What a write into the tree would change: each entry's kind, mode,
        size, modification time and content (or link target)."""
        shot = {}
        for top, dirs, names in os.walk(self.destdir):
            for name in dirs + names:
                path = os.path.join(top, name)
                st = os.lstat(path)
                if os.path.islink(path):
                    what = "link " + os.readlink(path)
                elif os.path.isdir(path):
                    what = "dir"
                else:
                    with open(path, "rb") as f:
                        what = hashlib.sha256(f.read()).hexdigest()
                shot[os.path.relpath(path, self.destdir)] = (
                    what, st.st_mode, st.st_size, st.st_mtime_ns)
            shot[os.path.relpath(top, self.destdir)] = (
                "dir", os.lstat(top).st_mode, 0, os.lstat(top).st_mtime_ns)
        return shot
