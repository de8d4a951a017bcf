// Tests of the level compiler, the script checker, the bot and the levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "authoring/levels/bot.h"
#include "authoring/levels/level_check.h"
#include "authoring/levels/level_compiler.h"
#include "play/bonus.h"
#include "play/enemy.h"
#include "play/game.h"
#include "play/level.h"
#include "tests/support/case_names.h"
#include "tests/support/game_fixture.h"

namespace {

// A file that can't be opened gives an empty string rather than an error, because nothing is
// copied from the stream. The caller has to test for empty text, as the shipped level test does.
// Binary mode keeps the line ends as they are in the file.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The number is padded to two digits, so 3 gives level03.lvs and 12 gives level12.lvs. The name
// begins with a slash, so IONTIDE_SOURCE_DIR is joined as it stands.
std::string level_source_path(int n) {
  char name[64];
  snprintf(name, sizeof name, "/assets/levels/level%02d.lvs", n);
  return std::string(IONTIDE_SOURCE_DIR) + name;
}

// ---------------------------------------------------------------- checker

struct BrokenScript {
  // Names the test instance through CaseName, so it has to be unique in the list and made of
  // characters a test name allows.
  const char *name;
  std::string text;
  const char *message;  // a part of the first error's text
  // Records count from 1 here, and 0 means that the error belongs to no record, as when the end
  // record is missing.
  int record;
  // Line and column count from 1 too. Faults in a single value point at that value, while faults
  // of a whole path or flight point at the record's first column.
  int line;
  int column;
};

// `n` line enemies due at `time`, each crossing the screen in 234 frames.
std::string crowd(int n, int time) {
  // The number that closes a line is the time of the record after it, so the first enemy takes its
  // time from the text in front. In "0\n" + crowd(19, 0) + "1 0 0 660 300 -3 0 233\n" + crowd(1,
  // 300), twenty enemies start at 0, the last one at 233, and 300 is the time of whatever follows.
  std::string s;
  // Rows 10 pixels apart keep even the 21st enemy, at y 260, inside the playfield, so that a crowd
  // raises no path error of its own.
  for (int i = 0; i < n; i++)
    s += "1 0 0 660 " + std::to_string(60 + i * 10) + " -3 0 " +
         std::to_string(time) + "\n";
  return s;
}

class CheckerRejects : public testing::TestWithParam<BrokenScript> {};

TEST_P(CheckerRejects, NamesTheRecordAndPosition) {
  const BrokenScript &b = GetParam();
  LevelCheck check = check_level_script(b.text);
  // Fatal on purpose: with no error in the list, `first` would stay null and the checks below
  // would dereference it.
  ASSERT_GT(check.error_count(), 0) << b.text;
  const LevelIssue *first = nullptr;
  // Warnings are passed over and later errors ignored, so a fixture may set off further issues as
  // long as its own error comes first.
  for (const LevelIssue &i : check.issues)
    if (i.error && !first) first = &i;
  EXPECT_NE(first->message.find(b.message), std::string::npos)
      << first->message;
  EXPECT_EQ(first->record, b.record);
  EXPECT_EQ(first->at.line, b.line);
  EXPECT_EQ(first->at.column, b.column);
  std::string shown = format_level_issue("x.lvl", *first);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the line begins with file, line, column and "error: ".
  EXPECT_EQ(shown.rfind("x.lvl:" + std::to_string(b.line) + ":" +
                            std::to_string(b.column) + ": error: ",
                        0),
            0u)
      << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CheckerRejects,
    testing::Values(
        BrokenScript{"BadKind", "0\n1 0 0 660 100 -3 0 5\n7 1 0 9\n-1 0 0\n",
                     "unknown record kind 7", 2, 3, 1},
        BrokenScript{"BadType", "0\n1 9 0 660 100 -3 0 5\n-1 0 0\n",
                     "enemy type 9", 1, 2, 3},
        BrokenScript{"BadBonus", "0\n1 0 7 660 100 -3 0 5\n-1 0 0\n", "bonus 7",
                     1, 2, 5},
        BrokenScript{"NegativeBonus", "0\n1 0 -1 660 100 -3 0 5\n-1 0 0\n",
                     "bonus -1", 1, 2, 5},
        BrokenScript{"TimeBackwards",
                     "10\n1 0 0 660 100 -3 0 20\n1 0 0 660 200 -3 0 15\n"
                     "-1 0 0\n",
                     "time 15 goes back before 20", 2, 3, 20},
        BrokenScript{"MissingEnd", "0\n1 0 0 660 100 -3 0 5\n",
                     "without an end record", 0, 3, 1},
        BrokenScript{"EndsInsideRecord", "0\n1 0 0 660 100\n",
                     "a path value is expected", 1, 3, 1},
        BrokenScript{"NotANumber", "0\n1 0 0 660 1OO -3 0 5\n-1 0 0\n",
                     "'1OO' is not a whole number", 1, 2, 11},
        BrokenScript{"HugePathValue",
                     "0\n1 0 0 660 100 -2147483648 0 5\n-1 0 0\n",
                     "beyond the 32767 pixels", 1, 2, 1},
        BrokenScript{"PathValueJustPastTheLimit",
                     "0\n1 0 0 660 100 -32768 0 5\n-1 0 0\n",
                     "beyond the 32767 pixels", 1, 2, 1},
        BrokenScript{"NeverEnters", "0\n1 0 0 660 100 3 0 5\n-1 0 0\n",
                     "never enters the playfield", 1, 2, 1},
        BrokenScript{"HidesBehindPanel", "0\n1 0 0 660 10 -3 0 5\n-1 0 0\n",
                     "never enters the playfield", 1, 2, 1},
        BrokenScript{"StartsInView",
                     "0\n0 0 0 300 200 200 200 100 200 -60 "
                     "200 5\n-1 0 0\n",
                     "appears in view at (300, 200)", 1, 2, 1},
        BrokenScript{"TwentyOneAlive", "0\n" + crowd(21, 0) + "-1 0 0\n",
                     "dropped: 20 enemies are already flying at frame 0", 21,
                     22, 1},
        // The first twenty leave at frame 234; one frame early is too soon.
        BrokenScript{"SlotStillBusy",
                     "0\n" + crowd(19, 0) + "1 0 0 660 300 -3 0 233\n" +
                         crowd(1, 300) + "-1 0 0\n",
                     "dropped: 20 enemies are already flying at frame 233", 21,
                     22, 1},
        BrokenScript{"AfterEnd", "0\n-1 0 0 5 1 0 0 660 100 -3 0\n",
                     "values after the end record", 1, 2, 10}),
    test_support::CaseName());

TEST(Checker, AcceptsAWellFormedScriptAndMeasuresIt) {
  // Twenty at once, the next one just as the first leave; an end record
  // followed by a time that is never used.
  std::string text = "0\n" + crowd(19, 0) + "1 0 2 660 300 -3 0 234\n" +
                     crowd(1, 2500) + "-1 0 0 2501\n";
  LevelCheck check = check_level_script(text);
  EXPECT_EQ(check.error_count(), 0);
  EXPECT_EQ(check.warning_count(), 0);
  EXPECT_EQ(check.end_frame, 2500);
  // The first twenty are freed at step 234, in the same frame in which the next one starts, so the
  // peak stays at 20 and nothing is dropped. One frame earlier is the SlotStillBusy fixture.
  EXPECT_EQ(check.peak_alive, 20);
  // 19 + 1 + 1 enemies and the end record, which is kept in the list with a negative kind. Code
  // that counts enemies has to skip it.
  ASSERT_EQ(check.records.size(), 22u);
  EXPECT_EQ(check.records[19].bonus_drop, 2);
  EXPECT_EQ(check.records[20].time, 234);
  EXPECT_EQ(check.record_at[1].line, 3);
}

TEST(Checker, WarnsWhenAPathEndsInView) {
  // 2 pixels a step: the path runs out at x 190, in the middle of the screen.
  LevelCheck check = check_level_script("0 1 0 0 660 100 -2 0 5 -1 0 0");
  // A path that ends in view is legal and only draws a warning, so error_count() alone does not
  // tell whether a level is free of remarks.
  EXPECT_EQ(check.error_count(), 0);
  ASSERT_EQ(check.warning_count(), 1);
  EXPECT_NE(check.issues[0].message.find("vanishes in view at (190, 100)"),
            std::string::npos);
}

TEST(Checker, FreeStepFollowsTheEnemyUpdateBounds) {
  struct Case {
    // free_step is the first step whose point is out of bounds, or 236 when the path ends before
    // that. An x of -40 is already out and 699 still in; a y of 0 is out and 449 still in. From
    // 660 at -3, step 233 is at -39, still in, and step 234 at -42.
    int x, y, dx, dy, free_step;
  } cases[] = {
      {660, 100, -3, 0, 234},  // x 660 - 3 * 234 = -42 <= -40
      {660, 100, -1, 0, 236},  // the path runs out first
      {660, 100, 0, -100, 1},  // y 0 is out
      {660, 449, 0, 0, 236},   // y 449 is still in
      {600, 100, 50, 0, 2},    // x 700 > 699
      {599, 100, 50, 0, 3},    // x 699 is still in
      {620, 100, -3, 0, 220},  // x -40 is out
  };
  for (const Case &c : cases) {
    LevelRecord r;
    r.kind = 1;
    // A line (kind 1) takes four values: the start x and y, then the pixels moved per step in x
    // and y.
    int pts[4] = {c.x, c.y, c.dx, c.dy};
    std::copy(pts, pts + 4, r.points);
    int px[PATH_POINTS], py[PATH_POINTS];
    build_record_path(r, px, py);
    EXPECT_EQ(path_free_step(px, py), c.free_step)
        << c.x << " " << c.y << " " << c.dx << " " << c.dy;
  }
}

// The checker builds paths by itself, and its findings about slots, views and pullers hold for the
// game only while both give the same points. A change to the path code on either side has to keep
// this equality.
TEST(Checker, PathsAreTheGames) {
  LevelRecord r;
  r.kind = 0;
  // A spline (kind 0) takes eight values, four points of x and y. Uneven points on both axes make
  // a difference in rounding likely to show.
  int pts[8] = {660, 100, 300, 400, 200, -50, -60, 250};
  std::copy(pts, pts + 8, r.points);
  int px[PATH_POINTS], py[PATH_POINTS];
  build_record_path(r, px, py);
  GameFixture game;
  Enemy e = {};
  init_enemy(game, e, r.points, 0, 0, 0);
  for (int i = 0; i < PATH_POINTS; i++) {
    ASSERT_EQ(px[i], e.path_x[i]) << i;
    ASSERT_EQ(py[i], e.path_y[i]) << i;
  }
}

// A record flying a flat line from x 660 at 3 pixels a frame, which frees
// it at step 234: in flight from `time` to `time` + 233.
LevelRecord crossing(int time, int type, int y) {
  // Only the fields set here differ from a default record. Type 3 is the puller that the counts
  // below look for, 0 a fighter and 2 a drone.
  LevelRecord r;
  r.time = time;
  r.kind = 1;
  r.type = type;
  int pts[4] = {660, y, -3, 0};
  std::copy(pts, pts + 4, r.points);
  return r;
}

// Each pair of cases sits on both sides of a limit. A puller from frame 0 flies through frame 233,
// so a second one at 233 overlaps and one at 234 does not. A negative time means that the enemy
// set off before the level: from -100 it flies through frame 133, so 133 overlaps and 134 does
// not.
TEST(Checker, CountsThePullersInFlightAtOnce) {
  struct Case {
    const char *name;
    std::vector<LevelRecord> records;
    int most;
  } cases[] = {
      {"overlapping", {crossing(0, 3, 100), crossing(100, 3, 300)}, 2},
      {"one frame apart", {crossing(0, 3, 100), crossing(233, 3, 300)}, 2},
      {"one after the other", {crossing(0, 3, 100), crossing(234, 3, 300)}, 1},
      {"a fighter beside", {crossing(0, 3, 100), crossing(10, 0, 300)}, 1},
      {"carried over", {crossing(-100, 3, 100), crossing(133, 3, 300)}, 2},
      {"gone before", {crossing(-100, 3, 100), crossing(134, 3, 300)}, 1},
  };
  // The limit of 1000 frames lies beyond the last flight in the cases, which ends at 234 + 233 =
  // 467, so it cuts nothing off.
  for (const Case &c : cases)
    EXPECT_EQ(most_pullers_at_once(c.records, 1000), c.most) << c.name;
}

TEST(Checker, CarriesTheEnemiesStillFlyingIntoTheNextLevel) {
  // A puller at frame 100 and a drone at 10; the end record is read in
  // frame 200, so the next level starts with the puller 101 steps along.
  LevelCheck check = check_level_script(
      "10 1 2 0 660 100 -3 0 100 1 3 0 660 200 -3 0 200 -1 0 0");
  // Has to hold first: the carried records are only worth comparing when both enemies were read
  // and accepted.
  ASSERT_EQ(check.error_count(), 0);
  std::vector<LevelRecord> carried = records_carried_over(check);
  // The drone from frame 10 would fly through frame 243, so it is still up at the end too. The end
  // record is not carried.
  ASSERT_EQ(carried.size(), 2u);
  // Times are moved back by the end frame plus one, 200 + 1, so a carried time is minus the steps
  // already flown. The puller's 100 - 201 = -101 stands for 101 steps along its path.
  EXPECT_EQ(carried[0].time, 10 - 201);
  EXPECT_EQ(carried[1].time, 100 - 201);
  EXPECT_EQ(carried[1].type, 3);
  // Gone by the end: a drone at 0 is freed at step 234.
  EXPECT_TRUE(records_carried_over(
                  check_level_script("0 1 2 0 660 100 -3 0 300 -1 0 0"))
                  .empty());
}

TEST(Checker, FindsTheShipRowsFiredAlongEarly) {
  // The firing test: the ship's 50 rows hold the enemy's top (200) or the
  // row 30 below it (230), so a ship with its top at 151..229.
  struct Case {
    const char *name;
    std::vector<LevelRecord> records;
    // A row is the ship's top y. The limits are strict: y < 200 < y + 50 gives 151..199 and y <
    // 230 < y + 50 gives 181..229, together 151..229. The window is open at its end, so a fighter
    // that starts at frame 150 falls outside 150 frames.
    int first, last;  // rows fired along, or -1
  } cases[] = {
      {"a fighter at once", {crossing(0, 0, 200)}, 151, 229},
      {"flying on from before", {crossing(-100, 0, 200)}, 151, 229},
      {"a fighter after 3 s", {crossing(150, 0, 200)}, -1, -1},
      {"a drone", {crossing(0, 2, 200)}, -1, -1},
  };
  for (const Case &c : cases) {
    std::vector<bool> rows = rows_fired_along(c.records, 150);
    int first = -1, last = -1;
    for (int y = 0; y < static_cast<int>(rows.size()); y++)
      if (rows[y]) {
        if (first < 0) first = y;
        last = y;
      }
    EXPECT_EQ(first, c.first) << c.name;
    EXPECT_EQ(last, c.last) << c.name;
    if (c.first >= 0) {
      // First and last alone would miss a hole between the two ranges, so each row from one to the
      // other is checked.
      for (int y = c.first; y <= c.last; y++) EXPECT_TRUE(rows[y]) << c.name;
    }
  }
  // An enemy left of the ship does not fire.
  LevelRecord behind = crossing(0, 0, 200);
  // With its x at 5 and no movement, the enemy stays left of the ship, whose x is given as 10 in
  // the last argument.
  behind.points[0] = 5;
  behind.points[2] = 0;
  std::vector<bool> rows = rows_fired_along({behind}, 150, 10);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), true), 0);
}

