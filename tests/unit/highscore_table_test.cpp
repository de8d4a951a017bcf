// The high-score table: insertion by the file's bytes, and damaged files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "highscore/table.h"
#include "tests/support/player_files.h"
#include "tests/support/support.h"

using namespace test_support;

namespace {

// Checks how score.hgs is read into five rows and how a new result is placed and written back.
// Most tests put a file with known bytes in a scratch folder, call load_high_scores or
// insert_high_score, and compare the rows or the whole file. Expected rows for short or damaged
// files are built from the file's good rows plus the default rows for the places left, sorted best
// first. The tests on unreadable and huge files do their work through run_unprivileged, and skip
// when privileges cannot be dropped.
const char kTable[] = "900 Ada\n700 Bob\n500 Cy\n300 Dee\n100 Eve\n";

struct InsertCase {
  const char *what;
  int score;
  const char *name;
  const char *expected;
};

// All start from kTable. A tie goes above the row it equals: 500 lands over Cy, everything below
// moves down one and Eve drops out. A score under the fifth row, such as 99 or -5, leaves the
// bytes as they were.
const InsertCase kInsertCases[] = {
    {"equal to the third row", 500, "New",
     "900 Ada\n700 Bob\n500 New\n500 Cy\n300 Dee\n"},
    {"equal to the fifth row", 100, "New",
     "900 Ada\n700 Bob\n500 Cy\n300 Dee\n100 New\n"},
    {"above all", 5000, "New", "5000 New\n900 Ada\n700 Bob\n500 Cy\n300 Dee\n"},
    {"below all", 99, "New", kTable},
    {"a name with percent signs", 800, "%s%n%d",
     "900 Ada\n800 %s%n%d\n700 Bob\n500 Cy\n300 Dee\n"},
    {"a negative score", -5, "Neg", kTable},
};

TEST(HighScoreInsert, PlacesTheEntryAndRewritesTheFile) {
  for (const InsertCase &c : kInsertCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_file("score.hgs", kTable);
    insert_high_score(HighScoreEntry(c.score, c.name));
    EXPECT_EQ(read_file("score.hgs"), c.expected);
    // Also catches a lock or temporary file left beside the table.
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"score.hgs"});
  }
}

TEST(HighScoreInsert, LaterEqualScoreStandsAboveTheEarlierOne) {
  ScratchDir dir;
  write_file("score.hgs", kTable);
  // 700 first goes above Bob and pushes Eve out; the second 700 then goes above First and pushes
  // Dee out.
  insert_high_score(HighScoreEntry(700, "First"));
  insert_high_score(HighScoreEntry(700, "Second"));
  EXPECT_EQ(read_file("score.hgs"),
            "900 Ada\n700 Second\n700 First\n700 Bob\n500 Cy\n");
}

TEST(HighScoreInsert, MissingFileStartsFromTheDefaultTable) {
  ScratchDir dir;
  // The defaults run 5000, 4000, 3000, 2000, 1000, so 2500 takes fourth place and the 1000 row
  // drops out.
  insert_high_score(HighScoreEntry(2500, "Pilot"));
  EXPECT_EQ(read_file("score.hgs"),
            "5000 Nova\n4000 Comet\n3000 Pulsar\n2500 Pilot\n2000 Quasar\n");
}

TEST(HighScoreEntry, CopiesTheNameAsTextCutTo19Characters) {
  // Percent signs must come through as they are, which fails if the name is ever used as a format
  // string.
  EXPECT_STREQ(HighScoreEntry(1, "%s%s%s").name, "%s%s%s");
  EXPECT_STREQ(HighScoreEntry(1, std::string(40, 'x').c_str()).name,
               std::string(19, 'x').c_str());
}

// The name is a std::string so that comparing it with a row's char array compares text, not
// pointers.
struct Row {
  int score;
  std::string name;
};

// The default rows from place `from` on.
std::vector<Row> defaults_from(int from) {
  std::vector<Row> rows;
  for (int i = from; i < HIGH_SCORE_ROWS; i++)
    rows.push_back({default_high_scores[i].score, default_high_scores[i].name});
  return rows;
}

