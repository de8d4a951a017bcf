// Display mode switching with the 16-then-15-bit fallback.
#include "platform/display.h"

#include <allegro.h>

#include "platform/fatal.h"

// Turns the mode into a size and tries it at up to two colour depths; stop_with_message never
// returns, so the title is set only once a mode is open.
void set_display_mode(int mode) {
  int width, height;
  if (mode == DISPLAY_GAME) {
    width = 640;
    height = 400;
  } else if (mode == DISPLAY_MENU) {
    width = 320;
    height = 200;
  } else {
    return;
  }
  // Allegro applies the depth at the next set_gfx_mode, so it is set before each try.
  set_color_depth(16);
  if (set_gfx_mode(GFX_AUTODETECT, width, height, 0, 0) < 0) {
    set_color_depth(15);
    if (set_gfx_mode(GFX_AUTODETECT, width, height, 0, 0) < 0) {
      stop_with_message(
          "Sorry,your graphic card isn't OK with this graphical mode");
    }
  }
  set_window_title("Ion Tide");
}
