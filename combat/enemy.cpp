// STUB: replaced by the enemies implementation.
#include "combat/enemy.h"

// Holds the enemy slots, which init_enemy partly fills and clear_enemies frees.
Enemy enemies[ENEMY_SLOTS];

// Reads only points[0] and points[1]; state is untouched, so a freed slot stays ENEMY_FREE.
void init_enemy(Enemy &enemy, const int points[8], int, int type, int) {
  enemy.type = type;
  enemy.path_x[0] = points[0];
  enemy.path_y[0] = points[1];
}
void enemy_fire(Enemy &) {}
void clear_enemies() {
  for (Enemy &e : enemies) {
    e.state = ENEMY_FREE;
    e.shots[0].state = 0;
    e.shots[1].state = 0;
  }
}
void enemy_fire_check() {}
void erase_enemies(BITMAP *) {}
void draw_enemies(BITMAP *) {}
void update_enemies() {}
