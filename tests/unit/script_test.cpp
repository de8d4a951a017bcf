// The level script's record loop: timing, spawns, end records, failures.
#include "play/script.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "highscore/table.h"
#include "play/enemy.h"
#include "play/game.h"
#include "play/level.h"
#include "tests/support/case_names.h"
#include "tests/support/game_fixture.h"
#include "tests/support/support.h"

namespace {

struct Spawn {
  int frame, slot, type, x, y;
};

struct ScriptCase {
  const char *name;
  const char *script;  // null: the file did not open
  std::vector<Spawn> spawns;
  int frames_run;  // frames of the level until its result is set
  int result;
};

class RecordLoop : public testing::TestWithParam<ScriptCase> {};

TEST_P(RecordLoop, SpawnsAndResult) {
  const ScriptCase &c = GetParam();
  GameFixture game;
  LevelState level;
  start_level(game, level, c.script ? script_from(c.script) : nullptr);
  std::vector<Spawn> seen;
  int frames = 0;
  while (game.level_result == LEVEL_RUNNING && frames < 200) {
    int f = level.frame;
    int before[ENEMY_SLOTS];
    for (int i = 0; i < ENEMY_SLOTS; i++) before[i] = game.enemies[i].state;
    check_script_failed(game, level);
    read_due_records(game, level);
    for (int i = 0; i < ENEMY_SLOTS; i++)
      if (before[i] == ENEMY_FREE && game.enemies[i].state != ENEMY_FREE)
        seen.push_back({f, i, game.enemies[i].type, game.enemies[i].path_x[0],
                        game.enemies[i].path_y[0]});
    level.frame++;
    frames++;
  }
  EXPECT_EQ(game.level_result, c.result);
  EXPECT_EQ(frames, c.frames_run);
  ASSERT_EQ(seen.size(), c.spawns.size());
  for (size_t i = 0; i < seen.size(); i++) {
    EXPECT_EQ(seen[i].frame, c.spawns[i].frame) << "spawn " << i;
    EXPECT_EQ(seen[i].slot, c.spawns[i].slot) << "spawn " << i;
    EXPECT_EQ(seen[i].type, c.spawns[i].type) << "spawn " << i;
    EXPECT_EQ(seen[i].x, c.spawns[i].x) << "spawn " << i;
    EXPECT_EQ(seen[i].y, c.spawns[i].y) << "spawn " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RecordLoop,
    testing::Values(
        ScriptCase{"worked_example",
                   "0 0 2 0 100 100 300 50 500 350 700 200 0 -1 0 0",
                   {{0, 0, 2, 100, 100}},
                   1,
                   LEVEL_NEXT},
        ScriptCase{"empty", "", {}, 1, LEVEL_WON},
        ScriptCase{"missing", nullptr, {}, 1, LEVEL_WON},
        // The second record's time (3) is earlier than the first's (5).
        ScriptCase{"time_goes_backwards",
                   "5 1 0 0 600 100 -1 0 3 1 4 0 600 200 -1 0 9 -1 0 0",
                   {{5, 0, 0, 600, 100}, {5, 1, 4, 600, 200}},
                   10,
                   LEVEL_NEXT},
        ScriptCase{"two_in_one_frame",
                   "2 1 1 0 600 80 -1 0 2 1 6 0 600 90 -1 0 4 -1 0 0",
                   {{2, 0, 1, 600, 80}, {2, 1, 6, 600, 90}},
                   5,
                   LEVEL_NEXT},
        // Cut inside a record: nothing of it spawns; the next frame wins.
        ScriptCase{"cut_inside_record", "0 1 2 0 600 100", {}, 2, LEVEL_WON},
        ScriptCase{"no_end_record",
                   "0 1 2 0 600 100 -1 0 3 1 3 0 600 300 -1 0",
                   {{0, 0, 2, 600, 100}, {3, 1, 3, 600, 300}},
                   5,
                   LEVEL_WON},
        // A type, bonus or kind the game lacks is read past, not spawned.
        ScriptCase{"rejected_records",
                   "0 1 7 0 600 100 -1 0 0 1 2 7 600 110 -1 0 0 2 1 0 "
                   "0 1 1 -3 600 120 -1 0 0 -1 0 0",
                   {{0, 0, 1, 600, 120}},
                   1,
                   LEVEL_NEXT},
        // The last type and the last bonus are the game's own.
        ScriptCase{"last_type_and_bonus",
                   "0 1 6 6 600 100 -1 0 0 -1 0 0",
                   {{0, 0, 6, 600, 100}},
                   1,
                   LEVEL_NEXT},
        // A record after the end record in the same frame does not spawn.
        ScriptCase{"record_after_end",
                   "0 -1 0 0 0 1 2 0 600 100 -1 0 50",
                   {},
                   1,
                   LEVEL_NEXT}),
    test_support::CaseName());

TEST(RecordLoop, SpawnBlanksTheFirstPathPoint) {
  GameFixture game;
  clear_to_color(game.back_buffer, makecol(255, 255, 255));
  LevelState level;
  start_level(game, level, script_from("0 1 2 0 100 120 -1 0 500"));
  clear_to_color(game.back_buffer, makecol(255, 255, 255));
  read_due_records(game, level);
  EXPECT_EQ(getpixel(game.back_buffer, 100, 120), 0);
  EXPECT_EQ(getpixel(game.back_buffer, 130, 150), 0);
  EXPECT_NE(getpixel(game.back_buffer, 131, 150), 0);
  EXPECT_NE(getpixel(game.back_buffer, 99, 120), 0);
}

TEST(RecordLoop, FullTableDropsTheSpawnAndReadsOn) {
  GameFixture game;
  for (Enemy &e : game.enemies) e.state = ENEMY_FLYING;
  LevelState level;
  start_level(
      game, level,
      script_from("0 1 2 0 600 100 -1 0 1 1 5 0 600 200 -1 0 2 -1 0 0"));
  read_due_records(game, level);
  level.frame = 1;
  game.enemies[7].state = ENEMY_FREE;
  read_due_records(game, level);
  EXPECT_EQ(game.enemies[7].state, ENEMY_FLYING);
  EXPECT_EQ(game.enemies[7].type, 5);
}

}  // namespace

namespace {

// A pipe in a file's place reads as a file that does not open, instead of
// waiting for a writer.
TEST(OpenFiles, PipesReadAsMissing) {
  test_support::ScratchDir dir;
  ASSERT_EQ(mkfifo("level01.lvl", 0644), 0);
  ASSERT_EQ(mkfifo("score.hgs", 0644), 0);
  EXPECT_EQ(open_level_script("level01.lvl"), nullptr);
  EXPECT_EQ(open_level_script("absent.lvl"), nullptr);
  // Nor a folder or a device in the script's place.
  ASSERT_EQ(mkdir("level03.lvl", 0755), 0);
  ASSERT_EQ(symlink("/dev/zero", "level04.lvl"), 0);
  EXPECT_EQ(open_level_script("level03.lvl"), nullptr);
  EXPECT_EQ(open_level_script("level04.lvl"), nullptr);
  test_support::write_file("level02.lvl", "0 -1 0 0");
  EXPECT_NE(open_level_script("level02.lvl"), nullptr);
  HighScoreEntry table[HIGH_SCORE_ROWS];
  load_high_scores(table);  // would block on the pipe
  EXPECT_GT(table[0].score, 0);
}

}  // namespace
