// The enemies' part of the collision pass: what hits each enemy and its
// shots, the explosions, points and sound effects that follow.
#include "play/hits.h"

#include "play/bonus.h"
#include "play/collision.h"
#include "play/game.h"
#include "play/ship.h"
#include "play/state.h"

void add_points(Game &game, int points) {
  game.player.score += points;
  game.player.life_points += points;
}

void explode_enemy(Game &game, Enemy &enemy) {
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
  enemy.sprite = dat_bitmap(game.explode_dat, 0);
}

static bool special_out(const Game &game) {
  return game.player.special.state != SPECIAL_IDLE;
}

static void detonate_unless_exploding(Game &game) {
  if (game.player.special.state != SPECIAL_EXPLODING) detonate_special(game);
}

static bool ship_touchable(const PlayerShip &player) {
  return player.state == SHIP_ALIVE || player.state == SHIP_INVULNERABLE;
}

// The enemy's own rectangle, with `margin` pixels more on every side.
static void erase_enemy(Game &game, const Enemy &e, int margin) {
  int ex = enemy_x(e), ey = enemy_y(e);
  rectfill(game.back_buffer, ex - margin, ey - margin, ex + e.width + margin,
           ey + e.height + margin, game.black);
}

static void erase_enemy_shot(Game &game, const Shot &s) {
  rectfill(game.back_buffer, s.x, s.y, s.x + 30, s.y + 10, game.black);
}

// A ship shot or the stray shot that was absorbed or hit an enemy shot.
static void erase_ship_shot_wide(Game &game, const Shot &s) {
  rectfill(game.back_buffer, s.x - 5, s.y, s.x + 30, s.y + 10, game.black);
}

// A ship shot or the stray shot against an enemy shot: both go, 50 points.
static void shots_cancel(Game &game, Shot &own, Shot &enemy_shot) {
  own.state = 0;
  enemy_shot.state = 0;
  erase_ship_shot_wide(game, own);
  erase_enemy_shot(game, enemy_shot);
  add_points(game, 50);
  play_sfx(game.explosion_sample, 128);
}

// A ship shot or the stray shot destroys the enemy, which drops its bonus.
static void shot_destroys_enemy(Game &game, Shot &shot, Enemy &e) {
  play_sfx(game.explosion_sample, 192);
  erase_enemy(game, e, 1);
  rectfill(game.back_buffer, shot.x, shot.y, shot.x + 30, shot.y + 10,
           game.black);
  drop_bonus(game, e);
  explode_enemy(game, e);
  shot.state = 0;
  add_points(game, e.score_value);
}

// One of the enemy's shots against the special weapon, the stray shot, the
// ship and the ship's shots (in that order); then the enemy itself against
// the stray shot and the ship's shots.
static void enemy_shot_collisions(Game &game, Enemy &e, Shot &s) {
  PlayerShip &player = game.player;
  Shot &stray_shot = game.stray_shot;
  if (s.x <= -30 && s.state == 1) s.state = 0;
  if (s.state == 1 && special_out(game) && collide(player.special, s) == 1) {
    detonate_unless_exploding(game);
    s.state = 0;
    erase_enemy_shot(game, s);
  }
  if (s.state == 1 && stray_shot.state == 1 && collide(stray_shot, s) == 1)
    shots_cancel(game, stray_shot, s);
  if (s.state == 1 && ship_touchable(player)) {
    if (collide(s, player) == 1) {
      play_sfx(game.explosion_sample, 192);
      s.state = 0;
      erase_enemy_shot(game, s);
      if (player.state == SHIP_ALIVE) {
        rectfill(game.back_buffer, player.x, player.y, player.x + player.width,
                 player.y + player.height, game.black);
        hit_ship(player);
      }
    }
    for (Shot &own : player.shots) {
      if (own.state == 1 && s.state == 1 && collide(own, s) == 1)
        shots_cancel(game, own, s);
    }
  }
  if (e.state == ENEMY_FLYING && stray_shot.state == 1 &&
      collide(stray_shot, e) == 1)
    shot_destroys_enemy(game, stray_shot, e);
  for (Shot &own : player.shots) {
    if (own.state == 1 && e.state == ENEMY_FLYING && collide(own, e) == 1)
      shot_destroys_enemy(game, own, e);
  }
}

void enemy_collisions(Game &game) {
  PlayerShip &player = game.player;
  for (Enemy &e : game.enemies) {
    if (e.state == ENEMY_FLYING && special_out(game) &&
        collide(player.special, e) == 1) {
      detonate_unless_exploding(game);
      erase_enemy(game, e, 0);
      explode_enemy(game, e);
    }
    if (e.state == ENEMY_FLYING && ship_touchable(player) &&
        collide(player, e) == 1) {
      play_sfx(game.explosion_sample, 192);
      erase_enemy(game, e, 0);
      explode_enemy(game, e);
      hit_ship(player);
    }
    enemy_shot_collisions(game, e, e.shots[0]);
    enemy_shot_collisions(game, e, e.shots[1]);
  }
}