std::vector<Row> join(std::vector<Row> a, const std::vector<Row> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A short file's rows and the defaults that fill it, ordered best first.
std::vector<Row> best_first(std::vector<Row> rows) {
  // Stable, so a file row that ties with a default stays ahead of it, because join puts the file's
  // rows first.
  std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
    return a.score > b.score;
  });
  return rows;
}

struct DamagedCase {
  const char *what;
  // Tells a missing file from an empty one; contents is ignored when this is false.
  bool exists;
  // A std::string rather than a C string, because some cases hold zero bytes and pass their length
  // explicitly.
  std::string contents;
  std::vector<Row> expected;
};

TEST(HighScoreLoad, DamagedFilesGiveFiveDefinedRows) {
  const std::string long_name(300, 'n');
  // Reading stops at the first row that has no valid score or name, and later rows are dropped
  // even if they are good. In "30 a, lots b, 10 c" only 30 a survives, and defaults two to five
  // (4000 to 1000) fill the rest and sort above it. A name cut at a DEL does not stop the reading:
  // 20 b after it is still found. Sorting happens only when defaults were added, so five full rows
  // keep their file order.
  const DamagedCase cases[] = {
      {"missing", false, "", defaults_from(0)},
      {"empty", true, "", defaults_from(0)},
      {"three rows", true, "30 a\n20 b\n10 c\n",
       best_first(join({{30, "a"}, {20, "b"}, {10, "c"}}, defaults_from(3)))},
      {"a word where a score should be", true, "30 a\nlots b\n10 c\n5 d\n1 e\n",
       best_first(join({{30, "a"}}, defaults_from(1)))},
      {"a score without its name", true, "30 a\n20",
       best_first(join({{30, "a"}}, defaults_from(1)))},
      {"a score beyond 32 bits", true, "30 a\n99999999999 b\n1 c\n",
       best_first(join({{30, "a"}}, defaults_from(1)))},
      {"a 300-character name",
       true,
       "30 " + long_name + "\n20 b\n10 c\n5 d\n1 e\n",
       {{30, std::string(19, 'n')}, {20, "b"}, {10, "c"}, {5, "d"}, {1, "e"}}},
      {"a name of control bytes", true,
       std::string("30 a\n20 \0\x0e"
                   "b\n10 c\n",
                   16),
       best_first(join({{30, "a"}}, defaults_from(1)))},
      {"a name cut at a control byte", true,
       std::string("30 ab\x01"
                   "cd\n",
                   9),
       best_first(join({{30, "ab"}}, defaults_from(1)))},
      {"a name cut at a DEL", true,
       "30 ab\x7f"
       "cd\n20 b\n",
       best_first(join({{30, "ab"}, {20, "b"}}, defaults_from(2)))},
      {"a name that is a DEL", true, "30 a\n20 \x7f\n10 c\n",
       best_first(join({{30, "a"}}, defaults_from(1)))},
      {"the printable edges and bytes above ASCII",
       true,
       "30 ~a~\n20 !b!\n10 \xc3\xa9t\xc3\xa9\n5 d\n1 e\n",
       {{30, "~a~"},
        {20, "!b!"},
        {10, "\xc3\xa9t\xc3\xa9"},
        {5, "d"},
        {1, "e"}}},
      {"four rows: the fifth is the default, ordered in",
       true,
       "40 a\n30 b\n20 c\n10 d\n",
       {{1000, "Meteor"}, {40, "a"}, {30, "b"}, {20, "c"}, {10, "d"}}},
      {"five rows out of order stay in file order",
       true,
       "10 a\n20 b\n30 c\n40 d\n50 e\n",
       {{10, "a"}, {20, "b"}, {30, "c"}, {40, "d"}, {50, "e"}}},
      {"six rows: the sixth is not read",
       true,
       "60 a\n50 b\n40 c\n30 d\n20 e\n9999 f\n",
       {{60, "a"}, {50, "b"}, {40, "c"}, {30, "d"}, {20, "e"}}},
      {"binary garbage", true, std::string("\x89PNG\r\n\x1a\n\0\0\xff\xfe", 12),
       defaults_from(0)},
      {"any whitespace between the fields",
       true,
       "\n 30\ta\n\n20   b 10 c\r\n5 d\t1 e",
       {{30, "a"}, {20, "b"}, {10, "c"}, {5, "d"}, {1, "e"}}},
      {"a name with a percent sign",
       true,
       "30 100%s\n20 b\n10 c\n5 d\n1 e\n",
       {{30, "100%s"}, {20, "b"}, {10, "c"}, {5, "d"}, {1, "e"}}},
  };
  for (const DamagedCase &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    if (c.exists) write_file("score.hgs", c.contents);
    HighScoreEntry table[HIGH_SCORE_ROWS];
    // Values found in no expected row, so a row the loader leaves untouched shows up as -77.
    for (HighScoreEntry &row : table) row = HighScoreEntry(-77, "stale");
    load_high_scores(table);
    // Stops before the loop below indexes past the end of a case with fewer than five rows.
    ASSERT_EQ(c.expected.size(), static_cast<size_t>(HIGH_SCORE_ROWS));
    for (int i = 0; i < HIGH_SCORE_ROWS; i++) {
      EXPECT_EQ(table[i].score, c.expected[i].score) << "row " << i;
      EXPECT_EQ(table[i].name, c.expected[i].name) << "row " << i;
    }
  }
}

