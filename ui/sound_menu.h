// The sound settings menu.
#pragma once

#include <allegro.h>

// 1 when left with "SAVE" (settings replaced), 0 with "CANCEL".
int sound_menu();

enum {
  SOUND_ROW_SOUND = 0,
  SOUND_ROW_MUSIC = 1,
  SOUND_ROW_SFX = 2,
  SOUND_ROW_VOLUME = 3,
  SOUND_ROW_SAVE = 4,
  SOUND_ROW_CANCEL = 5,
  SOUND_ROWS = 6
};

// The sound menu while it is open: a working copy of the four settings.
struct SoundMenu {
  int sound_off;
  int music_off;
  int sfx_off;
  int volume;
  int current;    // the highlighted row
  DATAFILE *dat;  // bitmap/menu.dat, for the title picture
};

// Takes the working copy and draws the menu with row 0 highlighted.
void open_sound_menu(SoundMenu &menu, DATAFILE *dat);
// One pass of the keys: Down, Up, Left, Right, Enter. Gives 1 after "SAVE"
// (the settings replaced by the copy), 0 after "CANCEL", -1 otherwise.
int sound_menu_pass(SoundMenu &menu);
