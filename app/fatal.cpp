// The one way the game stops on a file it cannot do without.
#include "app/fatal.h"

#include <allegro.h>

#include <cstdlib>

void stop_for_missing_file(const char *name) {
  set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
  allegro_message("Ion Tide cannot load %s\n", name);
  allegro_exit();
  exit(1);
}