// ---------------------------------------------------------------- compiler

struct Snippet {
  const char *name;
  const char *source;   // between a wave at 1s and the end at 20s
  // The text starts with 50, the wave's 1s at 50 frames a second, and the 1000 before the end
  // record is the end at 20s. As in any script, the number closing a line is the time of the next
  // record.
  const char *records;  // the script text that comes out
};

class CompilerEmits : public testing::TestWithParam<Snippet> {};

TEST_P(CompilerEmits, TheseRecords) {
  // The snippet is put on lines of its own after the wave line, so its delays count from frame 50.
  std::string source = std::string("level \"t\"\nwave \"w\" at 1s\n") +
                       GetParam().source + "\nend at 20s\n";
  CompiledLevel level;
  std::vector<LevelSourceError> errors;
  // The message reads errors[0] only when the assertion fails; after a successful compile the list
  // may be empty.
  ASSERT_TRUE(compile_level_source(source, level, errors))
      << format_source_error("t.lvs", errors[0]);
  EXPECT_EQ(format_level_script(level.records), GetParam().records);
}

// Some results worked out: the trail's 0.5s is 25 frames, so 50, 75 and 100. The vee's leader
// flies at y 200, and its wings at 170 and 230 start together 5 frames later. Mirror adds a copy
// at 450 - 10 - 30 = 410 with the y step negated, while flip replaces the path: 450 - 60 - 15 =
// 375. The sweep's thirds would be at y 120 and 140; the bend moves them by 35 in opposite
// directions, to 155 and 105.
INSTANTIATE_TEST_SUITE_P(
    Snippets, CompilerEmits,
    testing::Values(
        Snippet{"SingleLine", "single type fighter line 660 100 step -3 0",
                "50\n1 0 0 660 100 -3 0 1000\n-1 0 0\n"},
        Snippet{"TypeByNumberAndFrames",
                "+10f single type 4 bonus 3 line 660 100 step -4 1",
                "60\n1 4 3 660 100 -4 1 1000\n-1 0 0\n"},
        Snippet{"TrailLastCarriesTheBonus",
                "trail 3 every 0.5s type ace line 660 90 step -3 0 bonus life",
                "50\n1 1 0 660 90 -3 0 75\n1 1 0 660 90 -3 0 100\n"
                "1 1 3 660 90 -3 0 1000\n-1 0 0\n"},
        Snippet{"ColumnFirstCarries",
                "column 3 gap 40 type drone line 660 80 step -3 0 bonus "
                "weapon on first",
                "50\n1 2 1 660 80 -3 0 50\n1 2 0 660 120 -3 0 50\n"
                "1 2 0 660 160 -3 0 1000\n-1 0 0\n"},
        Snippet{"StaggeredColumnAll",
                "column 2 gap 50 every 4f type drone line 660 80 step -3 0 "
                "bonus points on all",
                "50\n1 2 2 660 80 -3 0 54\n1 2 2 660 130 -3 0 1000\n"
                "-1 0 0\n"},
        Snippet{"Vee",
                "vee 3 gap 30 every 0.1s type raider line 660 200 "
                "step -3 0",
                "50\n1 6 0 660 200 -3 0 55\n1 6 0 660 170 -3 0 55\n"
                "1 6 0 660 230 -3 0 1000\n-1 0 0\n"},
        // The mirror line is row 225: y becomes 450 - y - height.
        Snippet{"MirrorCopyCarriesNoBonus",
                "single type fighter line 660 10 step -2 3 bonus life mirror",
                "50\n1 0 3 660 10 -2 3 50\n1 0 0 660 410 -2 -3 1000\n"
                "-1 0 0\n"},
        Snippet{"Flip",
                "single type needle spline 660 60 300 60 200 300 -60 "
                "200 flip",
                "50\n0 5 0 660 375 300 375 200 135 -60 235 1000\n-1 0 0\n"},
        // bend 10 pushes the thirds by 35 (S) or 13 (bow) pixels.
        Snippet{"Sweep", "single type fighter sweep 100 to 160 bend 10",
                "50\n0 0 0 660 100 420 155 180 105 -60 160 1000\n-1 0 0\n"},
        Snippet{"ArcWithEnds",
                "single type fighter arc 300 to 300 bend -30 enter 650 exit "
                "-150",
                "50\n0 0 0 650 300 384 260 118 260 -150 300 1000\n-1 0 0\n"},
        // Round at x 120: the middle points sit at (4 * 120 - 660) / 3.
        Snippet{"Uturn", "single type puller uturn 100 to 300 reach 120",
                "50\n0 3 0 660 100 -60 100 -60 300 660 300 1000\n-1 0 0\n"},
        // Formations of one wave come out in time order.
        Snippet{"SortedByTime",
                "+2s single type drone line 660 80 step -3 0\n"
                "single type ace line 660 90 step -3 0\n"
                "+1s single type ace line 660 100 step -3 0",
                "50\n1 1 0 660 90 -3 0 100\n1 1 0 660 100 -3 0 150\n"
                "1 2 0 660 80 -3 0 1000\n-1 0 0\n"}),
    test_support::CaseName());

