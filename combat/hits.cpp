// STUB: replaced by the collision pass.
#include "combat/hits.h"

void explode_enemy(Enemy &) {}
void enemy_collisions() {}
void add_points(int points) {
  player.score += points;
  player.life_points += points;
}
