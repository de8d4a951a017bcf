// The enemies' part of the collision pass: what hits each enemy and its
// shots, the explosions, points and sound effects that follow.
#include "play/hits.h"

#include "play/bonus.h"
#include "play/collision.h"
#include "play/game.h"
#include "play/ship.h"

void add_points(int points) {
  player.score += points;
  player.life_points += points;
}

void explode_enemy(Enemy &enemy) {
  int ex = enemy_x(enemy), ey = enemy_y(enemy);
  enemy.state = ENEMY_EXPLODING;
  enemy.prev_x = ex - 32;
  enemy.prev_y = ey - 47;
  // The explosion stays where it began for its whole 49 frames.
  for (int i = 0; i < 60; i++) {
    enemy.path_x[i] = enemy.prev_x;
    enemy.path_y[i] = enemy.prev_y;
  }
  enemy.step = 0;
  enemy.sprite = dat_bitmap(explode_dat, 0);
}

static bool special_out() { return player.special.state != SPECIAL_IDLE; }

static void detonate_unless_exploding() {
  if (player.special.state != SPECIAL_EXPLODING) detonate_special();
}

static bool ship_touchable() {
  return player.state == SHIP_ALIVE || player.state == SHIP_INVULNERABLE;
}

// The enemy's own rectangle, with `margin` pixels more on every side.
static void erase_enemy(const Enemy &e, int margin) {
  int ex = enemy_x(e), ey = enemy_y(e);
  rectfill(back_buffer, ex - margin, ey - margin, ex + e.width + margin,
           ey + e.height + margin, black);
}

static void erase_enemy_shot(const Shot &s) {
  rectfill(back_buffer, s.x, s.y, s.x + 30, s.y + 10, black);
}

// A ship shot or the stray shot that was absorbed or hit an enemy shot.
static void erase_ship_shot_wide(const Shot &s) {
  rectfill(back_buffer, s.x - 5, s.y, s.x + 30, s.y + 10, black);
}

// A ship shot or the stray shot against an enemy shot: both go, 50 points.
static void shots_cancel(Shot &own, Shot &enemy_shot) {
  own.state = 0;
  enemy_shot.state = 0;
  erase_ship_shot_wide(own);
  erase_enemy_shot(enemy_shot);
  add_points(50);
  play_sfx(explosion_sample, 128);
}

// A ship shot or the stray shot destroys the enemy, which drops its bonus.
static void shot_destroys_enemy(Shot &shot, Enemy &e) {
  play_sfx(explosion_sample, 192);
  erase_enemy(e, 1);
  rectfill(back_buffer, shot.x, shot.y, shot.x + 30, shot.y + 10, black);
  drop_bonus(e);
  explode_enemy(e);
  shot.state = 0;
  add_points(e.score_value);
}

// Steps a to f for one of the enemy's shots, then the enemy against the
// stray shot and the ship's shots.
static void enemy_shot_collisions(Enemy &e, Shot &s) {
  if (s.x <= -30 && s.state == 1) s.state = 0;
  if (s.state == 1 && special_out() && collide(player.special, s) == 1) {
    detonate_unless_exploding();
    s.state = 0;
    erase_enemy_shot(s);
  }
  if (s.state == 1 && stray_shot.state == 1 && collide(stray_shot, s) == 1)
    shots_cancel(stray_shot, s);
  if (s.state == 1 && ship_touchable()) {
    if (collide(s, player) == 1) {
      play_sfx(explosion_sample, 192);
      s.state = 0;
      erase_enemy_shot(s);
      if (player.state == SHIP_ALIVE) {
        rectfill(back_buffer, player.x, player.y, player.x + player.width,
                 player.y + player.height, black);
        hit_ship();
      }
    }
    for (Shot &own : player.shots) {
      if (own.state == 1 && s.state == 1 && collide(own, s) == 1)
        shots_cancel(own, s);
    }
  }
  if (e.state == ENEMY_FLYING && stray_shot.state == 1 &&
      collide(stray_shot, e) == 1)
    shot_destroys_enemy(stray_shot, e);
  for (Shot &own : player.shots) {
    if (own.state == 1 && e.state == ENEMY_FLYING && collide(own, e) == 1)
      shot_destroys_enemy(own, e);
  }
}

void enemy_collisions() {
  for (Enemy &e : enemies) {
    if (e.state == ENEMY_FLYING && special_out() &&
        collide(player.special, e) == 1) {
      detonate_unless_exploding();
      erase_enemy(e, 0);
      explode_enemy(e);
    }
    if (e.state == ENEMY_FLYING && ship_touchable() &&
        collide(player, e) == 1) {
      play_sfx(explosion_sample, 192);
      erase_enemy(e, 0);
      explode_enemy(e);
      hit_ship();
    }
    enemy_shot_collisions(e, e.shots[0]);
    enemy_shot_collisions(e, e.shots[1]);
  }
}
