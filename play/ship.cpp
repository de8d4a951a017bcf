// The player's ship and weapons through a level: firing and its rate rule,
// the special weapon's flight, timers and blast, the ship's explosion and
// respawn, and the special weapon's collisions.
#include "play/ship.h"

#include "play/collision.h"
#include "play/hits.h"
#include "play/sprites.h"
#include "play/state.h"

// Takes the first free slot below shot_count and returns 1, or -1 when none is free. last_shot
// keeps the slot for fire_allowed.
int PlayerShip::fire_shot() {
  for (int i = 0; i < shot_count; i++) {
    Shot &shot = shots[i];
    if (shot.state != 0) continue;
    init_shot(shot, x + 50, y + 20, x + 50, y + 20, 1, shot_sprite);
    last_shot = i;
    return 1;
  }
  return -1;
}

// Refuses, spending no ammo, while the weapon is in any state but idle; special_key takes that
// refusal as the cue to step a launched weapon on.
int PlayerShip::fire_special(int deadline, BITMAP *sprite) {
  if (special.state != SPECIAL_IDLE || special_ammo <= 0) return -1;
  special_ammo--;
  init_special(special, x + 50, y + 15, x + 50, y + 15, SPECIAL_FLYING, sprite,
               deadline);
  return 1;
}

bool fire_allowed(const PlayerShip &player) {
  // A slot removed by a bonus no longer holds the last shot.
  if (player.last_shot < 0 || player.last_shot >= player.shot_count)
    return true;
  const Shot &last = player.shots[player.last_shot];
  // A shot starts at x + 50 and moves 6 per draw, so with the ship still the next may leave after
  // seven draws (50 + 42 = 92, past 90). It also starts at y + 20, so three steps of 4 up or down
  // take the ship out of its band and allow a shot sooner.
  return last.state != 1 || last.x > player.x + 90 || last.y < player.y + 10 ||
         last.y > player.y + 30;
}

// One key launches, arms and detonates. It acts in every frame it is held, so each stage waits for
// its timer: launched in frame 100 with deadline 125, the weapon can be armed by key from frame
// 126.
void special_key(Game &game, int frame) {
  PlayerShip &player = game.player;
  BITMAP *sprite = dat_bitmap(game.level_dat, LEVEL_DAT_SPECIAL);
  if (player.fire_special(frame + 25, sprite) != -1) return;
  Shot &sp = player.special;
  if (sp.state == SPECIAL_FLYING && sp.timer < frame) {
    sp.state = SPECIAL_ARMED;
    sp.timer = frame + 25;
  } else if (sp.state == SPECIAL_ARMED && sp.timer < frame) {
    play_sfx(game.explosion_sample, 192);
    detonate_special(game);
  }
}

void detonate_special(Game &game) {
  Shot &sp = game.player.special;
  // Blanked first, because the lines below replace the position and size the weapon was drawn
  // with.
  rectfill(game.back_buffer, sp.x, sp.y, sp.x + sp.width, sp.y + sp.height,
           game.black);
  sp.state = SPECIAL_EXPLODING;
  // The blast is centred on the weapon's corner and stays there.
  sp.prev_x = sp.x - 32;
  sp.prev_y = sp.y - 47;
  sp.x -= 32;
  sp.y -= 47;
  // From here the timer counts the blast's steps instead of holding a frame number.
  sp.timer = 0;
  sp.width = EXPLOSION_W;
  sp.height = EXPLOSION_H;
  sp.sprite = dat_bitmap(game.explode_dat, 0);
}

void hit_ship(PlayerShip &player) {
  // Several hits in one frame cost one life, since the first one leaves SHIP_ALIVE.
  if (player.state != SHIP_ALIVE) return;
  player.lives--;
  player.state = SHIP_EXPLODING;
  player.death_frame = 0;
}

void draw_special(Game &game, BITMAP *bmp) {
  Shot &sp = game.player.special;
  if (sp.state == SPECIAL_FLYING) {
    // Moved before it is drawn, unlike the ship's shots, so x stays the drawn place. An armed
    // weapon hangs still.
    sp.prev_x = sp.x;
    sp.x += 3;
  }
  if (sp.state != SPECIAL_IDLE && sp.sprite)
    draw_masked(game, sp.sprite, bmp, sp.x, sp.y, sp.width, sp.height);
}

// A ship shot in flight: drawn where it is, then moved on.
static void draw_flying_shot(const Game &game, Shot &shot, BITMAP *bmp) {
  if (shot.state != 1) return;
  if (shot.sprite)
    draw_masked(game, shot.sprite, bmp, shot.x, shot.y, shot.width,
                shot.height);
  shot.prev_x = shot.x;
  shot.x += 6;
}

