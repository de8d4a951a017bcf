// The table screen and the name entry (640x400).
#pragma once

#include <allegro.h>

#include "platform/pad.h"

enum { PLAYER_NAME_SIZE = 10 };

// The code a name-entry pass gets when no key was typed.
enum { NAME_ENTRY_NO_KEY = -1 };

// The table screen: the five rows, then any key or pad button returns.
void show_high_scores();
// Prints the five rows of score.hgs on `screen` with `font_face`.
void draw_high_scores(FONT *font_face);

// Lets the player type a name into `name` (10 bytes); "No_name" if none.
void enter_player_name(char name[PLAYER_NAME_SIZE], int score);

// One name entry while it is open.
struct NameEntry {
  char *name;       // the caller's buffer, PLAYER_NAME_SIZE bytes
  int count;        // characters typed so far
  BITMAP *picture;  // the off-screen 640x400 picture copied to the screen
  FONT *font_face;  // font object 0 of bitmap/font.dat
  PadPresses pad;   // button 1 counts only when pressed after the opening
};

// Whether the name entry takes the character code `code` (after the blank
// has been turned into an underscore).
bool name_char_accepted(int code);
// Clears the screen and draws the heading, the score and the prompt; `pad` is
// what the pad holds as it opens.
void open_name_entry(NameEntry &entry, char *name, int score, FONT *font_face,
                     unsigned pad = pad_held());
// One pass: true when Enter, or the pad's button 1 in `pad`, is held (the
// entry is over); otherwise copies the picture to the screen and handles
// `code`, the low byte of readkey() or NAME_ENTRY_NO_KEY.
bool name_entry_pass(NameEntry &entry, int code, unsigned pad = pad_held());
// Writes "No_name" when nothing was typed and frees the picture.
void close_name_entry(NameEntry &entry);