TEST(HighScoreInsert, DamagedFileIsRewrittenWellFormed) {
  ScratchDir dir;
  write_file("score.hgs", "30 a\n20 b\n");
  // The two file rows and defaults three to five load as 3000, 2000, 1000, 30, 20. The 25 goes
  // between 30 and 20, and 20 b drops out.
  insert_high_score(HighScoreEntry(25, "New"));
  EXPECT_EQ(read_file("score.hgs"),
            "3000 Pulsar\n2000 Quasar\n1000 Meteor\n30 a\n25 New\n");
}

// A table saved by a text editor: a byte-order mark, CR LF line ends,
// trailing blanks, tabs. It reads as the plain file and a new result is
// placed in it as in the plain file.
TEST(HighScoreLoad, ATableSavedByAnEditorReadsAsThePlainOne) {
  const char *cases[] = {
      "\xEF\xBB\xBF"
      "900 Ada\n700 Bob\n500 Cy\n300 Dee\n100 Eve\n",
      "\xEF\xBB\xBF"
      "900 Ada\r\n700 Bob\r\n500 Cy\r\n300 Dee\r\n100 Eve\r\n",
      "\xEF\xBB\xBF"
      "900\tAda  \r\n700 Bob\t\r\n500 Cy \r\n300 Dee\r\n100 Eve",
      "900 Ada \r\n700\tBob\r\n500 Cy\t \r\n300 Dee\r\n100 Eve \r\n\r\n",
  };
  ScratchDir plain;
  write_file("score.hgs", kTable);
  HighScoreEntry expected[HIGH_SCORE_ROWS];
  load_high_scores(expected);
  // Must follow the load above, since it rewrites the file: 600 goes between Bob and Cy, and Eve
  // drops out.
  insert_high_score(HighScoreEntry(600, "New"));
  // Kept in memory because the loop below works in scratch folders of its own.
  const std::string expected_file = read_file("score.hgs");
  for (const char *text : cases) {
    // PrintToString escapes the byte-order mark, CR and tabs, which would be invisible in a
    // failure message.
    SCOPED_TRACE(testing::PrintToString(text));
    ScratchDir dir;
    write_file("score.hgs", text);
    HighScoreEntry table[HIGH_SCORE_ROWS];
    load_high_scores(table);
    for (int i = 0; i < HIGH_SCORE_ROWS; i++) {
      EXPECT_EQ(table[i].score, expected[i].score) << "row " << i;
      EXPECT_STREQ(table[i].name, expected[i].name) << "row " << i;
    }
    insert_high_score(HighScoreEntry(600, "New"));
    EXPECT_EQ(read_file("score.hgs"), expected_file);
  }
}

