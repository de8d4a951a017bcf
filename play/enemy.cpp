// Enemies: the 20-slot table, spawning onto a spline or line path, the path
// step with the type-3 pull, drawing and erasing, firing and enemy shots.
#include "play/enemy.h"

#include "play/draw.h"
#include "play/game.h"
#include "play/sprites.h"
#include "play/state.h"

// Runs the enemies in game.enemies, each following a path worked out in full when it spawns.
// init_enemy fills the path arrays, update_enemies advances `step` along them, and drawing, firing
// and hit tests read the position from the entry at `step`. A slot goes from free to flying and
// back to free, either directly or through an explosion. Drawing records the previous place that
// erase_enemies later blacks out. Shots belong to the slot but move independently of its state.
const EnemyType enemy_types[ENEMY_TYPES] = {
    {200, 30, 30}, {400, 20, 20}, {300, 20, 20}, {300, 30, 30},
    {300, 45, 30}, {500, 10, 15}, {250, 25, 20},
};

static const int ENEMY_NO_FIRE_TYPE = 2;
static const int ENEMY_PULL_TYPE = 3;

void build_enemy_path(const int points[8], int path_kind, int *path_x,
                      int *path_y) {
  if (path_kind == 0) {
    calc_spline(points, PATH_POINTS, path_x, path_y);
    return;
  }
  // A line; any other kind has no steps and stays at its first point.
  int dx = path_kind == 1 ? points[2] : 0;
  // For a line, points[2] and points[3] are the step per frame, not a second point: {640, 200, -3,
  // 0} gives x 640, 637, 634 at y 200.
  int dy = path_kind == 1 ? points[3] : 0;
  path_x[0] = points[0];
  path_y[0] = points[1];
  for (int i = 1; i < PATH_POINTS; i++) {
    path_x[i] = path_x[i - 1] + dx;
    path_y[i] = path_y[i - 1] + dy;
  }
}

void init_enemy(Game &game, Enemy &enemy, const int points[8], int path_kind,
                int type, int bonus_drop) {
  enemy.bonus_drop = bonus_drop;
  enemy.type = type;
  if (type >= 0 && type < ENEMY_TYPES) {
    enemy.sprite = game.enemy_dat ? dat_bitmap(game.enemy_dat, type) : nullptr;
    enemy.score_value = enemy_types[type].score_value;
    enemy.width = enemy_types[type].width;
    enemy.height = enemy_types[type].height;
  } else {
    // A type the game lacks: nothing to draw and nothing to hit.
    enemy.sprite = nullptr;
    enemy.score_value = 0;
    enemy.width = 0;
    enemy.height = 0;
  }
  build_enemy_path(points, path_kind, enemy.path_x, enemy.path_y);
  enemy.prev_x = enemy.path_x[0];
  enemy.prev_y = enemy.path_y[0];
  // The slot's shots are left alone, so one fired by its previous enemy flies on.
  enemy.last_shot = 0;
  enemy.step = 0;
  enemy.state = ENEMY_FLYING;
}

void enemy_fire(Game &game, Enemy &enemy) {
  for (int i = 0; i < 2; i++) {
    Shot &shot = enemy.shots[i];
    // With both shots in flight nothing is fired.
    if (shot.state != 0) continue;
    int x = enemy_x(enemy) - 35, y = enemy_y(enemy) + enemy.height / 2;
    init_shot(shot, x, y, x, y, 1,
              dat_bitmap(game.level_dat, LEVEL_DAT_ENEMY_SHOT));
    enemy.last_shot = i;
    return;
  }
}

void clear_enemies(Game &game) {
  for (Enemy &e : game.enemies) {
    e.state = ENEMY_FREE;
    e.shots[0].state = 0;
    e.shots[1].state = 0;
  }
}

// Whether a flying enemy fires at the ship this frame.
static bool wants_to_fire(const PlayerShip &player, const Enemy &e) {
  if (e.state != ENEMY_FLYING || player.state != SHIP_ALIVE) return false;
  if (e.type == ENEMY_NO_FIRE_TYPE) return false;
  int ex = enemy_x(e), ey = enemy_y(e), sx = player.x, sy = player.y;
  // With the ship at y 200, the two ranges together accept an enemy y from 171 to 249.
  bool in_band =
      (sy < ey && ey < sy + 50) || (sy < ey + 30 && ey + 30 < sy + 50);
  if (!in_band || !(sx < ex)) return false;
  const Shot &last = e.shots[e.last_shot & 1];
  // The last shot is tested by position, whatever its state. It starts 35 pixels left of the enemy
  // and moves 6 a frame, so a motionless enemy can fire again after 6 frames.
  return last.x < ex - 70 || last.y < ey - 10 || last.y > ey + 30;
}

