// 'JGM ' objects through Allegro's own datafile loader.
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>

#include "music/jgmod.h"
#include "music/music.h"
#include "tests/support/support.h"

namespace {

void be32(std::string &out, unsigned v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((v >> shift) & 0xFF);
}

// A plain datafile whose only object is a 'JGM ' object holding `data`.
std::string jgm_datafile(const std::string &data) {
  std::string out;
  be32(out, F_NOPACK_MAGIC);
  be32(out, DAT_MAGIC);
  be32(out, 1);
  be32(out, DAT_JGM);
  be32(out, data.size());
  be32(out, data.size());
  return out + data;
}

TEST(MusicDatafile, RejectedModuleLoadsAsAnEmptyOne) {
  test_support::ScratchDir dir;
  music_register_type();
  // A module claiming 300 orders breaks the format's bounds.
  std::string data(18 + 28 + 2, 'x');
  data += std::string("\x2c\x01", 2) + std::string(18, '\0');
  test_support::write_file("bad.dat", jgm_datafile(data));
  music_error_text[0] = 0;
  DATAFILE *dat = load_datafile("bad.dat");
  ASSERT_NE(dat, nullptr);
  ASSERT_EQ(dat[0].type, DAT_JGM);
  const JGMOD *module = static_cast<const JGMOD *>(dat[0].dat);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->order_count, 0);
  EXPECT_NE(std::string(music_error_text), "");
  unload_datafile(dat);
}

}  // namespace