// A plus sign counts from the wave, not from the last formation: 2s is 100, +1.5s makes 175, +10f
// makes 185, and the end's +3s is 175 + 150 = 325. The source has no level line, so that line is
// optional.
TEST(Compiler, WaveTimesAddUp) {
  const char *source =
      "wave \"a\" at 2s\n"
      "  single type drone line 660 80 step -3 0  # comment\n"
      "wave \"b\" at +1.5s\n"
      "  +10f single type drone line 660 80 step -3 0\n"
      "end at +3s\n";
  CompiledLevel level;
  std::vector<LevelSourceError> errors;
  ASSERT_TRUE(compile_level_source(source, level, errors));
  ASSERT_EQ(level.waves.size(), 2u);
  EXPECT_EQ(level.waves[1].name, "b");
  EXPECT_EQ(level.waves[1].time, 175);
  ASSERT_EQ(level.records.size(), 3u);
  EXPECT_EQ(level.records[1].time, 185);
  EXPECT_EQ(level.records[2].time, 325);
  // Each record remembers its source line, counted from 1, so that a finding about a record can be
  // traced to the formation it came from.
  EXPECT_EQ(level.record_lines[1], 4);
}

struct BadSource {
  const char *name;
  const char *source;
  // A wrong word is reported at its first character. Something missing at the end of a line is
  // reported one column past it: "single type ace" has 15 characters, so NeedsPath expects column
  // 16.
  int line;
  int column;
  const char *message;
};

