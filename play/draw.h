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

struct Game;

void alloc_stars(Game &game);
void free_stars(Game &game);
void init_stars(Game &game);
void update_stars(Game &game, BITMAP *bmp);  // erase, move and draw

// Black rectangles over every object's previous place.
void erase_pass(Game &game);
// Bonuses, the special weapon, enemy shots and enemies, the ship's shots,
// the stray shot, the ship: moved and drawn, in that order.
void draw_pass(Game &game);
// The status panel and its texts.
void draw_hud(Game &game);
