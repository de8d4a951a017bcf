// The one game loop as the real game runs it: levels counted and played in
// order with their intros, the result mapping that ends or goes on, the end
// of the game, and the music it starts.
#include "play/game_loop.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "authoring/levels/driver.h"
#include "music/jgmod.h"
#include "music/music.h"
#include "music/player.h"
#include "play/resources.h"
#include "play/state.h"
#include "settings/sound_settings.h"
#include "tests/support/support.h"

using namespace test_support;

namespace {

// A headless game that notes every intro (its digits and the level file),
// the level file of every level played, and the end of the game.
class WatchedGame : public HeadlessHost {
 public:
  explicit WatchedGame(KeySource keys = KeySource())
      : HeadlessHost(std::move(keys), FrameSink(), 1000) {}
  void show_intro(Game &game) override {
    char digits[8];
    snprintf(digits, sizeof digits, "%d%d", game.level_tens, game.level_units);
    intro_digits.push_back(digits);
    intro_files.push_back(game.level_file_name);
    HeadlessHost::show_intro(game);
  }
  bool after_frame(Game &game, const LevelState &level) override {
    if (level.frame == 1) levels_played.push_back(game.level_file_name);
    return HeadlessHost::after_frame(game, level);
  }
  void end_of_game(Game &game, LevelResult result) override {
    ends++;
    HeadlessHost::end_of_game(game, result);
  }
  std::vector<std::string> intro_digits, intro_files, levels_played;
  int ends = 0;
};

// The working folder of a game whose levels each end by their end record in
// their first frame, with the build's pictures and sounds.
class GameLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!file_exists(run_dir() + "/bitmap/level.dat"))
      GTEST_SKIP() << "the run directory holds no datafiles";
    for (int n = 1; n <= 12; n++) write_file(level_name(n), "0 -1 0 0");
    saved_ = {sound_off, music_off, sfx_off, volume};
    sound_off = music_off = sfx_off = 1;
    start_fresh_run(game);
  }
  void TearDown() override {
    if (game.back_buffer) release_game_resources(game);
    sound_off = saved_[0];
    music_off = saved_[1];
    sfx_off = saved_[2];
    volume = saved_[3];
    release_all_keys();
  }
  void expect_twelve_levels_won(const WatchedGame &host);
  static std::string level_name(int n) {
    char name[32];
    snprintf(name, sizeof name, "level/level%02d.lvl", n);
    return name;
  }
  ScratchDir scratch;
  GameFolder folder;
  Game game;
  std::vector<int> saved_;
};

// Twice on one record, as the menu flow plays one game after another: each
// game counts its levels from the first.
TEST_F(GameLoopTest, TwelveLevelsInOrderThenTheGameIsWon) {
  for (int round = 1; round <= 2; round++) {
    SCOPED_TRACE(round);
    load_game_resources(game, 1);
    WatchedGame host;
    EXPECT_EQ(run_game(game, host), 0);
    expect_twelve_levels_won(host);
  }
}

void GameLoopTest::expect_twelve_levels_won(const WatchedGame &host) {
  std::vector<std::string> digits, files;
  for (int n = 1; n <= 12; n++) {
    char d[8];
    snprintf(d, sizeof d, "%02d", n);
    digits.push_back(d);
    files.push_back(level_name(n));
  }
  EXPECT_EQ(host.intro_digits, digits);
  EXPECT_EQ(host.intro_files, files);
  // The thirteenth entry is empty: no intro, and its level is won.
  files.push_back("");
  EXPECT_EQ(host.levels_played, files);
  EXPECT_EQ(host.ends, 1);
  EXPECT_EQ(host.game_end, LEVEL_WON);
  EXPECT_EQ(host.end_level, 13);
  // The game's resources are released at its end.
  EXPECT_EQ(game.back_buffer, nullptr);
  EXPECT_EQ(game.level_dat, nullptr);
}

TEST_F(GameLoopTest, AMissingLevelWinsAndALostOneEnds) {
  struct Case {
    const char *name;
    int missing;      // a level whose script is gone, or 0
    int escape_in;    // a level given up at its first frame, or 0
    int intros;       // levels whose intro showed
    LevelResult end;  // what the game ended with
  } cases[] = {{"level 3 missing", 3, 0, 2, LEVEL_WON},
               {"escape in level 2", 0, 2, 2, LEVEL_LOST},
               {"escape in level 10", 0, 10, 10, LEVEL_LOST}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.missing) unlink(level_name(c.missing).c_str());
    start_fresh_run(game);
    load_game_resources(game, 1);
    KeySource keys = [&](const Game &, int level, int) {
      key[KEY_ESC] = level == c.escape_in;
    };
    WatchedGame host(keys);
    run_game(game, host);
    EXPECT_EQ(static_cast<int>(host.intro_digits.size()), c.intros);
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(host.game_end, c.end);
    release_all_keys();
    if (c.missing) write_file(level_name(c.missing), "0 -1 0 0");
  }
}

// The music starts with the game only when sound and music are both on,
// with the module that played last; it is stopped at the game's end.
TEST_F(GameLoopTest, MusicStartsOnlyWithSoundAndMusicOn) {
  struct Case {
    int sound_off, music_off;
    bool plays;
  } cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}, {1, 1, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "sound_off " << c.sound_off
                                    << " music_off " << c.music_off);
    sound_off = c.sound_off;
    music_off = c.music_off;
    start_fresh_run(game);
    game.music_track = 2;
    load_game_resources(game, 1);
    // Seen from the first frame of level 1, before the game's end stops it.
    bool played_track = false;
    KeySource keys = [&](const Game &g, int level, int frame) {
      if (level != 1 || frame != 0 || !g.sound_dat) return;
      int before = music_is_playing();
      music_player_release(static_cast<JGMOD *>(g.sound_dat[2].dat));
      played_track = before && !music_is_playing();
    };
    WatchedGame host(keys);
    run_game(game, host);
    ASSERT_EQ(host.levels_played.size(), 13u);
    EXPECT_EQ(played_track, c.plays);
    EXPECT_FALSE(music_is_playing());
  }
}

}  // namespace
