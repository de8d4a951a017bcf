// Outside input the fuzzers and the bad-files table found faults with: a
// sound.opt that is not a regular file, and level records whose path or
// bonus values overflow the game's arithmetic.
#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "play/enemy.h"
#include "play/game.h"
#include "play/hits.h"
#include "play/level.h"
#include "play/script.h"
#include "settings/sound_settings.h"
#include "tests/support/game_fixture.h"
#include "tests/support/support.h"

namespace {

using test_support::ScratchDir;

// A folder gave volume 0 (it opens, then every read fails); a pipe would
// block the start-up until something wrote to it.
TEST(BadSoundOpt, AFolderOrPipeReadsAsAMissingFile) {
  for (bool pipe : {false, true}) {
    ScratchDir dir;
    ASSERT_EQ(pipe ? mkfifo("sound.opt", 0644) : mkdir("sound.opt", 0755), 0);
    sound_off = music_off = sfx_off = 7;
    volume = 7;
    load_sound_settings();
    EXPECT_EQ(sound_off, 0);
    EXPECT_EQ(music_off, 0);
    EXPECT_EQ(sfx_off, 0);
    EXPECT_EQ(volume, 128);
  }
}

// Each script spawns one record; only those whose path values stay within
// LEVEL_MAX_PATH_VALUE may fly (INT_MIN here overflowed the enemy update).
TEST(BadLevelRecord, PathValuesPastTheLimitAreReadPast) {
  struct Case {
    const char *script;
    bool spawns;
  } cases[] = {
      {"0 1 2 0 -2147483648 200 -5 0 0 -1 0 0", false},
      {"0 1 2 0 600 200 2147483647 0 0 -1 0 0", false},
      {"0 0 2 0 100 100 300 50 500 32768 700 200 0 -1 0 0", false},
      {"0 1 2 0 32767 200 -32767 0 0 -1 0 0", true},
      {"0 0 2 0 100 100 300 50 500 -32767 700 200 0 -1 0 0", true},
      // INT_MIN - 1 overflowed when the enemy dropped its bonus.
      {"0 1 2 -2147483648 600 200 -3 0 0 -1 0 0", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    GameFixture game;
    LevelState level;
    start_level(game, level, script_from(c.script));
    run_frame_headless(game, level);
    EXPECT_EQ(game.enemies[0].state != ENEMY_FREE, c.spawns);
    if (c.spawns) {
      EXPECT_GE(game.enemies[0].bonus_drop, 0);
      explode_enemy(game, game.enemies[0]);  // drops its bonus
    }
    for (int frame = 1; frame < 300 && game.level_result == LEVEL_RUNNING;
         frame++)
      run_frame_headless(game, level);
    // The end record after it is read all the same.
    EXPECT_EQ(game.level_result, LEVEL_NEXT);
    level.script.reset();
  }
}

}  // namespace
