// Plays Ion Tide with no display and no timer, from a key script, and prints
// one report line per frame (or every N frames).
//
//   headless [--run-dir DIR] [--difficulty N] [--keys FILE] [--level FILE]
//            [--every N] [--max-frames N]
//
// Without --level it plays the whole game from DIR's level/ scripts.
#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "authoring/levels/driver.h"
#include "play/resources.h"
#include "play/script.h"

static void usage() {
  fprintf(stderr,
          "usage: headless [--run-dir DIR] [--difficulty N] [--keys FILE] "
          "[--level FILE] [--every N] [--max-frames N]\n");
  exit(2);
}

int main(int argc, char **argv) {
  std::string run_dir = ".", keys_file, level_file;
  int difficulty = 1, every = 1, max_frames = 1 << 30;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (i + 1 >= argc) usage();
    const char *value = argv[++i];
    if (arg == "--run-dir")
      run_dir = value;
    else if (arg == "--difficulty")
      difficulty = atoi(value);
    else if (arg == "--keys")
      keys_file = value;
    else if (arg == "--level")
      level_file = value;
    else if (arg == "--every")
      every = atoi(value) > 0 ? atoi(value) : 1;
    else if (arg == "--max-frames")
      max_frames = atoi(value);
    else
      usage();
  }
  std::vector<KeyRange> ranges;
  if (!keys_file.empty()) {
    std::ifstream in(keys_file);
    std::string error;
    if (!in || !parse_key_script(in, ranges, error)) {
      fprintf(stderr, "%s: %s\n", keys_file.c_str(),
              in ? error.c_str() : strerror(errno));
      return 2;
    }
  }
  // The level file is named relative to where the tool was started.
  std::string level_path = level_file;
  if (!level_file.empty() && level_file[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd))
      level_path = std::string(cwd) + "/" + level_file;
  }
  if (chdir(run_dir.c_str()) != 0) {
    fprintf(stderr, "%s: %s\n", run_dir.c_str(), strerror(errno));
    return 2;
  }
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
  set_color_depth(16);
  screen = create_bitmap(640, 400);
  static Game game;
  start_fresh_run(game);
  load_game_resources(game, difficulty);
  KeySource keys = key_script_source(ranges);
  FrameSink sink = [&](const Game &, const FrameReport &r) {
    if (r.frame % every == 0 || r.level_result != 0)
      printf("%s\n", format_frame_report(r).c_str());
    return true;
  };
  int result;
  if (level_file.empty()) {
    // The game loop releases the game's resources at its end.
    result = play_game_headless(game, keys, sink, max_frames);
  } else {
    result = play_level_headless(game, open_level_script(level_path.c_str()),
                                 keys, sink, 0, max_frames);
    release_game_resources(game);
  }
  printf("result %d score %d lives %d\n", result, game.player.score,
         game.player.lives);
  return 0;
}
END_OF_MAIN()
