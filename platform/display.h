// The display: the game draws a logical picture on `screen` (640x400 in a
// game, 320x200 in the menus) and this module shows it enlarged by a whole
// factor, in a window or full screen. Nothing else knows the display's size.
#pragma once

#include <allegro.h>

enum { DISPLAY_GAME = 0, DISPLAY_MENU = 1 };

// The two logical pictures.
enum {
  GAME_PICTURE_W = 640,
  GAME_PICTURE_H = 400,
  MENU_PICTURE_W = 320,
  MENU_PICTURE_H = 200
};

// Makes `screen` the black logical picture of `mode`. The first call opens
// the window (16-bit, then 15-bit; ends the process with a message when
// neither depth works); later calls keep the window as it is. Other values
// do nothing.
void set_display_mode(int mode);

// Carries out a window/full-screen switch that F11 or Alt+Enter asked for.
// Drawing on `screen` does this by itself; a screen that waits without
// drawing calls it while it waits.
void service_display();

// rest(ms) in short steps, serving a switch between them.
void rest_displayed(int ms);

// Puts Allegro's own screen back, before a text mode or allegro_exit. The
// logical pictures are shown no more; harmless when no window was opened.
void close_display();

// The largest whole factor (at least 1) by which the game picture fits
// into `width` x `height`; the menu picture is shown at twice this.
int picture_factor(int width, int height);

// Writes `picture` into `target` at (x, y), each pixel a factor x factor
// square, line by line through the bank hooks (so that Allegro's X screen
// uploads each line). Both bitmaps have the same 15- or 16-bit depth and
// the target holds the whole enlarged picture.
void show_scaled(BITMAP *picture, BITMAP *target, int x, int y, int factor);

// Shows the logical pictures on `target`, a bitmap of at least 640k x 400k
// pixels, with the game picture at factor k and its top-left at (x, y), and
// makes `screen` the logical picture of `mode`. set_display_mode does this
// with Allegro's screen; tests do it with a memory bitmap.
void show_pictures_on(BITMAP *target, int x, int y, int k, int mode);
