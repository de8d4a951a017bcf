// Enemies: the slot table, spawning onto a path, movement, drawing and firing.
#pragma once

#include "play/game.h"

enum EnemyState { ENEMY_FREE = 0, ENEMY_FLYING = 1, ENEMY_EXPLODING = 2 };

enum { ENEMY_SLOTS = 20, PATH_POINTS = 236, ENEMY_TYPES = 7 };

struct Enemy {
  int bonus_drop;  // n > 0 drops bonus kind n - 1
  int score_value;
  int type;
  int path_x[PATH_POINTS];
  int path_y[PATH_POINTS];
  int state;  // EnemyState
  int prev_x;
  int prev_y;
  int last_shot;  // 0 or 1
  int width;
  int height;
  int step;  // path point, or the explosion counter
  Shot shots[2];
  BITMAP *sprite;
};

extern Enemy (&enemies)[ENEMY_SLOTS];  // in game_state (play/state.h)

// Score and collision size of each enemy type; the level tools read it too.
struct EnemyType {
  int score_value;
  int width;
  int height;
};
extern const EnemyType enemy_types[ENEMY_TYPES];

// The enemy's current point (entry `step` of its path); a step past the
// path's end reads its last entry.
inline int enemy_point(const int *path, int step) {
  return path[step < 0 ? 0 : step >= PATH_POINTS ? PATH_POINTS - 1 : step];
}
inline int enemy_x(const Enemy &e) { return enemy_point(e.path_x, e.step); }
inline int enemy_y(const Enemy &e) { return enemy_point(e.path_y, e.step); }

void init_enemy(Enemy &enemy, const int points[8], int path_kind, int type,
                int bonus_drop);
void enemy_fire(Enemy &enemy);
void clear_enemies();  // every slot and shot free, at a new game

void enemy_fire_check();          // step 6
void erase_enemies(BITMAP *bmp);  // part of step 7
void draw_enemies(BITMAP *bmp);   // part of step 9
void update_enemies();            // step 18
