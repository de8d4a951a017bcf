// sound.opt: reading what a player's file holds and writing the exact bytes.
#include "settings/sound_settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/support/case_names.h"
#include "tests/support/player_files.h"
#include "tests/support/support.h"

using namespace test_support;

namespace {

// One file's text and the four globals expected after loading it, listed in the order the file
// holds them.
struct LoadCase {
  const char *name;
  const char *contents;  // null: no file
  int sound, music, sfx, vol;
};

class SoundSettingsLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(SoundSettingsLoad, ReadsFieldsInOrder) {
  const LoadCase &c = GetParam();
  ScratchDir dir;
  // Null and "" are different cases: a missing file gives volume 128, an empty one gives 0.
  if (c.contents) write_file("sound.opt", c.contents);
  // Cleared first, so the 128 expected for a missing file can only come from the load itself.
  sound_off = music_off = sfx_off = volume = 0;
  load_sound_settings();
  EXPECT_EQ(sound_off, c.sound);
  EXPECT_EQ(music_off, c.music);
  EXPECT_EQ(sfx_off, c.sfx);
  EXPECT_EQ(volume, c.vol);
  // Loading never creates the file.
  EXPECT_EQ(file_exists("sound.opt"), c.contents != nullptr);
}

// Reading stops at the first field that is not an int, and that field and all after it become 0:
// "1 x 1 1" gives 1, 0, 0, 0. Numbers that do parse are kept unclamped, such as 300 or -5.
INSTANTIATE_TEST_SUITE_P(
    Files, SoundSettingsLoad,
    testing::Values(LoadCase{"missing", nullptr, 0, 0, 0, 128},
                    LoadCase{"empty", "", 0, 0, 0, 0},
                    LoadCase{"short", "1 1", 1, 1, 0, 0},
                    LoadCase{"switch_of_five", "5 0 0 200", 5, 0, 0, 200},
                    LoadCase{"any_whitespace", "\n\t0   1\n\n1\t300\n", 0, 1, 1,
                             300},
                    LoadCase{"not_a_number", "1 x 1 1", 1, 0, 0, 0},
                    LoadCase{"overflow_stops", "1 99999999999 1 1", 1, 0, 0, 0},
                    LoadCase{"negative", "-1 0 0 -5", -1, 0, 0, -5},
                    LoadCase{"saved_by_an_editor",
                             "\xEF\xBB\xBF"
                             "1 0\r\n1\t200 \r\n",
                             1, 0, 1, 200}),
    test_support::CaseName());

TEST(SoundSettingsSave, WritesFourNumbersWithoutLineEnd) {
  ScratchDir dir;
  sound_off = 0;
  music_off = 0;
  sfx_off = 0;
  volume = 128;
  save_sound_settings();
  EXPECT_EQ(read_file("sound.opt"), "0 0 0 128");
  // The second text is one byte shorter than the first, so an exact match also shows that no old
  // tail remains.
  sound_off = -1;
  music_off = 5;
  sfx_off = 1;
  volume = 0;
  save_sound_settings();
  EXPECT_EQ(read_file("sound.opt"), "-1 5 1 0");
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"sound.opt"});
}

// A save killed half-way leaves its temporary file; the next save removes it.
TEST(SoundSettingsSave, ClearsTheTemporaryOfADeadSave) {
  ScratchDir dir;
  write_file("sound.opt.tmp-0a1b2c3d", "0 0");
  volume = 128;
  save_sound_settings();
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"sound.opt"});
}

TEST(SoundSettingsSave, FailedWriteKeepsOldFileAndSettings) {
  ScratchDir dir;
  write_file("sound.opt", "1 1 1 1");
  // A file-size limit of one byte makes the write fail half-way, as a full
  // disk would.
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlim_t old_limit = limit.rlim_cur;
  // Only the soft limit drops; lowering the hard one too could keep an unprivileged process from
  // raising it again.
  limit.rlim_cur = 1;
  // Crossing the limit raises SIGXFSZ, which by default kills the process; ignored, it lets the
  // write return an error instead.
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  sound_off = music_off = sfx_off = 0;
  volume = 77;
  save_sound_settings();
  // The limit covers the whole process, so it is lifted before the checks and later tests write
  // anything.
  limit.rlim_cur = old_limit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(read_file("sound.opt"), "1 1 1 1");
  EXPECT_EQ(volume, 77);
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"sound.opt"});
}

}  // namespace
