// A game's resources from real files: effects that are missing, damaged or
// not regular files leave the game playing, each file is read once, and the
// shots that outlive a game take the next game's sprites.
#include <allegro.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/datafile_check.h"
#include "play/game.h"
#include "play/resources.h"
#include "play/script.h"
#include "play/ship.h"
#include "play/state.h"
#include "tests/support/support.h"

namespace {

using test_support::ScratchDir;

std::string le32(uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

std::string le16(unsigned v) { return std::string{char(v), char(v >> 8)}; }

std::string chunk(const std::string &id, const std::string &body) {
  return id + le32(body.size()) + body;
}

std::string format_chunk(int channels, int rate, int bits) {
  int frame = channels * bits / 8;
  return chunk("fmt ", le16(1) + le16(channels) + le32(rate) +
                           le32(rate * frame) + le16(frame) + le16(bits));
}

std::string riff(const std::string &chunks) {
  return "RIFF" + le32(chunks.size() + 4) + "WAVE" + chunks;
}

// A folder laid out as the game's working directory: the built pictures and
// an empty sound folder for the test's own effect files.
class GameResourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string run = test_support::run_dir();
    if (!test_support::file_exists(run + "/bitmap/level.dat"))
      GTEST_SKIP() << "the run directory holds no datafiles";
    ASSERT_EQ(symlink((run + "/bitmap").c_str(), "bitmap"), 0);
    ASSERT_EQ(mkdir("sound", 0755), 0);
    game.stray_shot = Shot{};
    game.player = PlayerShip();
  }
  void TearDown() override {
    if (game.back_buffer) release_game_resources(game);
    game.stray_shot = Shot{};
  }
  void copy_effect(const char *name) {
    test_support::write_file(
        std::string("sound/") + name,
        test_support::read_file(test_support::run_dir() + "/sound/" + name));
  }
  ScratchDir scratch;
  Game game;
};

TEST_F(GameResourcesTest, DamagedOrMissingEffectsAreLeftOut) {
  std::string pcm(64, '\x80');
  struct Case {
    const char *what;
    std::string file;  // empty: no file
  } cases[] = {
      {"missing", ""},
      {"not a WAV file", "this is no sound at all"},
      {"data that claims more than it holds",
       riff(format_chunk(1, 22050, 8) + "data" + le32(1u << 30) + pcm)},
      {"two data chunks", riff(format_chunk(1, 22050, 8) + chunk("data", pcm) +
                               chunk("data", pcm))},
      {"data before the format",
       riff(chunk("data", pcm) + format_chunk(1, 22050, 16))},
      {"a part frame of 16-bit stereo",
       riff(format_chunk(2, 22050, 16) + chunk("data", pcm + "\x01\x02"))},
      {"no sound data", riff(format_chunk(1, 22050, 8))},
  };
  copy_effect("powerup.wav");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    unlink("sound/explosion.wav");
    if (!c.file.empty())
      test_support::write_file("sound/explosion.wav", c.file);
    load_game_resources(game, 1);
    EXPECT_EQ(game.explosion_sample, nullptr);
    ASSERT_NE(game.powerup_sample, nullptr);
    EXPECT_EQ(game.powerup_sample->len,
              22050u);  // powerup.wav, 0.5 s at 44.1 kHz
    ASSERT_NE(game.level_dat, nullptr);
    // Every effect the game plays goes through play_sfx.
    play_sfx(game.explosion_sample, 192);
    release_game_resources(game);
    EXPECT_EQ(game.explosion_sample, nullptr);
  }
}

// Allegro's loader would wait in open() for a writer; a helper writer frees
// it after a while, so that an old loader fails instead of hanging the test.
TEST_F(GameResourcesTest, AnEffectThatIsAFifoDoesNotBlock) {
  copy_effect("powerup.wav");
  ASSERT_EQ(mkfifo("sound/explosion.wav", 0644), 0);
  std::atomic<bool> loaded{false};
  std::thread writer([&] {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!loaded && std::chrono::steady_clock::now() < until) {
      int fd = open("sound/explosion.wav", O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  load_game_resources(game, 1);
  loaded = true;
  writer.join();
  EXPECT_EQ(game.explosion_sample, nullptr);
  EXPECT_NE(game.powerup_sample, nullptr);
}

// What Allegro loads is what was checked: the file is opened only once.
TEST_F(GameResourcesTest, ADatafileIsReadOnce) {
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // A private copy: other tests' games read the shared one meanwhile.
  std::string path = "level.dat";
  test_support::write_file(
      path,
      test_support::read_file(test_support::run_dir() + "/bitmap/level.dat"));
  // With the closes in between, two opens are not merged into one event.
  ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE),
            0);
  std::string why;
  DATAFILE *dat = load_checked_datafile(path.c_str(), &why);
  ASSERT_NE(dat, nullptr) << why;
  EXPECT_EQ(dat[LEVEL_DAT_SHIP].type, DAT_BITMAP);
  unload_datafile(dat);
  int opens = 0;
  alignas(inotify_event) char events[4096];
  ssize_t n;
  while ((n = read(watch, events, sizeof events)) > 0) {
    for (char *p = events; p < events + n;) {
      const inotify_event *e = reinterpret_cast<const inotify_event *>(p);
      if (e->mask & IN_OPEN) opens++;
      p += sizeof(inotify_event) + e->len;
    }
  }
  close(watch);
  EXPECT_EQ(opens, 1);
}

// The stray shot, a spare shot slot and the special weapon keep flying or
// waiting into the next game; they must hold that game's bitmaps, not the
// freed ones of the last game.
TEST_F(GameResourcesTest, ShotsThatOutliveAGameTakeTheNextGamesSprites) {
  copy_effect("explosion.wav");
  copy_effect("powerup.wav");
  load_game_resources(game, 0);
  init_shot(game.stray_shot, 200, 100, 200, 100, 1,
            dat_bitmap(game.level_dat, LEVEL_DAT_SHOT_SECOND));
  game.player.shots[0].sprite =
      dat_bitmap(game.level_dat, LEVEL_DAT_SHOT_THIRD);
  game.player.special.sprite = dat_bitmap(game.explode_dat, 4);
  release_game_resources(game);
  // Blocks of the old sprites' sizes hold the freed memory, so the new
  // datafile cannot by chance land where the old one was.
  std::vector<BITMAP *> spacers;
  for (int i = 0; i < 64; i++) spacers.push_back(create_bitmap(30, 10));
  load_game_resources(game, 0);
  for (BITMAP *b : spacers) destroy_bitmap(b);
  EXPECT_EQ(game.stray_shot.state, 1);
  EXPECT_EQ(game.stray_shot.sprite,
            dat_bitmap(game.level_dat, LEVEL_DAT_SHOT_SECOND));
  EXPECT_EQ(game.player.shots[0].sprite,
            dat_bitmap(game.level_dat, LEVEL_DAT_SHOT_THIRD));
  EXPECT_EQ(game.player.special.sprite, dat_bitmap(game.explode_dat, 4));
  // Drawing it reads the sprite's pixels (a use after free before).
  draw_stray_shot(game, game.back_buffer);
  EXPECT_EQ(getpixel(game.back_buffer, 215, 105),
            getpixel(dat_bitmap(game.level_dat, LEVEL_DAT_SHOT_SECOND), 15, 5));
}

}  // namespace