// A score.hgs that is there but cannot be read is never replaced: a new
// result is lost, not the player's table.
TEST(HighScoreInsert, AFileThatCannotBeReadIsNeverReplaced) {
  struct Case {
    const char *what;
    void (*place)();
    // Runs after the insertion, to tell whether the object placed is still the same one.
    bool (*still_there)();
  } cases[] = {
      {"a file of mode 000",
       [] {
         write_file("score.hgs", kTable);
         ASSERT_EQ(chmod("score.hgs", 0), 0);
         hand_over("score.hgs");
       },
       [] {
         struct stat st;
         // Made readable again first: a test run by its owner, not root,
         // cannot read a file of mode 000 either.
         return stat("score.hgs", &st) == 0 && (st.st_mode & 07777) == 0 &&
                chmod("score.hgs", 0600) == 0 &&
                read_file("score.hgs") == kTable;
       }},
      {"a pipe", [] { ASSERT_EQ(mkfifo("score.hgs", 0644), 0); },
       [] {
         struct stat st;
         // Only the type is checked, since reading a pipe that has no writer could block the test.
         return stat("score.hgs", &st) == 0 && S_ISFIFO(st.st_mode);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    c.place();
    // The folder is handed over too, so that its permissions are not what prevents a replacement.
    hand_over(".");
    // Root ignores file modes and could read the mode 000 table, so the insertion has to run
    // without that privilege.
    UnprivilegedRun run = run_unprivileged(
        [] { insert_high_score(HighScoreEntry(99999, "New")); });
    if (run == UNPRIVILEGED_UNAVAILABLE) GTEST_SKIP() << "cannot drop root";
    EXPECT_EQ(run, UNPRIVILEGED_PASSED);
    EXPECT_TRUE(c.still_there());
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"score.hgs"});
  }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
// Tested in a nested #if, because a preprocessor without __has_feature cannot parse the call even
// after a false defined().
#define IONTIDE_NO_MEMORY_LIMIT 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define IONTIDE_NO_MEMORY_LIMIT 1
#endif

// A gigabyte-long word (a sparse file: "30 x" and then zero bytes) is read
// only as far as a table can reach: the reader runs within a small memory
// limit and gives the row it found and the defaults.
TEST(HighScoreLoad, AHugeWordIsReadOnlyAsFarAsATableReaches) {
#ifdef IONTIDE_NO_MEMORY_LIMIT
  GTEST_SKIP() << "the sanitizers' shadow memory breaks an address-space limit";
#endif
  ScratchDir dir;
  write_file("score.hgs", "30 x");
  // Extends the file to 1,073,741,824 bytes; the added part is a hole that reads as zeros and
  // takes almost no disk space.
  ASSERT_EQ(truncate("score.hgs", off_t(1) << 30), 0);
  hand_over(".");
  hand_over("score.hgs");
  UnprivilegedRun run = run_unprivileged([] {
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
    // 536,870,912 bytes, half the file's size, so a reader that held the whole word in memory
    // would fail. Only the soft limit changes; the hard one stays as getrlimit gave it.
    limit.rlim_cur = 512u << 20;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    HighScoreEntry table[HIGH_SCORE_ROWS];
    load_high_scores(table);
    // The zero bytes end the name after "x" and no second row follows, so the 30 sorts below the
    // defaults 4000 to 1000.
    std::vector<Row> expected = best_first(join({{30, "x"}}, defaults_from(1)));
    for (int i = 0; i < HIGH_SCORE_ROWS; i++) {
      EXPECT_EQ(table[i].score, expected[i].score) << "row " << i;
      EXPECT_EQ(table[i].name, expected[i].name) << "row " << i;
    }
  });
  if (run == UNPRIVILEGED_UNAVAILABLE) GTEST_SKIP() << "cannot drop root";
  EXPECT_EQ(run, UNPRIVILEGED_PASSED);
}

}  // namespace
