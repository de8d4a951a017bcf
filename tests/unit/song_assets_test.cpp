// Tests of the shipped songs as played: they are stereo, panned apart.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "music/jgmod.h"
#include "music/music.h"
#include "tests/support/music_fixture.h"
#include "tests/support/support.h"

namespace {

// Leads and arpeggios sit apart from the centred drums and bass, so the
// difference of the two sides carries a fair share of the sound: within
// 12 dB of the sum over the first 40 seconds (a mono song: far below).
TEST(ShippedSongs, ArePannedApart) {
  music_register_type();
  std::string path = test_support::run_dir() + "/sound/sound.dat";
  DATAFILE *dat = load_datafile(path.c_str());
  ASSERT_NE(dat, nullptr) << path;
  int songs = 0;
  for (int i = 0; dat[i].type != DAT_END; i++) {
    if (dat[i].type != DAT_JGM) continue;
    SCOPED_TRACE(i);
    songs++;
    std::vector<int16_t> pcm =
        music_fixture::render(static_cast<JGMOD *>(dat[i].dat), 44100 * 40);
    double mid = 0, side = 0;
    for (size_t k = 0; k + 1 < pcm.size(); k += 2) {
      double l = pcm[k], r = pcm[k + 1];
      mid += (l + r) * (l + r);
      side += (l - r) * (l - r);
    }
    ASSERT_GT(mid, 0);
    EXPECT_GT(10 * std::log10(side / mid), -12.0)
        << 10 * std::log10(side / mid);
  }
  EXPECT_EQ(songs, 4);
  unload_datafile(dat);
}

}  // namespace