void draw_ship_shots(Game &game, BITMAP *bmp) {
  for (Shot &shot : game.player.shots) draw_flying_shot(game, shot, bmp);
}

void draw_stray_shot(Game &game, BITMAP *bmp) {
  draw_flying_shot(game, game.stray_shot, bmp);
}

void draw_ship(Game &game, BITMAP *bmp) {
  PlayerShip &player = game.player;
  if (player.sprite)
    draw_masked(game, player.sprite, bmp, player.x, player.y, player.width,
                player.height);
  // Keeps the place just drawn, as the keys move x and y before the next erase_pass.
  player.prev_x = player.x;
  player.prev_y = player.y;
}

void update_special_timers(Game &game, int frame) {
  Shot &sp = game.player.special;
  // These equality tests need a call in every frame. Without the key, a timer of 125 arms the
  // weapon at frame 250, and the new timer of 275 detonates it at 350.
  if (sp.timer + 125 == frame && sp.state == SPECIAL_FLYING) {
    sp.state = SPECIAL_ARMED;
    sp.timer = frame + 25;
  } else if (sp.state == SPECIAL_ARMED && sp.timer + 75 == frame) {
    play_sfx(game.explosion_sample, 192);
    detonate_special(game);
  } else if (sp.state == SPECIAL_EXPLODING) {
    sp.sprite = dat_bitmap(game.explode_dat, sp.timer / 3);
    if (sp.timer == EXPLOSION_LAST_STEP)
      sp.state = SPECIAL_IDLE;
    else
      sp.timer++;
  }
}

void special_leaving(Game &game) {
  PlayerShip &player = game.player;
  if (player.special.state != SPECIAL_IDLE && player.special.x > SCREEN_W_GAME)
    player.special.state = SPECIAL_IDLE;
}

void update_ship_explosion(Game &game, int frame) {
  PlayerShip &player = game.player;
  if (player.state != SHIP_EXPLODING) return;
  player.width = EXPLOSION_W;
  player.height = EXPLOSION_H;
  player.sprite = dat_bitmap(game.explode_dat, player.death_frame / 3);
  if (player.death_frame != EXPLOSION_LAST_STEP) {
    player.death_frame++;
    return;
  }
  // hit_ship has already taken the life, so 0 here means the last one is gone; check_ship_dead
  // then ends the level.
  if (player.lives <= 0) {
    player.state = SHIP_DEAD;
    return;
  }
  player.sprite = dat_bitmap(game.level_dat, LEVEL_DAT_SHIP);
  player.state = SHIP_INVULNERABLE;
  // end_invulnerability looks for exactly 200 frames after this one.
  player.invulnerable_since = frame;
  player.height = SHIP_H;
  player.width = SHIP_W;
  player.x = SHIP_START_X;
  player.y = SHIP_START_Y;
}

void special_collisions(Game &game) {
  PlayerShip &player = game.player;
  Shot &stray_shot = game.stray_shot;
  Shot &sp = player.special;
  for (Shot &shot : player.shots) {
    if (sp.state == SPECIAL_IDLE) break;
    if (shot.state != 1 || collide(sp, shot) != 1) continue;
    // The weapon takes the blast's place and size at once, so the remaining checks of this pass
    // test against the blast.
    if (sp.state != SPECIAL_EXPLODING) detonate_special(game);
    shot.state = 0;
    rectfill(game.back_buffer, shot.x - 5, shot.y, shot.x + 30, shot.y + 10,
             game.black);
  }
  if (stray_shot.state == 1 && sp.state != SPECIAL_IDLE &&
      collide(stray_shot, sp) == 1) {
    if (sp.state != SPECIAL_EXPLODING) detonate_special(game);
    stray_shot.state = 0;
    rectfill(game.back_buffer, stray_shot.x - 5, stray_shot.y,
             stray_shot.x + 30, stray_shot.y + 10, game.black);
    add_points(game, 150);
  }
  // An invulnerable ship still sets the weapon off, but hit_ship takes no life from it.
  if (player.state != SHIP_DEAD && sp.state != SPECIAL_IDLE &&
      collide(sp, player) == 1) {
    play_sfx(game.explosion_sample, 192);
    hit_ship(player);
    if (sp.state != SPECIAL_EXPLODING) detonate_special(game);
  }
}

// A shot past the right edge is freed and its last place blanked.
static void release_if_gone(Game &game, Shot &shot) {
  if (shot.x <= 639) return;
  shot.state = 0;
  // x is already 6 past the last drawn place, so the blanking starts to its left.
  rectfill(game.back_buffer, shot.x - 8, shot.y, shot.x + 38, shot.y + 10,
           game.black);
}

void release_shots(Game &game) {
  for (Shot &shot : game.player.shots) release_if_gone(game, shot);
  release_if_gone(game, game.stray_shot);
}
