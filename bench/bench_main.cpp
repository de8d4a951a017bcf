// The benchmark program: sets up Allegro as the headless game does, runs the
// benchmarks, then checks the budgets against this run's own measurements.
//
//   iontide_bench [--check] [--run-dir DIR] [benchmark flags]
//
// --check exits nonzero when a budget is missed or could not be measured.
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "music/music.h"
#include "play/game.h"
#include "play/resources.h"
#include "play/script.h"
#include "play/state.h"

// Holds the state that benchmarks share and turns their timings into verdicts. main settles the
// run directory and changes into it before anything runs, because game files are opened by
// relative path. Benchmarks take the game record, its resources and the scratch folder through the
// bench_ functions, creating each on first use. Collector receives every reported run and keeps
// times in seconds by name; check_budgets then compares those times with each other, so a budget
// depends on ratios within one run rather than on the machine's speed.
std::string bench_run_dir = IONTIDE_RUN_DIR;

static std::string scratch_dir;

const std::string &bench_scratch_dir() {
  // mkdtemp overwrites the X's in place, so the path must be a writable array. On failure the name
  // stays empty and the next call tries again.
  if (scratch_dir.empty()) {
    char path[] = "/tmp/iontide-bench-XXXXXX";
    if (mkdtemp(path)) scratch_dir = path;
  }
  return scratch_dir;
}

bool game_files_present() {
  static const char *const files[] = {
      "bitmap/bonus.dat",    "bitmap/font.dat",  "bitmap/enemi.dat",
      "bitmap/explode.dat",  "bitmap/level.dat", "bitmap/menu.dat",
      "sound/explosion.wav", "sound/powerup.wav"};
  for (const char *f : files)
    if (access(f, R_OK) != 0) return false;
  return true;
}

Game &bench_game() {
  // Built on the first call, so the namespace-scope references in other benchmark files can bind
  // to it during static initialisation, in whatever order those files are initialised.
  static Game game;
  return game;
}

bool ensure_game_loaded() {
  Game &game = bench_game();
  // The back buffer doubles as the mark that resources are loaded.
  if (game.back_buffer) return true;
  if (!game_files_present()) return false;
  load_game_resources(game, 1);
  return true;
}

void release_game_if_loaded() {
  Game &game = bench_game();
  if (game.back_buffer) release_game_resources(game);
}

namespace {

// The console table, and every run kept for the budget check.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      // A skipped benchmark has no usable time; leaving it out makes seconds() return -1 and its
      // budget print SKIP.
      if (run.error_occurred) continue;
      // Built from function name and argument alone, without suffixes such as manual_time, so
      // lookups read "BM_ScaledPresent/2".
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      // The adjusted time is per iteration in the run's own unit: 500 us divided by 1e6 gives
      // 0.0005 s.
      double seconds = run.GetAdjustedRealTime() /
                       benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians_[name] = seconds;
      } else {
        samples_[name].push_back(seconds);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Seconds per iteration of a benchmark: the median of the repetitions when
  // there were several, else the mean; negative when it did not run.
  double seconds(const std::string &name) const {
    auto m = medians_.find(name);
    if (m != medians_.end()) return m->second;
    auto s = samples_.find(name);
    if (s == samples_.end() || s->second.empty()) return -1;
    double sum = 0;
    for (double v : s->second) sum += v;
    return sum / s->second.size();
  }

 private:
  std::map<std::string, double> medians_;
  std::map<std::string, std::vector<double>> samples_;
};

// Prints one budget's verdict; false for a miss or a missing measurement.
bool verdict(const char *budget, bool measured, bool met, const char *detail) {
  printf("%-4s  %-44s %s\n",
         !measured ? "SKIP"
         : met     ? "PASS"
                   : "FAIL",
         budget, detail);
  return measured && met;
}

