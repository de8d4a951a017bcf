// The level loop: the ship's records per difficulty, the key table's bounds,
// and how level results add up into play_level's return value.
#include <allegro.h>
#include <gtest/gtest.h>

#include "platform/timers.h"
#include "play/driver.h"
#include "play/game.h"
#include "play/level.h"
#include "settings/sound_settings.h"
#include "tests/support/case_names.h"
#include "tests/support/game_fixture.h"

namespace {

TEST(PlayerShipInit, SlotsAndSpecialsFollowLives) {
  struct Case {
    int lives, shots, specials;
  } cases[] = {{5, 6, 7}, {3, 5, 5}, {1, 3, 3}};
  for (const Case &c : cases) {
    PlayerShip ship;
    ship.score = 999;
    ship.special.state = SPECIAL_FLYING;
    ship.init(10, 200, 25, 200, 50, 50, c.lives);
    EXPECT_EQ(ship.lives, c.lives);
    EXPECT_EQ(ship.shot_count, c.shots);
    EXPECT_EQ(static_cast<int>(ship.shots.size()), c.shots);
    EXPECT_EQ(ship.special_ammo, c.specials);
    EXPECT_EQ(ship.score, 0);
    EXPECT_EQ(ship.state, SHIP_ALIVE);
    EXPECT_EQ(ship.invulnerable_since, -1);
    EXPECT_EQ(ship.special.state, SPECIAL_IDLE);
    EXPECT_EQ(ship.shot_sprite_index, 6);
    for (const Shot &s : ship.shots) {
      EXPECT_EQ(s.state, 0);
      EXPECT_EQ(s.width, 30);
      EXPECT_EQ(s.height, 10);
    }
  }
  // Any other lives value keeps the slot and special counts it had.
  PlayerShip ship;
  ship.init(10, 200, 25, 200, 50, 50, 3);
  ship.init(10, 200, 25, 200, 50, 50, 4);
  EXPECT_EQ(ship.shot_count, 5);
  EXPECT_EQ(ship.special_ammo, 5);
  EXPECT_EQ(ship.lives, 4);
}

TEST(PlayerShipAddShot, AppendsAFreeSlotWithTheCurrentSprite) {
  GameFixture game;
  player.add_shot();
  ASSERT_EQ(player.shot_count, 6);
  ASSERT_EQ(player.shots.size(), 6u);
  const Shot &s = player.shots[5];
  EXPECT_EQ(s.state, 0);
  EXPECT_EQ(s.sprite, player.shot_sprite);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.width, 30);
}

// One frame's key step with `held` down, from the ship at (x, y).
struct BoundCase {
  const char *name;
  int held;
  int x, y;
  int expect_x, expect_y;
};

class KeyBounds : public testing::TestWithParam<BoundCase> {};

TEST_P(KeyBounds, TestedBeforeTheStep) {
  const BoundCase &c = GetParam();
  GameFixture game;
  LevelState level;
  player.x = c.x;
  player.y = c.y;
  key[c.held] = 1;
  handle_level_keys(level);
  EXPECT_EQ(player.x, c.expect_x);
  EXPECT_EQ(player.y, c.expect_y);
  // An exploding ship does not steer.
  player.x = c.x;
  player.y = c.y;
  player.state = SHIP_EXPLODING;
  handle_level_keys(level);
  EXPECT_EQ(player.x, c.x);
  EXPECT_EQ(player.y, c.y);
}

INSTANTIATE_TEST_SUITE_P(
    Arrows, KeyBounds,
    testing::Values(BoundCase{"up_above_bound", KEY_UP, 100, 61, 100, 57},
                    BoundCase{"up_at_bound", KEY_UP, 100, 60, 100, 60},
                    BoundCase{"down_at_bound", KEY_DOWN, 100, 344, 100, 348},
                    BoundCase{"down_past_bound", KEY_DOWN, 100, 345, 100, 345},
                    BoundCase{"left_steps_three", KEY_LEFT, 11, 200, 8, 200},
                    BoundCase{"left_at_bound", KEY_LEFT, 10, 200, 10, 200},
                    BoundCase{"right_at_bound", KEY_RIGHT, 579, 200, 583, 200},
                    BoundCase{"right_past_bound", KEY_RIGHT, 580, 200, 580,
                              200}),
    test_support::CaseName());

