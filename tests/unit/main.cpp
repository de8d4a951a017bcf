// Unit test entry: real Allegro without a display (SYSTEM_NONE has no timer
// or keyboard driver; rest() still works). The screen is a 16-bit
// memory bitmap, keys are set in key[], and files live in a scratch folder.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "music/music.h"
#include "tests/support/support.h"

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    fprintf(stderr, "install_allegro failed\n");
    return 1;
  }
  music_register_check();
  set_color_depth(16);
  screen = create_bitmap(640, 400);
  clear_bitmap(screen);
  int result = RUN_ALL_TESTS();
  return result;
}