bool check_budgets(const Collector &c) {
  bool all = true;
  char detail[200];
  printf("\nBudgets (this run's own measurements):\n");

  double frame = c.seconds("BM_FrameFullLoad"),
         blit = c.seconds("BM_BlitBackBuffer");
  bool measured = frame > 0 && blit > 0;
  snprintf(detail, sizeof detail,
           "full-load frame %.1f us = %.2f blits of %.1f us; %.2f%% of 20 ms",
           frame * 1e6, measured ? frame / blit : 0, blit * 1e6,
           frame / 0.02 * 100);
  if (!measured) snprintf(detail, sizeof detail, "not measured in this run");
  // &= does not short-circuit, so later budgets are still printed after a miss. With a 100 us
  // blit, a 350 us frame is 3.50 blits and passes; 410 us fails.
  all &= verdict("frame <= 4 x blit 640x400 16-bit", measured,
                 frame <= 4 * blit, detail);

  // The frame as a 1280x800 window shows it: the present enlarged by 2.
  double scaled = c.seconds("BM_FrameFullLoadScaled/2"),
         present = c.seconds("BM_ScaledPresent/2");
  // The present alone only adds detail to the text, so its absence does not block this verdict.
  measured = scaled > 0 && blit > 0;
  snprintf(detail, sizeof detail,
           "full-load frame at 2x %.1f us = %.2f blits (the present alone "
           "%.2f)",
           scaled * 1e6, measured ? scaled / blit : 0,
           measured && present > 0 ? present / blit : 0);
  if (!measured) snprintf(detail, sizeof detail, "not measured in this run");
  all &= verdict("frame at 2x <= 8 x blit 640x400 16-bit", measured,
                 scaled <= 8 * blit, detail);

  for (int channels : {4, 32}) {
    std::string arg = "/" + std::to_string(channels);
    double ours = c.seconds("BM_MixerMinute" + arg);
    double xmp = c.seconds("BM_LibxmpMinute" + arg);
    measured = ours > 0 && xmp > 0;
    // Each iteration renders 60 s of music, so 0.5 s per iteration is 120x real time; against 1 s
    // for libxmp the ratio is 0.50.
    snprintf(detail, sizeof detail,
             "ours %.0fx real time, libxmp %.0fx; ours takes %.2f of its time",
             ours > 0 ? 60 / ours : 0, xmp > 0 ? 60 / xmp : 0,
             xmp > 0 ? ours / xmp : 0);
    if (!measured) snprintf(detail, sizeof detail, "not measured in this run");
    char budget[64];
    snprintf(budget, sizeof budget, "mixer %d ch >= libxmp at spline quality",
             channels);
    all &= verdict(budget, measured, ours <= xmp, detail);
  }

  double load = c.seconds("BM_LoadGame");
  if (load > 0)
    printf("info  loading a game to its first frame: %.1f ms\n", load * 1e3);
  return all;
}

}  // namespace

int main(int argc, char **argv) {
  bool check = false;
  // The environment replaces the built-in default, and a later --run-dir replaces both.
  if (const char *env = getenv("IONTIDE_RUN_DIR")) bench_run_dir = env;
  std::vector<char *> rest = {argv[0]};
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--check")) {
      check = true;
    } else if (!strcmp(argv[i], "--run-dir") && i + 1 < argc) {
      bench_run_dir = argv[++i];
    } else {
      // Everything else goes to the benchmark library, including a --run-dir with no value, which
      // is then rejected as unrecognised.
      rest.push_back(argv[i]);
    }
  }
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 2;

  if (chdir(bench_run_dir.c_str()) != 0) {
    fprintf(stderr, "iontide_bench: %s: %s\n", bench_run_dir.c_str(),
            strerror(errno));
    return 2;
  }
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    fprintf(stderr, "iontide_bench: install_allegro failed\n");
    return 1;
  }
  music_register_check();
  // Must come before create_bitmap, which uses the current colour depth; the budgets are for
  // 16-bit blits.
  set_color_depth(16);
  // With SYSTEM_NONE there is no display, so a memory bitmap stands in as the screen.
  screen = create_bitmap(640, 400);
  clear_bitmap(screen);

  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  release_game_if_loaded();
  bool met = check_budgets(collector);
  // Tests the variable itself, since calling bench_scratch_dir() here would create a folder just
  // to delete it.
  if (!scratch_dir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_dir, ignored);
  }
  benchmark::Shutdown();
  // Without --check a missed budget is only printed and the exit code stays 0.
  return check && !met ? 1 : 0;
}
END_OF_MAIN()
