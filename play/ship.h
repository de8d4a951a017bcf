// The player's ship and weapons through a level: drawing, the fire key and
// the special weapon, explosion and respawn, the special weapon's collisions.
#pragma once

#include "play/game.h"

// The fire-rate rule of the fire key: whether a new shot may leave now.
bool fire_allowed(const PlayerShip &player);
// The special weapon key, pressed in `frame`.
void special_key(Game &game, int frame);
// Detonates the special weapon where it is.
void detonate_special(Game &game);
// The ship is hit: loses a life if it is alive.
void hit_ship(PlayerShip &player);

void draw_special(Game &game, BITMAP *bmp);
void draw_ship_shots(Game &game, BITMAP *bmp);
void draw_stray_shot(Game &game, BITMAP *bmp);
void draw_ship(Game &game, BITMAP *bmp);

void update_special_timers(Game &game, int frame);
void special_leaving(Game &game);                   // past the right edge
void update_ship_explosion(Game &game, int frame);  // and the respawn
void special_collisions(Game &game);
void release_shots(Game &game);  // those past the right edge
