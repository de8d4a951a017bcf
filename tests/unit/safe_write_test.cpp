// Safe writing of the player's files: what stands in the way of the
// temporary file, links, modes, folders that refuse new files.
#include "platform/safe_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/player_files.h"
#include "tests/support/support.h"

using namespace test_support;

namespace {

typedef std::vector<std::string> Names;

bool is_link(const char *path) {
  struct stat st;
  return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

std::string link_target(const char *path) {
  char buf[4096];
  ssize_t n = readlink(path, buf, sizeof buf);
  return n < 0 ? "" : std::string(buf, n);
}

mode_t mode_of(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

// Whatever holds the old fixed temporary name, the write neither follows it
// nor trips over it, and leaves it as it was.
TEST(SafeWrite, TheTemporaryFileIsNeverAnExistingFileOrLink) {
  struct Case {
    const char *what;
    void (*place)();
  } cases[] = {
      {"a link to another file of the player's",
       [] { ASSERT_EQ(symlink("letter.txt", "score.hgs.tmp"), 0); }},
      {"a link to a file that does not exist yet",
       [] { ASSERT_EQ(symlink("nothing.txt", "score.hgs.tmp"), 0); }},
      {"a folder", [] { ASSERT_EQ(mkdir("score.hgs.tmp", 0755), 0); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_file("letter.txt", "Dear diary");
    write_file("score.hgs", "old");
    c.place();
    Names before = folder_entries();
    EXPECT_TRUE(write_file_atomically("score.hgs", "new"));
    EXPECT_EQ(read_file("score.hgs"), "new");
    EXPECT_EQ(read_file("letter.txt"), "Dear diary");
    EXPECT_FALSE(file_exists("nothing.txt"));
    EXPECT_EQ(folder_entries(), before);
  }
}

// The link stays a link and the file it names gets the new contents and
// keeps its mode, with the temporary file beside that file (none is left).
TEST(SafeWrite, WritesThroughALinkAndKeepsIt) {
  struct Case {
    const char *what;
    const char *at, *text;  // the link, and what it holds
    bool absolute;          // the text is put after the scratch folder's path
    bool hop;               // saves/hop links on to saves/score.hgs
    bool exists;            // saves/score.hgs exists
  } cases[] = {
      {"relative", "score.hgs", "saves/score.hgs", false, false, true},
      {"absolute", "score.hgs", "/saves/score.hgs", true, false, true},
      {"relative to the link's own folder", "links/score.hgs",
       "../saves/score.hgs", false, false, true},
      {"a link to a link", "score.hgs", "saves/hop", false, true, true},
      {"a link to a file not made yet", "score.hgs", "saves/score.hgs", false,
       false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_EQ(mkdir("saves", 0755), 0);
    ASSERT_EQ(mkdir("links", 0755), 0);
    if (c.exists) {
      write_file("saves/score.hgs", "old");
      ASSERT_EQ(chmod("saves/score.hgs", 0600), 0);
    }
    if (c.hop) {
      ASSERT_EQ(symlink("score.hgs", "saves/hop"), 0);
    }
    std::string text = c.absolute ? dir.path() + c.text : c.text;
    ASSERT_EQ(symlink(text.c_str(), c.at), 0);
    EXPECT_TRUE(write_file_atomically(c.at, "new"));
    EXPECT_TRUE(is_link(c.at));
    EXPECT_EQ(link_target(c.at), text);
    EXPECT_EQ(read_file("saves/score.hgs"), "new");
    if (c.exists) {
      EXPECT_EQ(mode_of("saves/score.hgs"), 0600u);
    }
    const Names in_saves =
        c.hop ? Names{"hop", "score.hgs"} : Names{"score.hgs"};
    EXPECT_EQ(folder_entries("saves"), in_saves);
  }
}

// An existing file keeps its permission bits and its owner (a game run once
// by root leaves the player's file the player's); a new one gets 0644 less
// the umask.
TEST(SafeWrite, KeepsTheModeAndOwnerOfTheOldFile) {
  struct Case {
    int old_mode;  // -1: no old file
    mode_t mask, expected;
  } cases[] = {
      {0600, 022, 0600}, {0640, 022, 0640}, {0444, 022, 0444},
      {0664, 077, 0664}, {-1, 022, 0644},   {-1, 077, 0600},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "old mode " << std::oct << c.old_mode
                                    << ", umask " << c.mask);
    ScratchDir dir;
    if (c.old_mode >= 0) {
      write_file("sound.opt", "old");
      ASSERT_EQ(chmod("sound.opt", c.old_mode), 0);
      hand_over("sound.opt");
    }
    struct stat old;
    const bool had_file = stat("sound.opt", &old) == 0;
    mode_t old_mask = umask(c.mask);
    EXPECT_TRUE(write_file_atomically("sound.opt", "new"));
    umask(old_mask);
    EXPECT_EQ(read_file("sound.opt"), "new");
    EXPECT_EQ(mode_of("sound.opt"), c.expected);
    struct stat now;
    ASSERT_EQ(stat("sound.opt", &now), 0);
    if (had_file) {
      EXPECT_EQ(now.st_uid, old.st_uid);
      EXPECT_EQ(now.st_gid, old.st_gid);
    }
  }
}

// A folder the player may not add files to, holding a file the player may
// write: the file is written in place. Without a writable file nothing can
// be written, and nothing is created or changed.
TEST(SafeWrite, AFolderThatRefusesNewFilesGetsTheFileWrittenInPlace) {
  struct Case {
    const char *what;
    int mode;  // of the old file; -1: none
    bool written;
  } cases[] = {
      {"a writable file", 0644, true},
      {"a read-only file", 0444, false},
      {"no file", -1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ASSERT_EQ(mkdir("locked", 0755), 0);
    if (c.mode >= 0) {
      write_file("locked/score.hgs", "a longer old table");
      ASSERT_EQ(chmod("locked/score.hgs", c.mode), 0);
      hand_over("locked/score.hgs");
    }
    hand_over(".");
    hand_over("locked");
    ASSERT_EQ(chmod("locked", 0555), 0);
    UnprivilegedRun run = run_unprivileged([&] {
      EXPECT_EQ(write_file_atomically("locked/score.hgs", "new"), c.written);
    });
    if (run == UNPRIVILEGED_UNAVAILABLE) GTEST_SKIP() << "cannot drop root";
    EXPECT_EQ(run, UNPRIVILEGED_PASSED);
    const Names in_locked = c.mode >= 0 ? Names{"score.hgs"} : Names{};
    EXPECT_EQ(folder_entries("locked"), in_locked);
    if (c.mode >= 0) {
      EXPECT_EQ(read_file("locked/score.hgs"),
                c.written ? "new" : "a longer old table");
      EXPECT_EQ(mode_of("locked/score.hgs"), mode_t(c.mode));
    }
  }
}

// A pipe or a folder in the file's place, or reached through a link, is
// left as it is: only a regular file is ever replaced.
TEST(SafeWrite, OnlyARegularFileIsReplaced) {
  struct Case {
    const char *what;
    bool pipe, through_link;
  } cases[] = {
      {"a pipe", true, false},
      {"a link to a pipe", true, true},
      {"a folder", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const char *thing = c.through_link ? "pipe" : "sound.opt";
    ASSERT_EQ(c.pipe ? mkfifo(thing, 0644) : mkdir(thing, 0755), 0);
    if (c.through_link) {
      ASSERT_EQ(symlink("pipe", "sound.opt"), 0);
    }
    Names before = folder_entries();
    EXPECT_FALSE(write_file_atomically("sound.opt", "0 0 0 128"));
    struct stat st;
    ASSERT_EQ(stat("sound.opt", &st), 0);
    EXPECT_TRUE(c.pipe ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
    EXPECT_EQ(folder_entries(), before);
  }
}

// A player's text file is read up to its cap and no further: a file of
// exactly the cap is read whole, one a byte longer gives the cap's bytes.
TEST(ReadTextFile, ReadsAFileUpToTheCapAndNoFurther) {
  for (size_t size : {size_t(TEXT_FILE_CAP), size_t(TEXT_FILE_CAP) + 1}) {
    SCOPED_TRACE(size);
    ScratchDir dir;
    std::string contents;
    for (size_t i = 0; i < size; i++) contents += char('a' + i % 26);
    write_file("sound.opt", contents);
    std::string text;
    EXPECT_EQ(read_text_file("sound.opt", text), TEXT_FILE_READ);
    EXPECT_EQ(text, contents.substr(0, TEXT_FILE_CAP));
  }
}

}  // namespace