class CompilerRejects : public testing::TestWithParam<BadSource> {};

TEST_P(CompilerRejects, WithLineAndColumn) {
  const BadSource &b = GetParam();
  CompiledLevel level;
  std::vector<LevelSourceError> errors;
  EXPECT_FALSE(compile_level_source(b.source, level, errors));
  ASSERT_FALSE(errors.empty());
  // Only the first error is compared; the compiler may go on and report others after it.
  EXPECT_EQ(errors[0].line, b.line);
  EXPECT_EQ(errors[0].column, b.column);
  EXPECT_NE(errors[0].message.find(b.message), std::string::npos)
      << errors[0].message;
  EXPECT_EQ(format_source_error("l.lvs", errors[0])
                .rfind("l.lvs:" + std::to_string(b.line) + ":" +
                           std::to_string(b.column) + ": error: ",
                       0),
            0u);
}

#define WAVE "wave \"w\" at 1s\n"
#define END "\nend at 10s\n"
INSTANTIATE_TEST_SUITE_P(
    Sources, CompilerRejects,
    testing::Values(
        BadSource{"UnknownFormation",
                  WAVE "  tral 3 every 1s type ace line 660 90 step -3 0" END,
                  2, 3, "unknown formation 'tral'"},
        BadSource{"UnknownType",
                  WAVE "single type dragon line 660 90 step -3 0" END, 2, 13,
                  "unknown enemy type 'dragon'"},
        BadSource{"TypeOutOfRange",
                  WAVE "single type 7 line 660 90 step -3 0" END, 2, 13,
                  "enemy type 7 is not 0..6"},
        BadSource{"UnknownBonus",
                  WAVE "single type ace bonus cake line 660 90 step -3 0" END,
                  2, 23, "unknown bonus 'cake'"},
        BadSource{"NeedsType", WAVE "single line 660 90 step -3 0" END, 2, 29,
                  "needs 'type'"},
        BadSource{"NeedsPath", WAVE "single type ace" END, 2, 16,
                  "needs a path"},
        BadSource{"MissingStep", WAVE "single type ace line 660 90 -3 0" END, 2,
                  29, "expected 'step'"},
        BadSource{"TimeWithoutUnit", "wave \"w\" at 12\n" END, 1, 13,
                  "unit s (seconds) or f (frames)"},
        BadSource{"FractionalFrames", "wave \"w\" at 1.5f\n" END, 1, 13,
                  "whole number"},
        BadSource{"TooMany",
                  WAVE "trail 21 every 1s type ace line 660 90 step -3 0" END,
                  2, 7, "1 to 20 enemies"},
        BadSource{"TrailNeedsEvery",
                  WAVE "trail 3 type ace line 660 90 step -3 0" END, 2, 39,
                  "trail needs 'every'"},
        BadSource{"BonusOnMissingMember",
                  WAVE "trail 3 every 1s type ace bonus life on 4 line 660 90 "
                       "step -3 0" END,
                  2, 41, "no enemy 4 in a formation of 3"},
        BadSource{"FormationBeforeWave",
                  "single type ace line 660 90 step -3 0" END, 1, 1,
                  "needs a 'wave' line above it"},
        BadSource{"UnclosedName", "wave \"w at 1s\n" END, 1, 6,
                  "no closing quote"},
        BadSource{"StrayCharacter", WAVE "single type ace ; line" END, 2, 17,
                  "unexpected character ';'"},
        BadSource{"AfterTheEnd",
                  WAVE "+12s single type ace line 660 90 step -3 0" END, 2, 1,
                  "after the end at frame 500"},
        BadSource{"MissingEnd", WAVE "single type ace line 660 90 step -3 0\n",
                  3, 1, "needs an 'end at' line"},
        BadSource{"LineAfterEnd",
                  WAVE "single type ace line 660 90 step -3 0" END "wave "
                       "\"x\" at 20s\n",
                  4, 1, "nothing may follow 'end'"}),
    test_support::CaseName());

