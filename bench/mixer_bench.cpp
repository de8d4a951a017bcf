// Benchmarks of the music player rendering a minute of a 4- and a 32-channel
// module at 44.1 kHz, beside Debian's xmp rendering the same music from a
// MOD file at the same (cubic spline) interpolation.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_modules.h"
#include "music/jgmod.h"
#include "music/render.h"

extern char **environ;

namespace {

const int kRate = 44100;
const int kStreamFrames = 1024;  // what the game's audio stream asks for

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
      renderer_render(r, out.data(), kStreamFrames, 255);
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

// Runs xmp on `mod`, writing `wav`; the wall time, or -1 when it failed.
double run_xmp(const std::string &mod, const std::string &wav,
               const char *interpolation) {
  std::vector<std::string> args = {"xmp", "--nocmd", "--norc", "-q",
                                   "-f",  "44100",   "-i",     interpolation,
                                   "-o",  wav,       mod};
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  int failed =
      posix_spawnp(&pid, "xmp", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  auto t1 = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(t1 - t0).count();
}

// Seconds of 16-bit stereo sound at 44.1 kHz in a WAV file (from its size).
double wav_seconds(const std::string &wav) {
  struct stat st;
  if (stat(wav.c_str(), &st) != 0 || st.st_size < 44) return 0;
  return (st.st_size - 44) / (4.0 * kRate);
}

// xmp renders the same music from a MOD file: the whole minute, or only a
// one-row song (its start-up, loading and WAV writing apart from mixing).
void time_xmp(benchmark::State &state, bool one_row) {
  int channels = static_cast<int>(state.range(0));
  std::string base = bench_scratch_dir() + "/bench" + std::to_string(channels) +
                     (one_row ? "_row" : "");
  std::string mod = base + ".mod", wav = base + ".wav";
  if (!write_bench_mod(mod, channels, one_row)) {
    state.SkipWithError("cannot write the MOD file");
    return;
  }
  for (auto _ : state) {
    double seconds = run_xmp(mod, wav, "spline");
    if (seconds < 0) {
      state.SkipWithError("xmp failed (is it installed?)");
      return;
    }
    state.SetIterationTime(seconds);
  }
  double heard = wav_seconds(wav);
  state.counters["audio_s"] = heard;
  if (!one_row && (heard < BENCH_SECONDS - 0.5 || heard > BENCH_SECONDS + 2))
    state.SkipWithError("xmp did not render a minute");
}

void BM_XmpMinute(benchmark::State &state) { time_xmp(state, false); }
BENCHMARK(BM_XmpMinute)
    ->Arg(4)
    ->Arg(32)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_XmpOneRow(benchmark::State &state) { time_xmp(state, true); }
BENCHMARK(BM_XmpOneRow)
    ->Arg(4)
    ->Arg(32)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
