// The level loop: the ship's records per difficulty, the key table's bounds,
// the pause, the music rotation, how level results add up into play_level's
// return value, and what one level hands to the next.
#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "authoring/levels/driver.h"
#include "music/jgmod.h"
#include "music/music.h"
#include "music/player.h"
#include "platform/timers.h"
#include "play/game.h"
#include "play/game_loop.h"
#include "play/level.h"
#include "play/resources.h"
#include "play/state.h"
#include "settings/sound_settings.h"
#include "tests/support/case_names.h"
#include "tests/support/game_fixture.h"
#include "tests/support/support.h"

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
  game.player.add_shot();
  ASSERT_EQ(game.player.shot_count, 6);
  ASSERT_EQ(game.player.shots.size(), 6u);
  const Shot &s = game.player.shots[5];
  EXPECT_EQ(s.state, 0);
  EXPECT_EQ(s.sprite, game.player.shot_sprite);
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
  game.player.x = c.x;
  game.player.y = c.y;
  key[c.held] = 1;
  handle_level_keys(game, level);
  EXPECT_EQ(game.player.x, c.expect_x);
  EXPECT_EQ(game.player.y, c.expect_y);
  // An exploding ship does not steer.
  game.player.x = c.x;
  game.player.y = c.y;
  game.player.state = SHIP_EXPLODING;
  handle_level_keys(game, level);
  EXPECT_EQ(game.player.x, c.x);
  EXPECT_EQ(game.player.y, c.y);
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
  handle_level_keys(game, level);
  EXPECT_EQ(music_off, 1);
  EXPECT_EQ(sfx_off, 1);
  handle_level_keys(game, level);  // held: toggles again every frame
  EXPECT_EQ(music_off, 0);
  EXPECT_EQ(sfx_off, 0);
  key[KEY_S] = 0;
  // Music off, effects on: S switches both off.
  music_off = 1;
  key[KEY_S] = 1;
  handle_level_keys(game, level);
  EXPECT_EQ(music_off, 1);
  EXPECT_EQ(sfx_off, 1);
  key[KEY_S] = 0;
  key[KEY_D] = 1;
  handle_level_keys(game, level);
  EXPECT_EQ(music_off, 0);
  key[KEY_D] = 0;
  key[KEY_F] = 1;
  handle_level_keys(game, level);
  EXPECT_EQ(sfx_off, 0);
  // A flag holding another nonzero value is not toggled back.
  sfx_off = 5;
  handle_level_keys(game, level);
  EXPECT_EQ(sfx_off, 5);
  EXPECT_EQ(sound_off, 0);
}

// What one frame ends a level with, whatever else happened in it: an
// unreadable script wins, otherwise Escape or the last life lost loses,
// otherwise end records pass; play_level's value follows, and a lost or won
// game always reaches its end.
struct ResultCase {
  const char *name;
  const char *script;  // null: the script did not open
  bool escape;
  bool last_life_lost;  // the ship is dead from the first frame
  int result, value, frames;
};

// Notes the end of the game the level loop asks for.
class EndWatch : public HeadlessHost {
 public:
  EndWatch(KeySource keys, FrameSink sink)
      : HeadlessHost(std::move(keys), std::move(sink), 1 << 30, 1) {}
  void end_of_game(Game &game, LevelResult result) override {
    ends++;
    HeadlessHost::end_of_game(game, result);
  }
  int ends = 0;
};

class LevelResults : public testing::TestWithParam<ResultCase> {};

