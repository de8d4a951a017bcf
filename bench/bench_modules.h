// The music the mixer benchmarks play: a minute of busy notes on every
// channel, built both as a module record for our player and as a MOD file
// of the same notes, samples and timing for a reference player.
#pragma once

#include <string>

struct JGMOD;

enum {
  BENCH_PATTERNS = 8,  // 8 x 64 rows at speed 6, tempo 128: 60 s exactly
  BENCH_SECONDS = 60
};

// The minute of music with `channels` channels (4 or 32) as a module record;
// free it with destroy_jgm_module.
JGMOD *bench_module(int channels);
// The same music as a MOD file ("M.K." for 4 channels, "xxCH" otherwise).
// `one_row`: a song that ends after its first row, to time a player's own
// start-up and loading apart from its mixing. False on a write error.
bool write_bench_mod(const std::string &path, int channels, bool one_row);
