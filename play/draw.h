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

extern Star *&stars;  // in game_state (play/state.h)

void alloc_stars();
void free_stars();
void init_stars();
void update_stars(BITMAP *bmp);  // step 8

void erase_pass();  // step 7
void draw_pass();   // step 9
void draw_hud();    // step 12
