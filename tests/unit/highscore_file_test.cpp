// score.hgs shared and failing: games finishing at once, a lock nobody
// releases, temporary files a dead write left, and writes that fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "highscore/table.h"
#include "tests/support/player_files.h"
#include "tests/support/support.h"

using namespace test_support;

namespace {

typedef std::vector<std::string> Names;

const char kTable[] = "900 Ada\n700 Bob\n500 Cy\n300 Dee\n100 Eve\n";

// Runs `work` in a child that is killed after `seconds`; whether it ended
// by itself with status 0.
bool in_child_within(int seconds, void (*work)()) {
  fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    alarm(seconds);
    work();
    _exit(0);
  }
  int status;
  return child > 0 && waitpid(child, &status, 0) == child &&
         WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Twenty rounds of two games that finish at the same moment, each with a
// score above the whole table: both rows land in every round.
TEST(HighScoreFile, TwoGamesFinishingAtOnceBothLand) {
  ScratchDir dir;
  int lost_rounds = 0;
  for (int round = 0; round < 20; round++) {
    write_file("score.hgs", kTable);
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    fflush(stdout);
    pid_t children[2];
    for (int i = 0; i < 2; i++) {
      children[i] = fork();
      ASSERT_GE(children[i], 0);
      if (children[i] == 0) {
        close(start[1]);
        char c;
        // Both wait here until the pipe is closed, then insert at once.
        (void)!read(start[0], &c, 1);
        insert_high_score(HighScoreEntry(1000 + i, i ? "Two" : "One"));
        _exit(0);
      }
    }
    close(start[0]);
    close(start[1]);
    for (pid_t child : children) waitpid(child, nullptr, 0);
    if (read_file("score.hgs") !=
        "1001 Two\n1000 One\n900 Ada\n700 Bob\n500 Cy\n")
      lost_rounds++;
  }
  EXPECT_EQ(lost_rounds, 0) << "rounds that lost a row, of 20";
  // Nothing is left beside the table but the table.
  EXPECT_EQ(folder_entries(), Names{"score.hgs"});
}

// Temporary files that writes killed half-way left beside the table (after
// following a link to it) are removed by the next write; names that are
// not such a temporary file of this table stay.
TEST(HighScoreFile, AWriteClearsTheTemporariesOfDeadWrites) {
  struct Case {
    const char *what;
    const char *folder;  // where the table really is
  } cases[] = {{"the table itself", "."}, {"the table behind a link", "kept"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    std::string at = std::string(c.folder) + "/";
    if (std::string(c.folder) != ".") {
      ASSERT_EQ(mkdir(c.folder, 0755), 0);
      write_file(at + "score.hgs", kTable);
      ASSERT_EQ(symlink("kept/score.hgs", "score.hgs"), 0);
    } else {
      write_file("score.hgs", kTable);
    }
    const Names stale = {"score.hgs.tmp-0a1b2c3d", "score.hgs.tmp-zzzzzzzz"};
    const Names kept = {"other.hgs.tmp-0a1b2c3d", "score.hgs.tmp-0a1b2c3",
                        "score.hgs.tmp-0A1B2C3D", "score.hgs.tmp-0a1b2c3d4"};
    for (const std::string &name : stale) write_file(at + name, "9 Half");
    for (const std::string &name : kept) write_file(at + name, "mine");
    insert_high_score(HighScoreEntry(800, "New"));
    EXPECT_EQ(read_file(at + "score.hgs"),
              "900 Ada\n800 New\n700 Bob\n500 Cy\n300 Dee\n");
    for (const std::string &name : stale)
      EXPECT_FALSE(file_exists(at + name)) << name;
    for (const std::string &name : kept)
      EXPECT_EQ(read_file(at + name), "mine") << name;
  }
}

// A lock that another game holds and never gives back (stopped, or stuck)
// costs the write about a second: then the row is written without the
// lock, and without touching temporaries, which may be that game's own.
TEST(HighScoreFile, ALockNobodyReleasesDelaysTheWriteOnly) {
  ScratchDir dir;
  write_file("score.hgs", kTable);
  write_file("score.hgs.tmp-0a1b2c3d", "9 Half");
  int lock = open("score.hgs.lock", O_RDWR | O_CREAT, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  EXPECT_TRUE(in_child_within(
      10, [] { insert_high_score(HighScoreEntry(800, "New")); }));
  EXPECT_EQ(read_file("score.hgs"),
            "900 Ada\n800 New\n700 Bob\n500 Cy\n300 Dee\n");
  EXPECT_EQ(read_file("score.hgs.tmp-0a1b2c3d"), "9 Half");
  close(lock);
}

// What `work` wrote on standard error (through a pipe, which no file-size
// limit applies to; a few lines fit its buffer).
std::string standard_error_of(void (*work)()) {
  fflush(stderr);
  int saved = dup(2), capture[2];
  if (pipe(capture) != 0) return "no pipe";
  dup2(capture[1], 2);
  close(capture[1]);
  work();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(capture[0], buf, sizeof buf)) > 0) text.append(buf, n);
  close(capture[0]);
  return text;
}

// A result that cannot be stored is reported with one line on standard
// error naming the file and why; the old table is kept and nothing is left
// beside it.
TEST(HighScoreFile, AScoreThatCannotBeWrittenIsReported) {
  struct Case {
    const char *what;
    void (*place)();
    void (*limit)();
    const char *reason;
  } cases[] = {
      {"the file system is full (a file-size limit)",
       [] { write_file("score.hgs", kTable); },
       [] {
         signal(SIGXFSZ, SIG_IGN);
         struct rlimit limit = {16, 16};
         ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
       },
       "File too large"},
      {"the table cannot be read",
       [] {
         write_file("score.hgs", kTable);
         ASSERT_EQ(chmod("score.hgs", 0), 0);
         hand_over("score.hgs");
       },
       [] {}, "cannot be read"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    c.place();
    hand_over(".");
    static void (*limit)();
    limit = c.limit;
    static const char *reason;
    reason = c.reason;
    UnprivilegedRun run = run_unprivileged([] {
      limit();
      std::string text = standard_error_of(
          [] { insert_high_score(HighScoreEntry(99999, "New")); });
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
      EXPECT_NE(text.find("score.hgs"), std::string::npos) << text;
      EXPECT_NE(text.find(reason), std::string::npos) << text;
    });
    if (run == UNPRIVILEGED_UNAVAILABLE) GTEST_SKIP() << "cannot drop root";
    EXPECT_EQ(run, UNPRIVILEGED_PASSED);
    chmod("score.hgs", 0644);
    EXPECT_EQ(read_file("score.hgs"), kTable);
    EXPECT_EQ(folder_entries(), Names{"score.hgs"});
  }
}

// The same on a real full file system (a small tmpfs, where mounting one is
// allowed): the table is kept and the loss is reported with the reason.
TEST(HighScoreFile, AFullFileSystemIsReported) {
  ScratchDir dir;
  ASSERT_EQ(mkdir("full", 0755), 0);
  if (mount("tmpfs", "full", "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  struct Unmount {
    ~Unmount() { umount2("full", MNT_DETACH); }
  } unmount;
  write_file("full/score.hgs", kTable);
  // Fill what is left.
  int filler = open("full/filler", O_WRONLY | O_CREAT, 0644);
  std::string block(4096, 'x');
  while (write(filler, block.data(), block.size()) > 0) {
  }
  close(filler);
  ASSERT_EQ(symlink("full/score.hgs", "score.hgs"), 0);
  std::string text = standard_error_of(
      [] { insert_high_score(HighScoreEntry(99999, "New")); });
  EXPECT_EQ(text,
            "Ion Tide could not save the new score in score.hgs: No space left "
            "on device\n");
  EXPECT_EQ(read_file("full/score.hgs"), kTable);
  EXPECT_EQ(folder_entries("full"), (Names{"filler", "score.hgs"}));
}

}  // namespace