// ---------------------------------------------------------------- bot

// Frames of play with `keys` setting key[] before each; false once the ship
// has been hit.
bool survives(Game &game, LevelState &level, int frames,
              const KeySource &keys) {
  // Needs a ship in state SHIP_ALIVE at the start, since any other state counts as a hit, an
  // invulnerable one included. An empty `keys` is not called and leaves key[] as it is.
  for (int i = 0; i < frames; i++) {
    if (keys) keys(game, 0, level.frame);
    run_frame_headless(game, level);
    if (game.player.state != SHIP_ALIVE) return false;
  }
  return true;
}

// An enemy shot flying at the ship (rows 200..249) in a row that the ship's
// own shots (rows 220..229) do not cover: the ship has to move.
TEST(Bot, DodgesAShotItCannotShootDown) {
  // Both rows hit the ship but miss its own shots: 200 lies above rows 220..229 and 238 below
  // them, so firing alone can't pass the test.
  for (int row : {200, 238}) {
    for (unsigned seed = 1; seed <= 4; seed++) {
      // The run without the bot is the control: the ship has to be hit there, or surviving with
      // the bot would prove nothing.
      for (bool with_bot : {false, true}) {
        GameFixture game;
        LevelState level;
        // The end record at 5000 is far beyond the 90 frames played, so the level brings no
        // enemies of its own and does not end during the test.
        start_level(game, level, script_from("5000 -1 0 0"));
        init_shot(game.enemies[0].shots[0], 400, row, 400, row, 1,
                  dat_bitmap(game.level_dat, LEVEL_DAT_ENEMY_SHOT));
        Bot bot;
        init_bot(bot, seed);
        KeySource keys = with_bot ? bot_key_source(bot) : KeySource();
        // Standing still is fatal; the bot gets out of the way.
        EXPECT_EQ(survives(game, level, 90, keys), with_bot)
            << "row " << row << " seed " << seed;
      }
    }
  }
}

