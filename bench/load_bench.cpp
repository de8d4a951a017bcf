// Benchmarks of loading: a new game from load_game_resources through the
// start of run_game to its first level frame, and the in-process part of the
// start-up to the first menu frame.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "bench/bench.h"
#include "music/jgmod.h"
#include "music/music.h"
#include "platform/datafile_check.h"
#include "play/game.h"
#include "play/level.h"
#include "play/resources.h"
#include "play/script.h"
#include "play/state.h"
#include "settings/sound_settings.h"
#include "ui/game_run.h"
#include "ui/menu_flow.h"
#include "ui/menus.h"

namespace {

// The record the benchmarks play on.
Game &game = bench_game();

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The music datafile as run_game takes it: four modules, or none.
DATAFILE *load_music_datafile() {
  DATAFILE *dat = load_checked_datafile("sound/sound.dat");
  if (!dat) return nullptr;
  for (int i = 0; i < 4; i++) {
    if (dat[i].type != DAT_JGM || !dat[i].dat) {
      unload_datafile(dat);
      return nullptr;
    }
  }
  return dat;
}

// load_game_resources, then run_game's steps up to the first frame of level
// 1 (music type, sound.dat, the player, the first module, the level start and
// one frame), without the level intro's 1.5 s rest. No sound driver is
// installed, so music_install only keeps its state.
void BM_LoadGame(benchmark::State &state) {
  if (!game_files_present()) {
    state.SkipWithError("the run directory lacks the game's datafiles");
    return;
  }
  release_game_if_loaded();
  sound_off = music_off = sfx_off = 1;
  double resources = 0, music = 0;
  bool had_music = false;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    load_game_resources(game, DIFFICULTY_NORMAL);
    Clock::time_point t1 = Clock::now();
    music_register_type();
    game.sound_dat = load_music_datafile();
    music_set_volume(volume);
    music_install(32);
    if (game.sound_dat)
      music_play(static_cast<JGMOD *>(game.sound_dat[0].dat), 0);
    Clock::time_point t2 = Clock::now();
    clear_bitmap(screen);
    LevelState level;
    std::unique_ptr<std::istream> script(new std::ifstream(level_list[0]));
    start_level(game, level, std::move(script));
    run_frame_before_wait(game, level);
    present_frame(game);
    run_frame_after_present(game, level);
    Clock::time_point t3 = Clock::now();
    state.SetIterationTime(seconds_between(t0, t3));
    resources += seconds_between(t0, t1);
    music += seconds_between(t1, t2);
    had_music = game.sound_dat != nullptr;
    music_stop();
    release_game_resources(game);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["resources_ms"] = 1000 * resources / n;
  state.counters["music_ms"] = 1000 * music / n;
  state.counters["with_music"] = had_music;
}
BENCHMARK(BM_LoadGame)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the start-up does in-process before the first menu frame, less what
// needs a display (set_gfx_mode) and the drivers (timer, keyboard, sound):
// sound.opt, bitmap/menu.dat, and the main menu drawn on a memory screen.
void BM_MenuFirstFrame(benchmark::State &state) {
  if (!game_files_present()) {
    state.SkipWithError("the run directory lacks the game's datafiles");
    return;
  }
  for (auto _ : state) {
    load_sound_settings();
    MenuScreen menu;
    DATAFILE *dat = load_menu_datafile();
    open_menu(menu, main_menu_layout, dat);
    unload_datafile(dat);
  }
}
BENCHMARK(BM_MenuFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
