// Benchmarks of one level frame (every step but the wait for the tick) at full
// and at typical load, beside the whole back-buffer copy it is budgeted in.
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "authoring/levels/driver.h"
#include "bench/bench.h"
#include "platform/display.h"
#include "play/bonus.h"
#include "play/draw.h"
#include "play/enemy.h"
#include "play/game.h"
#include "play/hits.h"
#include "play/level.h"
#include "play/ship.h"
#include "play/state.h"
#include "settings/sound_settings.h"

namespace {

// The record the benchmarks play on.
Game &game = bench_game();

// How much flies in a scene.
struct Load {
  int enemies;      // flying enemies, 0..20
  int enemy_shots;  // enemy shots in flight, 0..2 per enemy
  int ship_shots;   // ship shots in flight (slots are added up to this)
  bool stray;       // the stray shot in flight
  int bonuses;      // bonuses drifting, 0..5
  bool blast;       // the special weapon exploding
};

// Everything a frame reads or changes, so the same scene can be put back
// before every timed frame.
struct Scene {
  PlayerShip ship;
  Shot stray;
  Enemy enemy[ENEMY_SLOTS];
  Bonus bonus[BONUS_SLOTS];
  Star star[STAR_COUNT];
  int frame;
  int next_event_time;
};

void save_scene(Scene &s, const LevelState &level) {
  s.ship = game.player;
  s.stray = game.stray_shot;
  memcpy(s.enemy, game.enemies, sizeof game.enemies);
  memcpy(s.bonus, game.bonuses, sizeof game.bonuses);
  memcpy(s.star, game.stars.data(), sizeof(Star) * STAR_COUNT);
  s.frame = level.frame;
  s.next_event_time = level.next_event_time;
}

void restore_scene(const Scene &s, LevelState &level) {
  game.player = s.ship;
  game.stray_shot = s.stray;
  memcpy(game.enemies, s.enemy, sizeof game.enemies);
  memcpy(game.bonuses, s.bonus, sizeof game.bonuses);
  memcpy(game.stars.data(), s.star, sizeof(Star) * STAR_COUNT);
  level.frame = s.frame;
  level.next_event_time = s.next_event_time;
  game.level_result = LEVEL_RUNNING;
}

// The enemy types of the slots, with type 3 (the one that pulls the ship)
// in four of them.
const int slot_types[ENEMY_SLOTS] = {0, 1, 3, 4, 5, 6, 0, 3, 1, 4,
                                     2, 5, 3, 6, 0, 4, 1, 3, 5, 6};

// Builds a mid-level scene with `load` in flight over the real sprites: a
// 5 x 4 grid of enemies on the right, their shots flying at the ship, the
// ship's shots spread over the field, bonuses drifting, a blast in the
// middle. Some pairs touch, so the frame has hits as well as near misses.
void build_scene(const Load &load, LevelState &level) {
  start_level(game, level,
              std::unique_ptr<std::istream>(new std::istringstream("1000000")));
  sound_off = music_off = sfx_off = 1;
  for (int i = 0; i < KEY_MAX; i++) key[i] = 0;
  key[KEY_SPACE] = 1;
  clear_enemies(game);
  clear_bonuses(game);
  game.stray_shot = Shot{};
  game.player.init(10, 200, 25, 200, 50, 50, 3);
  game.player.sprite = dat_bitmap(game.level_dat, LEVEL_DAT_SHIP);
  game.player.shot_sprite =
      dat_bitmap(game.level_dat, game.player.shot_sprite_index);
  while (game.player.shot_count < load.ship_shots) game.player.add_shot();
  game.player.x = game.player.prev_x = 150;
  game.player.y = game.player.prev_y = 220;
  for (int i = 0; i < load.ship_shots; i++) {
    int x = 210 + 40 * i, y = 70 + 31 * i;
    init_shot(game.player.shots[i], x, y, x, y, 1, game.player.shot_sprite);
  }
  game.player.last_shot = load.ship_shots > 0 ? load.ship_shots - 1 : 0;
  int shots_left = load.enemy_shots;
  for (int i = 0; i < load.enemies && i < ENEMY_SLOTS; i++) {
    int x = 340 + 65 * (i % 5), y = 70 + 85 * (i / 5);
    int points[8] = {x, y, -2, 0, 0, 0, 0, 0};
    Enemy &e = game.enemies[i];
    init_enemy(game, e, points, 1, slot_types[i],
               i % 4 == 0 ? 1 + i % BONUS_KINDS : 0);
    for (int j = 0; j < 2 && shots_left > 0; j++, shots_left--) {
      int sx = x - 70 - 110 * j, sy = y + e.height / 2;
      init_shot(e.shots[j], sx, sy, sx, sy, 1,
                dat_bitmap(game.level_dat, LEVEL_DAT_ENEMY_SHOT));
    }
  }
  for (int i = 0; i < load.bonuses && i < BONUS_SLOTS; i++)
    init_bonus(game.bonuses[i], 430 + 40 * i, 60 + 68 * i, 15, 15, 1, i,
               dat_bitmap(game.bonus_dat, i));
  if (load.stray)
    init_shot(game.stray_shot, 300, 370, 300, 370, 1, game.player.shot_sprite);
  if (load.blast) {
    init_special(game.player.special, 300, 160, 300, 160, SPECIAL_FLYING,
                 dat_bitmap(game.level_dat, LEVEL_DAT_SPECIAL), 0);
    detonate_special(game);
    game.player.special.timer = 18;
    game.player.special.sprite = dat_bitmap(game.explode_dat, 6);
  }
  level.frame = 1000;
}

// While it lives, `screen` is the game picture shown at `factor` on a
// memory bitmap of the window's size, as the game shows it in its window
// (less the X upload); factor 0 leaves the plain 640x400 memory screen.
class ScaledScreen {
 public:
  explicit ScaledScreen(int factor) {
    if (factor < 1) return;
    window = create_bitmap(SCREEN_W_GAME * factor, SCREEN_H_GAME * factor);
    show_pictures_on(window, 0, 0, factor, DISPLAY_GAME);
  }
  ~ScaledScreen() {
    if (!window) return;
    close_display();
    destroy_bitmap(window);
  }

