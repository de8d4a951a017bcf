// The pad in the level's key step: as the keys it stands for held, combined
// with the keyboard, and Start pausing only on a press begun in the level.
#include <allegro.h>
#include <gtest/gtest.h>

#include <vector>

#include "play/game.h"
#include "play/level.h"
#include "play/ship.h"
#include "tests/support/game_fixture.h"
#include "tests/support/support.h"

namespace {

struct SteerCase {
  const char *what;
  unsigned pad;
  int key;  // held with the pad, or 0
  int x, y;
  int expect_x, expect_y;
};

// Each direction steps as its arrow key does, bounds and all; with the key
// held too it steps once, not twice.
TEST(LevelPad, SteersAsTheArrowKeysHeld) {
  const SteerCase cases[] = {
      {"up", PAD_UP, 0, 100, 200, 100, 196},
      {"down", PAD_DOWN, 0, 100, 200, 100, 204},
      {"left steps three", PAD_LEFT, 0, 100, 200, 97, 200},
      {"right", PAD_RIGHT, 0, 100, 200, 104, 200},
      {"up at the bound", PAD_UP, 0, 100, 60, 100, 60},
      {"right past the bound", PAD_RIGHT, 0, 580, 200, 580, 200},
      {"diagonal", PAD_DOWN | PAD_LEFT, 0, 100, 200, 97, 204},
      {"right with the Right key", PAD_RIGHT, KEY_RIGHT, 100, 200, 104, 200},
      {"up with the Up key", PAD_UP, KEY_UP, 100, 200, 100, 196},
      {"left stick left, Right key", PAD_LEFT, KEY_RIGHT, 100, 200, 101, 200},
  };
  for (const SteerCase &c : cases) {
    SCOPED_TRACE(c.what);
    GameFixture game;
    LevelState level;
    game.player.x = c.x;
    game.player.y = c.y;
    if (c.key) key[c.key] = 1;
    handle_level_keys(game, level, c.pad);
    EXPECT_EQ(game.player.x, c.expect_x);
    EXPECT_EQ(game.player.y, c.expect_y);
    // An exploding ship does not steer.
    game.player.x = c.x;
    game.player.y = c.y;
    game.player.state = SHIP_EXPLODING;
    handle_level_keys(game, level, c.pad);
    EXPECT_EQ(game.player.x, c.x);
    EXPECT_EQ(game.player.y, c.y);
    test_support::release_all_keys();
  }
}

// What the ship's weapons do over some frames of holding `key` or `pad`.
struct WeaponTrace {
  std::vector<int> special_states;
  std::vector<int> shots_in_flight;
};

WeaponTrace hold_for_frames(int held_key, unsigned pad, int frames) {
  GameFixture game;
  LevelState level;
  WeaponTrace trace;
  for (int f = 0; f < frames; f++) {
    if (held_key) key[held_key] = 1;
    handle_level_keys(game, level, pad);
    if (held_key) key[held_key] = 0;
    level.frame = level.frame + 1;
    update_special_timers(game, level.frame);
    // The shots fly as the draw pass would move them, so that the fire-rate
    // rule lets the next one go.
    int flying = 0;
    for (Shot &s : game.player.shots) {
      if (s.state != 1) continue;
      flying++;
      s.x += 6;
    }
    trace.special_states.push_back(game.player.special.state);
    trace.shots_in_flight.push_back(flying);
  }
  return trace;
}

// Button 1 is Space held and button 2 exactly Left Control held: the weapon
// launches, stops and detonates on the same frames.
TEST(LevelPad, ButtonsOneAndTwoAreSpaceAndLeftControlHeld) {
  WeaponTrace by_key = hold_for_frames(KEY_LCONTROL, 0, 80);
  WeaponTrace by_pad = hold_for_frames(0, PAD_SPECIAL, 80);
  EXPECT_EQ(by_pad.special_states, by_key.special_states);
  EXPECT_EQ(by_key.special_states[0], SPECIAL_FLYING);
  EXPECT_EQ(by_key.special_states[79], SPECIAL_EXPLODING);

  WeaponTrace fire_key = hold_for_frames(KEY_SPACE, 0, 60);
  WeaponTrace fire_pad = hold_for_frames(0, PAD_FIRE, 60);
  EXPECT_EQ(fire_pad.shots_in_flight, fire_key.shots_in_flight);
  EXPECT_GT(fire_key.shots_in_flight[59], 1);
}

// The pause's wait: keypressed() answers yes at once and counts the pauses.
int pauses = 0;
int count_pause() {
  pauses++;
  return TRUE;
}

// Start held since the level began does not pause; let go and pressed
// again, it does.
TEST(LevelPad, StartPausesOnlyWhenPressedInTheLevel) {
  GameFixture game;
  pauses = 0;
  install_keyboard_hooks(count_pause, nullptr);
  LevelState level;
  start_level(game, level, script_from("100000 -1 0 0"));
  open_pad_presses(level.pad, PAD_START);  // held as the level began
  handle_level_keys(game, level, PAD_START);
  handle_level_keys(game, level, PAD_START | PAD_FIRE);
  EXPECT_EQ(pauses, 0);
  handle_level_keys(game, level, 0);
  handle_level_keys(game, level, PAD_START);
  EXPECT_EQ(pauses, 1);
  install_keyboard_hooks(nullptr, nullptr);
}

}  // namespace
