// The player's ship and weapons through a level: drawing, the fire key and
// the special weapon, explosion and respawn, the special weapon's collisions.
#pragma once

#include "play/game.h"

// The fire-rate rule of the fire key: whether a new shot may leave now.
bool fire_allowed();
// The special weapon key, pressed in `frame`.
void special_key(int frame);
// Detonates the special weapon where it is.
void detonate_special();
// The ship is hit: loses a life if it is alive.
void hit_ship();

void draw_special(BITMAP *bmp);
void draw_ship_shots(BITMAP *bmp);
void draw_stray_shot(BITMAP *bmp);
void draw_ship(BITMAP *bmp);

void update_special_timers(int frame);  // step 15
void special_leaving();                 // step 19
void update_ship_explosion(int frame);  // step 20
void special_collisions();              // step 23
void release_shots();                   // step 26