 private:
  BITMAP *window = nullptr;
};

// Times one frame after the scene is put back each time.
void time_frames(benchmark::State &state, const Load &load, int factor = 0) {
  if (!ensure_game_loaded()) {
    state.SkipWithError("the run directory lacks the game's datafiles");
    return;
  }
  ScaledScreen shown(factor);
  LevelState level;
  build_scene(load, level);
  std::unique_ptr<Scene> scene(new Scene);
  save_scene(*scene, level);
  for (auto _ : state) {
    restore_scene(*scene, level);
    auto t0 = std::chrono::steady_clock::now();
    run_frame_before_wait(game, level);
    present_frame(game);
    run_frame_after_present(game, level);
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  for (int i = 0; i < KEY_MAX; i++) key[i] = 0;
}

void BM_FrameFullLoad(benchmark::State &state) {
  time_frames(state, Load{20, 40, 10, true, 5, true});
}
BENCHMARK(BM_FrameFullLoad)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The full-load frame presented as the game shows it in a window: the
// back buffer's copy enlarged by 2 (1280x800) or 5 (3200x2000) into a
// memory bitmap of the window's size, line by line.
void BM_FrameFullLoadScaled(benchmark::State &state) {
  time_frames(state, Load{20, 40, 10, true, 5, true},
              static_cast<int>(state.range(0)));
}
BENCHMARK(BM_FrameFullLoadScaled)
    ->Arg(2)
    ->Arg(5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// About what a busy moment of the middle levels holds.
void BM_FrameTypicalLoad(benchmark::State &state) {
  time_frames(state, Load{8, 6, 3, false, 1, false});
}
BENCHMARK(BM_FrameTypicalLoad)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The collision pass alone (steps 23 to 25) on the full-load scene.
void BM_CollisionPassFullLoad(benchmark::State &state) {
  if (!ensure_game_loaded()) {
    state.SkipWithError("the run directory lacks the game's datafiles");
    return;
  }
  LevelState level;
  build_scene(Load{20, 40, 10, true, 5, true}, level);
  std::unique_ptr<Scene> scene(new Scene);
  save_scene(*scene, level);
  for (auto _ : state) {
    restore_scene(*scene, level);
    auto t0 = std::chrono::steady_clock::now();
    special_collisions(game);
    bonus_pickups(game, level.frame);
    enemy_collisions(game);
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  for (int i = 0; i < KEY_MAX; i++) key[i] = 0;
}
BENCHMARK(BM_CollisionPassFullLoad)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Real play: the first 3000 frames of level 9 (up to 16 enemies at once)
// from its script, firing all the time, weaving up and down, launching the
// special weapon now and then; restarted when it ends. The ship has lives
// enough never to lose the game.
void BM_FrameLevel9Play(benchmark::State &state) {
  if (!ensure_game_loaded() || access("level/level09.lvl", R_OK) != 0) {
    state.SkipWithError("the run directory lacks the game's files");
    return;
  }
  std::vector<KeyRange> ranges;
  for (int f = 0; f < 3000; f += 80) {
    ranges.push_back({f, f + 39, {KEY_UP}});
    ranges.push_back({f + 40, f + 79, {KEY_DOWN}});
    ranges.push_back({f, f + 2, {KEY_LCONTROL}});
  }
  ranges.push_back({0, 3000, {KEY_SPACE}});
  KeySource keys = key_script_source(ranges);
  LevelState level;
  game.level_result = LEVEL_LOST;
  for (auto _ : state) {
    if (game.level_result != LEVEL_RUNNING || level.frame >= 3000) {
      clear_enemies(game);
      clear_bonuses(game);
      game.stray_shot = Shot{};
      game.player.init(10, 200, 25, 200, 50, 50, 3);
      game.player.lives = 1000;
      game.player.sprite = dat_bitmap(game.level_dat, LEVEL_DAT_SHIP);
      game.player.shot_sprite =
          dat_bitmap(game.level_dat, game.player.shot_sprite_index);
      sound_off = music_off = sfx_off = 1;
      start_level(game, level,
                  std::unique_ptr<std::istream>(
                      new std::ifstream("level/level09.lvl")));
    }
    keys(game, 9, level.frame);
    auto t0 = std::chrono::steady_clock::now();
    run_frame_before_wait(game, level);
    present_frame(game);
    run_frame_after_present(game, level);
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  for (int i = 0; i < KEY_MAX; i++) key[i] = 0;
}
BENCHMARK(BM_FrameLevel9Play)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The unit of the frame budget: the present's copy of the whole back buffer.
void BM_BlitBackBuffer(benchmark::State &state) {
  if (!ensure_game_loaded()) {
    state.SkipWithError("the run directory lacks the game's datafiles");
    return;
  }
  for (auto _ : state) {
    blit(game.back_buffer, screen, 0, 0, 0, 0, 640, 400);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlitBackBuffer)->Unit(benchmark::kMicrosecond);

// The scaled present alone: the back buffer's copy to the game picture,
// shown enlarged by the factor on a memory bitmap of the window's size.
void BM_ScaledPresent(benchmark::State &state) {
  if (!ensure_game_loaded()) {
    state.SkipWithError("the run directory lacks the game's datafiles");
    return;
  }
  ScaledScreen shown(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    blit(game.back_buffer, screen, 0, 0, 0, 0, 640, 400);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScaledPresent)->Arg(2)->Arg(5)->Unit(benchmark::kMicrosecond);

}  // namespace
