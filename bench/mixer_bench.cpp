// Benchmarks of the music player rendering a minute of a 4- and a 32-channel
// module at 44.1 kHz, beside libxmp rendering the same music from a MOD file
// at the same (cubic spline) interpolation, both into memory.
#include <benchmark/benchmark.h>
#include <xmp.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_modules.h"
#include "music/jgmod.h"
#include "music/output.h"
#include "music/render.h"

namespace {

const int kRate = 44100;
// What the game's audio stream asks for at a time.
const int kStreamFrames = MUSIC_STREAM_FRAMES;

// The module record of each channel count, built once.
const JGMOD *module_for(int channels) {
  static std::map<int, JGMOD *> built;
  JGMOD *&m = built[channels];
  if (!m) m = bench_module(channels);
  return m;
}

// The player renders a minute, a stream buffer at a time, as the game's
// feeder thread does.
void BM_MixerMinute(benchmark::State &state) {
  const JGMOD *mod = module_for(static_cast<int>(state.range(0)));
  std::vector<int16_t> out(2 * kStreamFrames);
  MusicRenderer *r = new MusicRenderer;
  const long long minute = static_cast<long long>(kRate) * BENCH_SECONDS;
  long long ended_early = 0;
  for (auto _ : state) {
    renderer_start(r, mod, 0, kRate);
    for (long long done = 0; done < minute; done += kStreamFrames) {
      int n =
          static_cast<int>(std::min<long long>(kStreamFrames, minute - done));
      renderer_render(r, out.data(), n, 255);
      benchmark::DoNotOptimize(out.data());
    }
    if (r->done) ended_early++;
    renderer_free(r);
  }
  delete r;
  if (ended_early) state.SkipWithError("the module ended before a minute");
  state.counters["rt_factor"] = benchmark::Counter(
      BENCH_SECONDS * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixerMinute)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);

// libxmp (the library Debian's xmp plays with) renders the same music from
// a MOD file in memory, in the same process and into memory, buffer by
// buffer as ours: mixing against mixing. Loading the module is left out.
void BM_LibxmpMinute(benchmark::State &state) {
  int channels = static_cast<int>(state.range(0));
  std::string mod =
      bench_scratch_dir() + "/bench" + std::to_string(channels) + ".mod";
  std::vector<char> bytes;
  if (write_bench_mod(mod, channels, false)) {
    std::ifstream in(mod, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in),
                 std::istreambuf_iterator<char>());
  }
  xmp_context ctx = xmp_create_context();
  if (bytes.empty() ||
      xmp_load_module_from_memory(ctx, bytes.data(),
                                  static_cast<long>(bytes.size()))) {
    xmp_free_context(ctx);
    state.SkipWithError("libxmp cannot load the MOD file");
    return;
  }
  std::vector<int16_t> out(2 * kStreamFrames);
  const long long minute = static_cast<long long>(kRate) * BENCH_SECONDS;
  long long ended_early = 0;
  for (auto _ : state) {
    xmp_start_player(ctx, kRate, 0);
    xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
    for (long long done = 0; done < minute; done += kStreamFrames) {
      int n =
          static_cast<int>(std::min<long long>(kStreamFrames, minute - done));
      // (The song is a minute long; libxmp's own count of it may end a
      // few frames early, so it is not asked to stop at its end.)
      if (xmp_play_buffer(ctx, out.data(), 4 * n, 0) != 0) {
        ended_early++;
        break;
      }
      benchmark::DoNotOptimize(out.data());
    }
    xmp_end_player(ctx);
  }
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  if (ended_early) state.SkipWithError("libxmp stopped before a minute");
  state.counters["rt_factor"] = benchmark::Counter(
      BENCH_SECONDS * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibxmpMinute)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
