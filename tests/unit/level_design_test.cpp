// Tests of the shipped levels' shape: paths that move, and no stretch of
// empty starfield between waves or before a level's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "authoring/levels/level_check.h"
#include "tests/support/support.h"

namespace {

LevelCheck shipped_level(int n) {
  char name[32];
  snprintf(name, sizeof name, "/level/level%02d.lvl", n);
  std::string text = test_support::read_file(test_support::run_dir() + name);
  EXPECT_FALSE(text.empty()) << name;
  return check_level_script(text);
}

// Flat lines (no vertical movement) are the dullest path: at most a third
// of all the records of the twelve levels.
TEST(ShippedLevelDesign, AtMostAThirdOfThePathsAreFlatLines) {
  int records = 0, flat = 0;
  for (int n = 1; n <= 12; n++) {
    for (const LevelRecord &r : shipped_level(n).records) {
      if (r.kind < 0) continue;
      records++;
      if (r.kind == 1 && r.points[3] == 0) flat++;
    }
  }
  ASSERT_GT(records, 0);
  EXPECT_LE(3 * flat, records) << flat << " flat of " << records;
}

// A player who shoots everything down waits at most 3 seconds for the next
// enemy: from the start, between spawns, and from the last spawn to the end.
TEST(ShippedLevelDesign, ANewEnemyComesWithinThreeSeconds) {
  for (int n = 1; n <= 12; n++) {
    SCOPED_TRACE(n);
    LevelCheck check = shipped_level(n);
    int last = 0, longest = 0, at = 0;
    for (const LevelRecord &r : check.records) {
      if (r.time - last > longest) longest = r.time - last, at = last;
      last = std::max(last, r.time);
    }
    ASSERT_GE(check.end_frame, 0);
    EXPECT_LE(longest, 3 * LEVEL_FRAMES_PER_SECOND)
        << "nothing new from frame " << at << " for " << longest << " frames";
  }
}

// Calls `check_level` for each shipped level in the order a game plays
// them, with the records flying in it: its own and those that fly on from
// the level before.
template <typename Check>
void each_level_of_a_game(Check check_level) {
  std::vector<LevelRecord> carried;
  for (int n = 1; n <= 12; n++) {
    SCOPED_TRACE(n);
    LevelCheck check = shipped_level(n);
    std::vector<LevelRecord> flying = carried;
    flying.insert(flying.end(), check.records.begin(), check.records.end());
    check_level(check, flying);
    carried = records_carried_over(check);
  }
}

// A puller drags the ship 2 pixels a frame, and the ship steers 3 or 4:
// two pullers at once could out-pull it. In a game the enemies of one level
// fly on into the next, so those count too.
TEST(ShippedLevelDesign, NeverTwoPullersInFlightAtOnce) {
  each_level_of_a_game(
      [](const LevelCheck &check, const std::vector<LevelRecord> &flying) {
        int at = 0;
        EXPECT_LE(most_pullers_at_once(flying, check.end_frame + 1, &at), 1)
            << "from frame " << at;
      });
}

// Enemies that fire need time to be seen: in the first 3 seconds of a level
// none lines up on the rows where a game's ship starts it. Level 1 starts
// at row 200; later levels find the ship where the last one left it, which
// in balance runs of whole games is rows 150..299 in nine starts of ten or
// more at every level but level 5, which fires along no row early. The enemies
// that fly on from the level before count too.
TEST(ShippedLevelDesign, TheFirstThreeSecondsSpareTheStartRows) {
  each_level_of_a_game(
      [](const LevelCheck &, const std::vector<LevelRecord> &flying) {
        std::vector<bool> rows = rows_fired_along(flying, 3 * 50);
        EXPECT_FALSE(rows[200]);
        for (int y = 150; y < 300; y++) EXPECT_FALSE(rows[y]) << "row " << y;
      });
}

}  // namespace