void enemy_fire_check(Game &game) {
  for (Enemy &e : game.enemies)
    if (wants_to_fire(game.player, e)) enemy_fire(game, e);
}

void erase_enemies(Game &game, BITMAP *bmp) {
  int black = game.black;
  // Free slots are erased too, since an enemy freed since the last drawing still has its image on
  // the buffer.
  for (const Enemy &e : game.enemies) {
    erase_rect(bmp, e.prev_x - 5, e.prev_y - 5, e.prev_x + e.width + 5,
               e.prev_y + e.height + 5, black);
    for (const Shot &s : e.shots)
      erase_rect(bmp, s.x, s.y, s.prev_x + 30, s.y + 10, black);
  }
}

void draw_enemies(Game &game, BITMAP *bmp) {
  BITMAP *shot_sprite = dat_bitmap(game.level_dat, LEVEL_DAT_ENEMY_SHOT);
  for (Enemy &e : game.enemies) {
    for (Shot &s : e.shots) {
      if (s.state != 1) continue;
      s.prev_x = s.x + s.width;
      s.x -= 6;
      draw_masked(game, shot_sprite, bmp, s.x, s.y, 30, 10);
    }
    // Tested only after the shots have moved, so they outlive their enemy.
    if (e.state == ENEMY_FREE) continue;
    int ex = enemy_x(e), ey = enemy_y(e);
    if (e.sprite) draw_masked(game, e.sprite, bmp, ex, ey, e.width, e.height);
    // An explosion keeps its prev_x, which advance_explosion copies back into the path.
    if (e.state == ENEMY_FLYING) e.prev_x = ex;
    e.prev_y = ey;
  }
}

// A type-3 enemy at (ex, ey) drags the ship towards itself.
static void pull_ship(PlayerShip &player, const Enemy &e, int ex, int ey) {
  if (player.state != SHIP_ALIVE && player.state != SHIP_INVULNERABLE) return;
  int sx = player.x, sy = player.y;
  if (!(0 < sx && sx <= 587 && 51 < sy && sy <= 352)) return;
  // With the enemy at x 400 and 30 wide, a ship at 300 moves to 302 and one at 440 to 439; from
  // 350 to 430 x stays unchanged.
  if (sx + 50 < ex)
    player.x += 2;
  else if (sx > ex + e.width)
    player.x -= 1;
  if (sy + 50 < ey)
    player.y += 2;
  else if (sy > ey + e.height)
    player.y -= 2;
}

// One frame of an explosion: fixed place, full size, image counter / 3.
static void advance_explosion(const Game &game, Enemy &e) {
  e.path_x[e.step] = e.prev_x;
  e.path_y[e.step] = e.prev_y;
  e.width = EXPLOSION_W;
  e.height = EXPLOSION_H;
  // Steps 0 to 48 select images 0 to 16, three frames each.
  e.sprite = dat_bitmap(game.explode_dat, e.step / 3);
  if (e.step == EXPLOSION_LAST_STEP)
    e.state = ENEMY_FREE;
  else
    e.step++;
}

void update_enemies(Game &game) {
  for (Enemy &e : game.enemies) {
    if (e.state == ENEMY_EXPLODING) {
      advance_explosion(game, e);
      continue;
    }
    if (e.state != ENEMY_FLYING) continue;
    e.step++;
    // Checked before the path is read, as step 236 would be past the arrays' end.
    if (e.step >= PATH_POINTS) {
      e.state = ENEMY_FREE;
      continue;
    }
    int ex = e.path_x[e.step], ey = e.path_y[e.step];
    if (e.type == ENEMY_PULL_TYPE) pull_ship(game.player, e, ex, ey);
    if (enemy_leaves_playfield(ex, ey)) e.state = ENEMY_FREE;
  }
}
