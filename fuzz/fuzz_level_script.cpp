// Fuzzes the level script: the game's record loop plays the input as a
// whole level on stand-in resources (bounded frames, random held keys).
#include <allegro.h>

#include <cstdint>
#include <string>

#include "fuzz/support.h"
#include "play/game.h"
#include "play/level.h"
#include "tests/support/game_fixture.h"

// Enough frames for the first records of a script and their enemies' paths.
static const int kMaxFrames = 150;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_enter_work_dir();
  std::string text(reinterpret_cast<const char *>(data), size);
  GameFixture game;
  LevelState level;
  start_level(game, level, script_from(text));
  // Steering and both weapons, so that shots, pick-ups and hits happen.
  static const int keys[] = {KEY_UP,    KEY_DOWN,  KEY_LEFT,
                             KEY_RIGHT, KEY_SPACE, KEY_LCONTROL};
  uint32_t held = 2166136261u;
  for (size_t i = 0; i < size && i < 64; i++)
    held = (held ^ data[i]) * 16777619u;
  for (int frame = 0; frame < kMaxFrames && game.level_result == LEVEL_RUNNING;
       frame++) {
    if (frame % 25 == 0) held = held * 1103515245u + 12345u;
    for (int k = 0; k < 6; k++) key[keys[k]] = (held >> (8 + k)) & 1;
    run_frame_headless(game, level);
  }
  level.script.reset();
  return 0;
}
