// Composing a frame on the back buffer: the erase pass, the starfield, the
// draw order, the status panel and HUD.
#pragma once

#include <allegro.h>

struct Star {
  float x;
  float y;
  int layer;  // 0..2: depth, speed and brightness
  int red;
  int green;
  int blue;
};

enum { STAR_COUNT = 700 };

// The HUD's texts as the back buffer shows them: where the panel is redrawn
// next frame (where a text changes) and what is printed.
struct HudTexts {
  bool shown = false;  // false: the panel is drawn whole next time
  char lives[16] = "";
  char fps[16] = "";
  char score[16] = "";
  char invulnerable[4] = "";
};

struct Game;

void alloc_stars(Game &game);
void free_stars(Game &game);
void init_stars(Game &game);
void update_stars(Game &game, BITMAP *bmp);  // erase, move and draw

// rectfill(bmp, x1, y1, x2, y2, colour) with the same clipping, filling
// the rows of a plain 15- or 16-bit memory bitmap directly (Allegro's line
// fill stores one pixel at a time); rows of the panel go through rectfill.
void erase_rect(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour);

// Black rectangles over every object's previous place.
void erase_pass(Game &game);
// Bonuses, the special weapon, enemy shots and enemies, the ship's shots,
// the stray shot, the ship: moved and drawn, in that order.
void draw_pass(Game &game);
// Lets draw_hud learn which panel rows the frame wrote into, through the
// back buffer's line hook; without it the panel is drawn whole every frame.
void watch_panel(BITMAP *back_buffer);
// The status panel and its texts.
void draw_hud(Game &game);