TEST(SoundKeys, ToggleOnlyTheInMemoryFlags) {
  GameFixture game;
  LevelState level;
  music_off = 0;
  sfx_off = 0;
  sound_off = 0;
  key[KEY_S] = 1;
  handle_level_keys(level);
  EXPECT_EQ(music_off, 1);
  EXPECT_EQ(sfx_off, 1);
  handle_level_keys(level);  // held: toggles again every frame
  EXPECT_EQ(music_off, 0);
  EXPECT_EQ(sfx_off, 0);
  key[KEY_S] = 0;
  // Music off, effects on: S switches both off.
  music_off = 1;
  key[KEY_S] = 1;
  handle_level_keys(level);
  EXPECT_EQ(music_off, 1);
  EXPECT_EQ(sfx_off, 1);
  key[KEY_S] = 0;
  key[KEY_D] = 1;
  handle_level_keys(level);
  EXPECT_EQ(music_off, 0);
  key[KEY_D] = 0;
  key[KEY_F] = 1;
  handle_level_keys(level);
  EXPECT_EQ(sfx_off, 0);
  // A flag holding another nonzero value is not toggled back.
  sfx_off = 5;
  handle_level_keys(level);
  EXPECT_EQ(sfx_off, 5);
  EXPECT_EQ(sound_off, 0);
}

// Level results raised in one frame add up; play_level's value follows.
struct ResultCase {
  const char *name;
  const char *script;  // null: the script did not open
  bool escape;
  int result, value, frames;
};

class LevelResults : public testing::TestWithParam<ResultCase> {};

TEST_P(LevelResults, SumAndReturnValue) {
  const ResultCase &c = GetParam();
  GameFixture game;
  std::unique_ptr<std::istream> script;
  if (c.script) script = script_from(c.script);
  int frames = 0;
  KeySource keys = [&](int, int) { key[KEY_ESC] = c.escape; };
  FrameSink sink = [&](const FrameReport &) {
    frames++;
    return true;
  };
  int value = play_level_headless(std::move(script), keys, sink);
  EXPECT_EQ(level_result, c.result);
  EXPECT_EQ(value, c.value);
  EXPECT_EQ(frames, c.frames);
}

INSTANTIATE_TEST_SUITE_P(
    Sums, LevelResults,
    testing::Values(
        ResultCase{"escape", "1000 -1 0 0", true, LEVEL_LOST, 0, 1},
        ResultCase{"end_record", "0 -1 0 0", false, LEVEL_NEXT, 2, 1},
        ResultCase{"escape_with_end_record_wins", "0 -1 0 0", true, LEVEL_WON,
                   1, 1},
        ResultCase{"missing_script_won_in_second_frame", nullptr, false,
                   LEVEL_WON, 1, 1},
        ResultCase{"escape_on_missing_script", nullptr, true, 4, 0, 1},
        ResultCase{"empty_script", "", false, LEVEL_WON, 1, 1},
        ResultCase{"cut_after_record", "0 1 2 0 5 100 0 0 5 end", false,
                   LEVEL_WON, 1, 7}),
    test_support::CaseName());

TEST(EndOfLevel, InvulnerabilityRestartsAgainstTheNewFrameCounter) {
  GameFixture game;
  player.state = SHIP_INVULNERABLE;
  player.invulnerable_since = 1234;
  LevelState level;
  start_level(level, script_from("100000 -1 0 0"));
  EXPECT_EQ(player.invulnerable_since, 200);
  for (int i = 0; i < 399; i++) run_frame_headless(level);
  EXPECT_EQ(player.state, SHIP_INVULNERABLE);
  run_frame_headless(level);  // frame 400
  EXPECT_EQ(player.state, SHIP_ALIVE);
  EXPECT_EQ(player.invulnerable_since, -1);
}

TEST(ExtraLife, ExcessIsDropped) {
  GameFixture game;
  player.life_points = 5350;
  check_extra_life();
  EXPECT_EQ(player.lives, 4);
  EXPECT_EQ(player.life_points, 0);
  player.life_points = 4999;
  check_extra_life();
  EXPECT_EQ(player.lives, 4);
}

TEST(FpsFigure, CountsFramesAgainstTheSixtyHertzCounter) {
  fps = 0;
  fps_frames = 0;
  fps_counter = 30;
  for (int i = 0; i < 25; i++) update_fps();
  EXPECT_EQ(fps, 0);  // the counter has not passed 59 yet
  fps_counter = 60;
  update_fps();
  EXPECT_EQ(fps, 26);
  EXPECT_EQ(fps_counter, 0);
  EXPECT_EQ(fps_frames, 0);
}

}  // namespace