TEST_P(LevelResults, OneOfThreeAndTheEndOfTheGame) {
  const ResultCase &c = GetParam();
  GameFixture game;
  if (c.last_life_lost) game.player.state = SHIP_DEAD;
  std::unique_ptr<std::istream> script;
  if (c.script) script = script_from(c.script);
  int frames = 0;
  KeySource keys = [&](const Game &, int, int) { key[KEY_ESC] = c.escape; };
  FrameSink sink = [&](const Game &, const FrameReport &) {
    frames++;
    return true;
  };
  EndWatch host(keys, sink);
  int value = play_level(game, host, std::move(script));
  EXPECT_EQ(game.level_result, c.result);
  EXPECT_EQ(value, c.value);
  EXPECT_EQ(frames, c.frames);
  bool game_over = c.result == LEVEL_LOST || c.result == LEVEL_WON;
  EXPECT_EQ(host.ends, game_over ? 1 : 0);
  if (game_over) {
    EXPECT_EQ(host.game_end, c.result);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, LevelResults,
    testing::Values(
        ResultCase{"escape", "1000 -1 0 0", true, false, LEVEL_LOST, 0, 1},
        ResultCase{"end_record", "0 -1 0 0", false, false, LEVEL_NEXT, 2, 1},
        ResultCase{"two_end_records", "0 -1 0 0 0 -1 0 0", false, false,
                   LEVEL_NEXT, 2, 1},
        ResultCase{"escape_with_end_record_loses", "0 -1 0 0", true, false,
                   LEVEL_LOST, 0, 1},
        ResultCase{"last_life_with_end_record_loses", "0 -1 0 0", false, true,
                   LEVEL_LOST, 0, 1},
        ResultCase{"missing_script_won_in_second_frame", nullptr, false, false,
                   LEVEL_WON, 1, 1},
        ResultCase{"escape_on_missing_script_wins", nullptr, true, false,
                   LEVEL_WON, 1, 1},
        ResultCase{"empty_script", "", false, false, LEVEL_WON, 1, 1},
        ResultCase{"cut_after_record", "0 1 2 0 5 100 0 0 5 end", false, false,
                   LEVEL_WON, 1, 7}),
    test_support::CaseName());

TEST(EndOfLevel, InvulnerabilityRestartsAgainstTheNewFrameCounter) {
  GameFixture game;
  game.player.state = SHIP_INVULNERABLE;
  game.player.invulnerable_since = 1234;
  LevelState level;
  start_level(game, level, script_from("100000 -1 0 0"));
  EXPECT_EQ(game.player.invulnerable_since, 200);
  for (int i = 0; i < 399; i++) run_frame_headless(game, level);
  EXPECT_EQ(game.player.state, SHIP_INVULNERABLE);
  run_frame_headless(game, level);  // frame 400
  EXPECT_EQ(game.player.state, SHIP_ALIVE);
  EXPECT_EQ(game.player.invulnerable_since, -1);
}

TEST(ExtraLife, ExcessIsDropped) {
  GameFixture game;
  game.player.life_points = 5350;
  check_extra_life(game);
  EXPECT_EQ(game.player.lives, 4);
  EXPECT_EQ(game.player.life_points, 0);
  game.player.life_points = 4999;
  check_extra_life(game);
  EXPECT_EQ(game.player.lives, 4);
}

TEST(FpsFigure, CountsFramesAgainstTheSixtyHertzCounter) {
  GameFixture game;
  game.fps = 0;
  game.fps_frames = 0;
  fps_counter = 30;
  for (int i = 0; i < 25; i++) update_fps(game);
  EXPECT_EQ(game.fps, 0);  // the counter has not passed 59 yet
  fps_counter = 60;
  update_fps(game);
  EXPECT_EQ(game.fps, 26);
  EXPECT_EQ(fps_counter, 0);
  EXPECT_EQ(game.fps_frames, 0);
}

// ---------------------------------------------------------------- pause

// What keypressed() answers while the pause waits: no `waits` times, then
// yes, at every pause; each poll notes whether the pause picture is on the
// screen (the fixture's picture is solid, 400x150 at (120, 125)).
int pause_waits = 0;
int pause_polls = 0;
int pauses = 0;
int polls_without_picture = 0;
int waits_left = 0;

bool pause_picture_on_screen() {
  int picture = test_support::CombatWorld::level_colour(LEVEL_DAT_PAUSE);
  return getpixel(screen, 120, 125) == picture &&
         getpixel(screen, 519, 274) == picture &&
         getpixel(screen, 119, 125) != picture &&
         getpixel(screen, 520, 274) != picture &&
         getpixel(screen, 120, 275) != picture;
}

int answer_pause() {
  pause_polls++;
  if (!pause_picture_on_screen()) polls_without_picture++;
  if (waits_left > 0) {
    waits_left--;
    return FALSE;
  }
  pauses++;
  waits_left = pause_waits;
  return TRUE;
}

class PauseKey : public testing::Test {
 protected:
  void SetUp() override {
    pause_polls = pauses = polls_without_picture = 0;
    waits_left = pause_waits = 3;
    install_keyboard_hooks(answer_pause, nullptr);
  }
  void TearDown() override { install_keyboard_hooks(nullptr, nullptr); }
  GameFixture game;
  LevelState level;
};

// The picture stays up until a key comes; then the last frame comes back
// with the picture's place blacked out, and the frame reads its other keys.
TEST_F(PauseKey, WaitsOverThePictureThenRestoresTheFrame) {
  const int frame = makecol(200, 200, 200), before = makecol(0, 0, 200);
  clear_to_color(game.back_buffer, frame);
  clear_to_color(screen, before);
  game.player.x = 100;
  key[KEY_P] = 1;
  key[KEY_ESC] = 1;
  key[KEY_RIGHT] = 1;
  handle_level_keys(game, level);
  EXPECT_EQ(pause_polls, 4);  // three times no key, then a key
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(polls_without_picture, 0);
  // The rest of the old screen stayed as it was during the wait: checked
  // by the picture's edges above, and the restore replaced all of it.
  EXPECT_EQ(getpixel(screen, 0, 0), frame);
  EXPECT_EQ(getpixel(screen, 639, 399), frame);
  EXPECT_EQ(getpixel(screen, 119, 125), frame);
  EXPECT_EQ(getpixel(screen, 120, 124), frame);
  EXPECT_EQ(getpixel(screen, 521, 275), frame);
  EXPECT_EQ(getpixel(screen, 520, 276), frame);
  for (int y = 125; y <= 275; y += 25)
    for (int x = 120; x <= 520; x += 50)
      EXPECT_EQ(getpixel(screen, x, y), 0) << x << "," << y;
  EXPECT_EQ(getpixel(screen, 520, 275), 0);
  EXPECT_EQ(game.level_result, LEVEL_LOST);  // Escape, after the pause
  EXPECT_EQ(game.player.x, 104);
}

// Keys are held states: P still down after the pause pauses the next frame.
TEST_F(PauseKey, HeldThroughTheResumePausesEveryFrame) {
  pause_waits = waits_left = 0;
  start_level(game, level, script_from("100000 -1 0 0"));
  key[KEY_P] = 1;
  run_frame_headless(game, level);
  run_frame_headless(game, level);
  EXPECT_EQ(pauses, 2);
  key[KEY_P] = 0;
  run_frame_headless(game, level);
  run_frame_headless(game, level);
  EXPECT_EQ(pauses, 2);
  EXPECT_EQ(polls_without_picture, 0);
  EXPECT_EQ(level.frame, 4);
}

// ---------------------------------------------------------------- music

// Four stand-in modules as sound_dat; with no sound card the player only
// keeps which one plays.
class MusicWorld {
 public:
  MusicWorld() {
    for (int i = 0; i < 4; i++) {
      objects_[i].type = DAT_ID('J', 'G', 'M', ' ');
      objects_[i].dat = &modules_[i];
    }
    objects_[4].type = DAT_END;
    game.sound_dat = objects_;
    sound_off = music_off = 0;
    music_stop();
  }
  ~MusicWorld() {
    music_stop();
    game.sound_dat = nullptr;
  }
  // Lets module `track` reach its end; false when it was not playing.
  bool finish(int track) {
    if (!music_is_playing()) return false;
    music_player_release(&modules_[track]);
    return !music_is_playing();
  }
  void play(int track) { music_play(&modules_[track], 0); }

  GameFixture game;

 private:
  JGMOD modules_[4] = {};
  DATAFILE objects_[5] = {};
};

struct RotationCase {
  const char *name;
  int track;
  bool playing;
  int sound_off, music_off;
  int track_after;
  bool plays_after;
};

class MusicRotation : public testing::TestWithParam<RotationCase> {};

TEST_P(MusicRotation, NextOfTheFourOnceNothingPlays) {
  const RotationCase &c = GetParam();
  MusicWorld music;
  Game &game = music.game;
  game.music_track = c.track;
  if (c.playing) music.play(c.track);
  sound_off = c.sound_off;
  music_off = c.music_off;
  music_rotation(game);
  EXPECT_EQ(game.music_track, c.track_after);
  if (c.plays_after) {
    EXPECT_TRUE(music.finish(c.track_after));
  } else {
    EXPECT_FALSE(music_is_playing());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, MusicRotation,
    testing::Values(RotationCase{"first_to_second", 0, false, 0, 0, 1, true},
                    RotationCase{"third_to_fourth", 2, false, 0, 0, 3, true},
                    RotationCase{"fourth_wraps_to_first", 3, false, 0, 0, 0,
                                 true},
                    RotationCase{"playing_one_goes_on", 3, true, 0, 0, 3, true},
                    RotationCase{"master_switch_off", 1, false, 1, 0, 1, false},
                    RotationCase{"music_off", 1, false, 0, 1, 1, false}),
    test_support::CaseName());

// Frame by frame: each module plays to its end and the next starts in the
// frame after; D brings the music back with the module after the last one.
TEST(MusicInTheLevelLoop, FourModulesInTurnAndBackOnWithD) {
  MusicWorld music;
  Game &game = music.game;
  LevelState level;
  start_level(game, level, script_from("100000 -1 0 0"));
  game.music_track = 2;
  run_frame_headless(game, level);
  EXPECT_EQ(game.music_track, 3);
  test_support::run_to_frame(game, level, 10);
  EXPECT_EQ(game.music_track, 3);
  ASSERT_TRUE(music.finish(3));
  run_frame_headless(game, level);
  EXPECT_EQ(game.music_track, 0);
  ASSERT_TRUE(music.finish(0));
  // Music off: nothing starts, however long it stays quiet.
  music_off = 1;
  test_support::run_to_frame(game, level, 30);
  EXPECT_EQ(game.music_track, 0);
  EXPECT_FALSE(music_is_playing());
  // D in one frame: the rotation came before the keys, so the module after
  // the last one starts in the next frame.
  key[KEY_D] = 1;
  run_frame_headless(game, level);
  key[KEY_D] = 0;
  EXPECT_EQ(music_off, 0);
  EXPECT_FALSE(music_is_playing());
  run_frame_headless(game, level);
  EXPECT_EQ(game.music_track, 1);
  EXPECT_TRUE(music.finish(1));
}

// ------------------------------------------------------ level to level

// A game of two levels: the first ends by its end record in its third
// frame; everything on the playfield flies on into the second level as if
// no level had ended, and only the invulnerable period is restarted.
TEST(LevelToLevel, NothingIsResetBetweenLevels) {
  test_support::ScratchDir dir;
  test_support::GameFolder folder;
  test_support::write_file("level/level01.lvl", "2 -1 0 0");
  test_support::write_file("level/level02.lvl", "1000 -1 0 0");
  static Game game;
  start_fresh_run(game);
  load_game_resources(game, 1);

  game.player.x = 150;
  game.player.y = 300;
  game.player.state = SHIP_INVULNERABLE;
  game.player.invulnerable_since = 1;
  game.player.score = 1234;
  game.player.special_ammo = 4;
  game.player.shot_sprite_index = LEVEL_DAT_SHOT_THIRD;
  game.player.shot_sprite = dat_bitmap(game.level_dat, LEVEL_DAT_SHOT_THIRD);
  test_support::place_enemy(game, game.enemies[4], 2, 500, 100, -3, 0);
  // A free slot's shot.
  test_support::place_enemy_shot(game, game.enemies[6], 1, 600, 330);
  init_bonus(game.bonuses[2], 400, 300, 15, 15, 1, BONUS_POINTS,
             dat_bitmap(game.bonus_dat, BONUS_POINTS));
  init_shot(game.stray_shot, 100, 380, 100, 380, 1, game.player.shot_sprite);
  test_support::place_ship_shot(game, 2, 300, 250);
  init_special(game.player.special, 200, 150, 200, 150, SPECIAL_FLYING,
               dat_bitmap(game.level_dat, LEVEL_DAT_SPECIAL), 1000);

  std::vector<FrameReport> frames;
  FrameSink sink = [&](const Game &, const FrameReport &r) {
    frames.push_back(r);
    return r.level < 2;
  };
  play_game_headless(game, KeySource(), sink);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[2].level, 1);
  EXPECT_EQ(frames[2].level_result, LEVEL_NEXT);

  // Four frames after the set-up, the first of them in level 2.
  const FrameReport &r = frames[3];
  EXPECT_EQ(r.level, 2);
  EXPECT_EQ(r.frame, 1);
  EXPECT_EQ(r.level_result, LEVEL_RUNNING);
  EXPECT_EQ(r.enemy_states[4], ENEMY_FLYING);
  EXPECT_EQ(r.enemies[4].step, 4);
  EXPECT_EQ(r.enemies[4].x, 488);
  EXPECT_EQ(r.enemies[6].shots[1].state, 1);
  EXPECT_EQ(r.enemies[6].shots[1].x, 576);
  EXPECT_EQ(r.bonus_active[2], 1);
  EXPECT_EQ(r.bonuses[2].x, 384);
  EXPECT_EQ(r.bonuses[2].kind, BONUS_POINTS);
  EXPECT_EQ(r.stray_shot.state, 1);
  EXPECT_EQ(r.stray_shot.x, 124);
  EXPECT_EQ(r.ship_shots[2].state, 1);
  EXPECT_EQ(r.ship_shots[2].x, 324);
  EXPECT_EQ(r.special_state, SPECIAL_FLYING);
  EXPECT_EQ(r.special.x, 212);
  EXPECT_EQ(r.special.y, 150);
  EXPECT_EQ(r.ship_x, 150);
  EXPECT_EQ(r.ship_y, 300);
  EXPECT_EQ(r.ship_state, SHIP_INVULNERABLE);
  EXPECT_EQ(r.invulnerable_since, 200);
  EXPECT_EQ(r.score, 1234);
  EXPECT_EQ(r.lives, 3);
  EXPECT_EQ(r.special_ammo, 4);
  EXPECT_EQ(r.shot_sprite_index, LEVEL_DAT_SHOT_THIRD);
}

}  // namespace
