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

// Whether an enemy whose path reaches (x, y) is freed there: the bounds of
// the enemy update, wider than the playfield so that enemies enter and
// leave it whole.
inline bool enemy_leaves_playfield(int x, int y) {
  return x <= -40 || x > 699 || y <= 0 || y > 449;
}
// Whether an enemy of `width` x `height` at (x, y) shows on the playfield,
// below the status panel.
inline bool enemy_in_view(int width, int height, int x, int y) {
  return x + width > 0 && x < SCREEN_W_GAME && y + height > PANEL_H &&
         y < SCREEN_H_GAME;
}

// The path of a record: a spline through four points (kind 0), or a line
// from its first point by a step per frame (kind 1); any other kind stays at
// its first point. The level tools draw the same paths.
void build_enemy_path(const int points[8], int path_kind, int *path_x,
                      int *path_y);

void init_enemy(Game &game, Enemy &enemy, const int points[8], int path_kind,
                int type, int bonus_drop);
void enemy_fire(Game &game, Enemy &enemy);
void clear_enemies(Game &game);  // every slot and shot free, at a new game

void enemy_fire_check(Game &game);  // who fires this frame
void erase_enemies(Game &game, BITMAP *bmp);
void draw_enemies(Game &game, BITMAP *bmp);
// Explosions, path steps, the pull on the ship, leaving the playfield.
void update_enemies(Game &game);