TEST(Bot, LinesUpOnAnEnemyAndShootsItDown) {
  for (unsigned seed = 1; seed <= 4; seed++) {
    GameFixture game;
    LevelState level;
    // A drone that never fires, well above the ship's row.
    start_level(game, level, script_from("0 1 2 0 660 90 -3 0 5000 -1 0 0"));
    Bot bot;
    init_bot(bot, seed);
    // 200 frames are fewer than the 234 the drone needs to leave, so the bot has to hit it while
    // it is still crossing.
    EXPECT_TRUE(survives(game, level, 200, bot_key_source(bot))) << seed;
    // An exact score: the one drone is shot down, and nothing else adds points.
    EXPECT_EQ(game.player.score, 300) << seed;
  }
}

// ---------------------------------------------------------------- levels

TEST(ShippedLevels, CompileAndPassTheChecker) {
  // Collected over all twelve levels and compared after the loop, so a single level need not use
  // each type or bonus.
  std::set<int> types, drops;
  for (int n = 1; n <= 12; n++) {
    std::string source = slurp(level_source_path(n));
    ASSERT_FALSE(source.empty()) << level_source_path(n);
    CompiledLevel level;
    std::vector<LevelSourceError> errors;
    ASSERT_TRUE(compile_level_source(source, level, errors))
        << format_source_error(level_source_path(n), errors[0]);
    // Two slots stay free for the explosions of kills, as the build checks.
    LevelCheck check =
        check_level_script(format_level_script(level.records), 18);
    // Warnings fail the test as well as errors, so a shipped path may not even end in view.
    for (const LevelIssue &issue : check.issues)
      ADD_FAILURE() << format_level_issue(level_source_path(n), issue);
    // Divides as a double, so that 2249 frames count as 44.98 seconds and fail the lower limit of
    // 45.
    double seconds = check.end_frame / double(LEVEL_FRAMES_PER_SECOND);
    EXPECT_GE(seconds, 45) << n;
    EXPECT_LE(seconds, 120) << n;
    int enemies = 0;
    for (const LevelRecord &r : check.records) {
      // The end record has a negative kind and carries no enemy.
      if (r.kind < 0) continue;
      enemies++;
      types.insert(r.type);
      // A drop of 0 means that the enemy leaves no bonus, so it stays out of the set.
      if (r.bonus_drop > 0) drops.insert(r.bonus_drop);
    }
    EXPECT_GT(enemies, 0) << n;
  }
  // Compared for equality: a type that no level uses fails here, and so does one outside 0..6. The
  // bonuses 1..6 are held to the same rule.
  EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(drops, (std::set<int>{1, 2, 3, 4, 5, 6}));
}

}  // namespace
