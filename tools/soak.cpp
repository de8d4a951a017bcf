// Soak run: many whole games of random held keys on the headless driver,
// every difficulty in turn, reporting resident memory after each game.
// Every second game gives the ship 99 lives so that random keys still
// reach the later levels.
//
//   soak [--games N] [--run-dir DIR] [--seed N] [--max-frames N]
//        [--max-growth-kb N]
//
// Fails (status 1) when memory after the last game is more than
// --max-growth-kb above what it was after the second (the first game of each
// kind warms the allocator up); run it from the
// sanitizer build so that every frame is also checked for memory errors.
#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "authoring/levels/driver.h"
#include "play/game.h"
#include "play/resources.h"
#include "play/script.h"
#include "settings/sound_settings.h"

// AddressSanitizer keeps freed blocks in a quarantine that would read as
// growth; a small one still catches use after free.
extern "C" const char *__asan_default_options() {
  return "quarantine_size_mb=16";
}

static void usage() {
  fprintf(stderr,
          "usage: soak [--games N] [--run-dir DIR] [--seed N] "
          "[--max-frames N] [--max-growth-kb N]\n");
  exit(2);
}

// Resident memory of this process in kilobytes.
static long resident_kb() {
  FILE *f = fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long pages = 0, resident = 0;
  if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  fclose(f);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Held keys that change every few frames: steering, fire, special weapon,
// and now and then a sound toggle. Never pause (it waits for a key) and
// never Escape (it would end the game at once).
static KeySource random_keys(unsigned seed) {
  auto rng = std::make_shared<std::mt19937>(seed);
  return [rng](const Game &, int, int frame) {
    static const int steering[] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};
    if (frame % 8 != 0) return;
    for (int i = 0; i < KEY_MAX; i++) key[i] = 0;
    unsigned r = (*rng)();
    for (int k = 0; k < 4; k++) key[steering[k]] = (r >> k) & 1;
    key[KEY_SPACE] = (r >> 4) % 4 != 0;
    key[KEY_LCONTROL] = (r >> 6) % 16 == 0;
    key[KEY_S] = (r >> 10) % 64 == 0;
    key[KEY_F] = (r >> 16) % 64 == 0;
    key[KEY_D] = (r >> 22) % 64 == 0;
  };
}

int main(int argc, char **argv) {
  std::string run_dir = ".";
  int games = 8, max_frames = 20000;
  unsigned seed = 1;
  long max_growth_kb = 8192;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (i + 1 >= argc) usage();
    const char *value = argv[++i];
    if (arg == "--games")
      games = atoi(value);
    else if (arg == "--run-dir")
      run_dir = value;
    else if (arg == "--seed")
      seed = static_cast<unsigned>(atol(value));
    else if (arg == "--max-frames")
      max_frames = atoi(value);
    else if (arg == "--max-growth-kb")
      max_growth_kb = atol(value);
    else
      usage();
  }
  if (chdir(run_dir.c_str()) != 0) {
    fprintf(stderr, "%s: %s\n", run_dir.c_str(), strerror(errno));
    return 2;
  }
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
  set_color_depth(16);
  screen = create_bitmap(640, 400);
  sound_off = music_off = sfx_off = 0;
  volume = 128;
  long first_kb = 0, last_kb = 0, peak_kb = 0;
  long long all_frames = 0;
  // One record for every game, as in the game: what a game leaves carries
  // into the next.
  static Game record;
  start_fresh_run(record);
  for (int game = 0; game < games; game++) {
    int difficulty = game % 4;
    load_game_resources(record, difficulty);
    if (game % 2 == 1) record.player.lives = 99;
    int levels = 0;
    long long frames = 0;
    FrameSink sink = [&](const Game &, const FrameReport &r) {
      levels = r.level;
      frames++;
      return true;
    };
    int result =
        play_game_headless(record, random_keys(seed + game), sink, max_frames);
    int score = record.player.score;
    all_frames += frames;
    last_kb = resident_kb();
    if (game == 0 || game == 1) first_kb = last_kb;
    if (last_kb > peak_kb) peak_kb = last_kb;
    printf(
        "game %d difficulty %d: %d levels, %lld frames, result %d, score %d, "
        "rss %ld KB\n",
        game + 1, difficulty, levels, frames, result, score, last_kb);
    fflush(stdout);
  }
  long growth = last_kb - first_kb;
  printf(
      "soak: %d games, %lld frames, rss after the second game %ld KB, after "
      "the last %ld KB (growth %ld KB, peak %ld KB)\n",
      games, all_frames, first_kb, last_kb, growth, peak_kb);
  destroy_bitmap(screen);
  screen = nullptr;
  if (growth > max_growth_kb) {
    fprintf(stderr, "soak: memory grew by %ld KB, more than %ld KB\n", growth,
            max_growth_kb);
    return 1;
  }
  return 0;
}
