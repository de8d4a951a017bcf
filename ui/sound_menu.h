// The sound settings menu.
#pragma once

#include <allegro.h>

#include "platform/pad.h"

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
  int current;     // the highlighted row
  DATAFILE *dat;   // bitmap/menu.dat, for the title picture
  PadPresses pad;  // only pad presses begun after the menu opened count
};

// Takes the working copy and draws the menu with row 0 highlighted; `pad` is
// what the pad holds as it opens.
void open_sound_menu(SoundMenu &menu, DATAFILE *dat, unsigned pad = pad_held());
// One pass of the keys: Down, Up, Left, Right, Enter, each with its pad input
// (the four directions, button 1) held in `pad`. Gives 1 after "SAVE" (the
// settings replaced by the copy), 0 after "CANCEL", -1 otherwise.
int sound_menu_pass(SoundMenu &menu, unsigned pad = pad_held());
