// STUB: replaced by the ship and weapons implementation.
#include "game/ship.h"

// Draws the ship and records where it was drawn; the two fire methods return -1, fire_allowed
// returns false, and the other functions have empty bodies.
int PlayerShip::fire_shot() { return -1; }
int PlayerShip::fire_special(int) { return -1; }
bool fire_allowed() { return false; }
void special_key(int) {}
void detonate_special() {}
void hit_ship() {}
void draw_special(BITMAP *) {}
void draw_ship_shots(BITMAP *) {}
void draw_stray_shot(BITMAP *) {}
void draw_ship(BITMAP *bmp) {
  if (player.sprite)
    masked_blit(player.sprite, bmp, 0, 0, player.x, player.y, player.width,
                player.height);
  // The position just drawn becomes the previous one, even when there is no sprite.
  player.prev_x = player.x;
  player.prev_y = player.y;
}
void update_special_timers(int) {}
void special_leaving() {}
void update_ship_explosion(int) {}
void special_collisions() {}
void release_shots() {}
