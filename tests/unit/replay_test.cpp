// What the replays of tests/replays/ stand on: key scripts that hold keys in
// one level of a game, and a game that plays the same from a fresh process's
// state however many games ran before it in the process.
#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/levels/driver.h"
#include "play/game.h"
#include "play/resources.h"
#include "play/script.h"
#include "play/state.h"
#include "settings/sound_settings.h"
#include "tests/support/support.h"

using namespace test_support;

namespace {

std::vector<KeyRange> parse(const std::string &text) {
  std::istringstream in(text);
  std::vector<KeyRange> ranges;
  std::string error;
  EXPECT_TRUE(parse_key_script(in, ranges, error)) << error;
  return ranges;
}

TEST(KeyScript, LevelLinesHoldTheirKeysInThatLevelOnly) {
  KeySource keys =
      key_script_source(parse("0 9 SPACE\n"
                              "level 2  # from here on, level 2 only\n"
                              "3 4 UP\n"
                              "level 0\n"
                              "5 5 DOWN\n"));
  const struct {
    int level, frame, code, held;
  } cases[] = {
      {1, 0, KEY_SPACE, 1}, {2, 9, KEY_SPACE, 1}, {3, 10, KEY_SPACE, 0},
      {2, 3, KEY_UP, 1},    {2, 4, KEY_UP, 1},    {2, 5, KEY_UP, 0},
      {1, 3, KEY_UP, 0},    {3, 4, KEY_UP, 0},    {0, 3, KEY_UP, 0},
      {1, 5, KEY_DOWN, 1},  {2, 5, KEY_DOWN, 1},  {2, 4, KEY_DOWN, 0},
  };
  for (const auto &c : cases) {
    keys(Game(), c.level, c.frame);
    EXPECT_EQ(key[c.code], c.held)
        << "level " << c.level << " frame " << c.frame << " key " << c.code;
  }
  release_all_keys();
}

TEST(KeyScript, BadLevelLinesAreErrorsNamingTheLine) {
  for (const char *line : {"level", "level two", "level -1", "level 2 3"}) {
    std::istringstream in(std::string("0 1 UP\n") + line + "\n");
    std::vector<KeyRange> ranges;
    std::string error;
    EXPECT_FALSE(parse_key_script(in, ranges, error)) << line;
    EXPECT_EQ(error, "line 2: expected a level number") << line;
  }
}

// A level of the shipped game played headless from the current state; the
// state line of every frame and the last picture.
struct Played {
  std::vector<std::string> frames;
  std::vector<uint16_t> picture;
};

Played play_level_one(Game &game, int difficulty, const std::string &keys) {
  Played out;
  load_game_resources(game, difficulty);
  FrameSink sink = [&](const Game &, const FrameReport &r) {
    out.frames.push_back(format_frame_detail(r));
    return true;
  };
  play_level_headless(game, open_level_script("level/level01.lvl"),
                      key_script_source(parse(keys)), sink, 1, 700);
  for (int y = 0; y < game.back_buffer->h; y++) {
    const uint16_t *row =
        reinterpret_cast<uint16_t *>(game.back_buffer->line[y]);
    out.picture.insert(out.picture.end(), row, row + game.back_buffer->w);
  }
  release_game_resources(game);
  return out;
}

// The shipped game's run folder as the working directory, and the globals
// a replay sets put back afterwards.
class ShippedGame : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    ASSERT_EQ(chdir(run_dir().c_str()), 0) << run_dir();
    saved_ = {sound_off, music_off, sfx_off, volume};
  }
  void TearDown() override {
    sound_off = saved_[0];
    music_off = saved_[1];
    sfx_off = saved_[2];
    volume = saved_[3];
    release_all_keys();
    EXPECT_EQ(chdir(old_cwd_), 0);
  }

 private:
  char old_cwd_[4096];
  std::vector<int> saved_;
};

TEST_F(ShippedGame, ALevelPlaysTheSameFromAFreshStateAfterAnotherGame) {
  // Fire, steer down onto the first drones' row, launch the special.
  const char keys[] = "0 699 SPACE\n40 60 DOWN\n300 300 LCONTROL\n";
  static Game game;
  start_fresh_run(game);
  Played first = play_level_one(game, 0, keys);
  // Another game in between leaves its ship, enemies, bonuses, stars and
  // the random numbers behind.
  load_game_resources(game, 2);
  play_level_headless(game, open_level_script("level/level02.lvl"),
                      key_script_source(parse("0 500 SPACE UP\n")), nullptr, 2,
                      500);
  release_game_resources(game);
  start_fresh_run(game);
  Played second = play_level_one(game, 0, keys);

  ASSERT_EQ(first.frames.size(), 700u);
  ASSERT_EQ(second.frames.size(), first.frames.size());
  for (size_t i = 0; i < first.frames.size(); i++)
    ASSERT_EQ(second.frames[i], first.frames[i]) << "frame " << i;
  EXPECT_TRUE(second.picture == first.picture);
}

}  // namespace
