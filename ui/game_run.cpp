// One new game: the music, the level sequence with its intros, the end of
// the game, and the release of its resources.
#include "ui/game_run.h"

#include <allegro.h>

#include <cstdio>

#include "music/jgmod.h"
#include "music/music.h"
#include "play/game.h"
#include "play/level.h"
#include "play/resources.h"
#include "play/script.h"
#include "settings/sound_settings.h"
#include "ui/game_end.h"

// The intro of a level whose script opened, written over the last frame.
static void show_intro() {
  FONT *big = static_cast<FONT *>(font_dat[1].dat);
  int colour = makecol(68, 130, 255);
  textprintf_centre_ex(screen, big, 320, 50, colour, 0, "Goto");
  textprintf_centre_ex(screen, big, 320, 170, colour, 0, "Level");
  textprintf_centre_ex(screen, big, 320, 290, colour, 0, "%i%i", level_tens,
                       level_units);
  rest(1500);
}

int run_game() {
  music_register_type();
  sound_dat = load_music_datafile();
  music_set_volume(volume);
  music_install(32);
  if (music_off == 0 && sound_off == 0 && sound_dat)
    music_play(static_cast<JGMOD *>(sound_dat[music_track].dat), 0);
  clear_bitmap(screen);
  level_tens = 0;
  level_units = 0;
  int result = 2;
  while (result > 1) {
    int index = level_tens * 10 + level_units;
    snprintf(level_file_name, sizeof level_file_name, "%s",
             index < LEVEL_LIST_SIZE ? level_list[index] : "");
    level_units = level_units + 1;
    if (level_units == 10) {
      level_tens = level_tens + 1;
      level_units = 0;
    }
    if (open_level_script(level_file_name)) show_intro();
    result = play_level();
    // The message and the name entry come at once, before the next frame.
    if (level_result == LEVEL_LOST || level_result == LEVEL_WON)
      end_of_game(level_result);
  }
  release_game_resources();
  music_stop();
  rest(500);
  return 0;
}
