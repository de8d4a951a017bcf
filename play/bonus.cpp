// Power-ups: the 5-slot table, the drop by a shot-down enemy, drift, release
// at the edge, pickup by the ship and the effect of each kind.
#include "play/bonus.h"

#include "play/collision.h"
#include "play/draw.h"
#include "play/game.h"
#include "play/hits.h"
#include "play/sprites.h"
#include "play/state.h"

// The previous position starts equal to the current one, so an erase before the first move covers
// the spot where the bonus appears.
void init_bonus(Bonus &bonus, int x, int y, int width, int height, int active,
                int kind, BITMAP *sprite) {
  bonus.x = x;
  bonus.prev_x = x;
  bonus.y = y;
  bonus.prev_y = y;
  bonus.width = width;
  bonus.height = height;
  bonus.active = active;
  bonus.kind = kind;
  bonus.sprite = sprite;
}

// The bonus goes into the first free slot; with all five taken, the drop is lost. The enemy's
// number is one above the kind: 1 drops BONUS_WEAPON (0), 6 drops BONUS_SHOT_DOWN (5), and 7 drops
// nothing.
void drop_bonus(Game &game, Enemy &enemy) {
  if (enemy.bonus_drop == 0) return;
  for (Bonus &bonus : game.bonuses) {
    if (bonus.active != 0) continue;
    // Negative values, and kinds the datafile has no sprite for, drop nothing.
    int kind = enemy.bonus_drop - 1;
    if (kind >= 0 && kind < BONUS_KINDS)
      init_bonus(bonus, enemy_x(enemy), enemy_y(enemy), 15, 15, 1, kind,
                 dat_bitmap(game.bonus_dat, kind));
    // Ends the search at the first free slot even when the kind was refused; without it, one enemy
    // would fill every free slot.
    return;
  }
}

// The shot sprite ladder 6, 7, 8, 0: one step up or down, held at the ends.
static int shot_sprite_up(int index) {
  switch (index) {
    case LEVEL_DAT_SHOT_FIRST:
      return LEVEL_DAT_SHOT_SECOND;
    case LEVEL_DAT_SHOT_SECOND:
      return LEVEL_DAT_SHOT_THIRD;
    case LEVEL_DAT_SHOT_THIRD:
      return LEVEL_DAT_SHOT_TOP;
    // The top sprite, and an index outside the ladder, stay as they are.
    default:
      return index;
  }
}

static int shot_sprite_down(int index) {
  switch (index) {
    case LEVEL_DAT_SHOT_TOP:
      return LEVEL_DAT_SHOT_THIRD;
    case LEVEL_DAT_SHOT_THIRD:
      return LEVEL_DAT_SHOT_SECOND;
    case LEVEL_DAT_SHOT_SECOND:
      return LEVEL_DAT_SHOT_FIRST;
    default:
      return index;
  }
}

// Index and bitmap change together, because the next step up or down starts from the stored index.
static void set_shot_sprite(Game &game, int index) {
  game.player.shot_sprite_index = index;
  game.player.shot_sprite = dat_bitmap(game.level_dat, index);
}

void apply_bonus(Game &game, int kind, int frame) {
  PlayerShip &player = game.player;
  switch (kind) {
    case BONUS_WEAPON:
      // The 100 reach the score only once it is above 50.
      if (player.score > 50) player.score += 100;
      player.life_points += 100;
      // Special ammo stops growing at 9, and no shot is added once the ship has 10.
      if (player.special_ammo <= 8) player.special_ammo++;
      if (player.shot_count <= 9) player.add_shot();
      break;
    case BONUS_POINTS:
      add_points(game, 500);
      // A ship with a single shot keeps it. The copy must come before the resize destroys the
      // slot: with 3 shots, index 2 is copied and 2 remain.
      if (player.shot_count > 1) {
        // The last slot leaves the ship and flies on as the stray shot.
        game.stray_shot = player.shots[player.shot_count - 1];
        player.shot_count--;
        player.shots.resize(player.shot_count);
      }
      break;
    case BONUS_LIFE:
      add_points(game, 100);
      player.lives++;
      break;
    case BONUS_INVULNERABLE:
      add_points(game, 100);
      player.state = SHIP_INVULNERABLE;
      player.invulnerable_since = frame;
      break;
    case BONUS_SHOT_UP:
      set_shot_sprite(game, shot_sprite_up(player.shot_sprite_index));
      break;
    case BONUS_SHOT_DOWN:
      set_shot_sprite(game, shot_sprite_down(player.shot_sprite_index));
      break;
    default:
      break;
  }
}

void clear_bonuses(Game &game) {
  for (Bonus &b : game.bonuses) b.active = 0;
}

// Free slots are erased too, which removes a bonus just picked up or released. The 5-pixel margin
// covers the 4-pixel drift: from 100 to 96, a 15-wide bonus is erased from 95 to 120.
void erase_bonuses(Game &game, BITMAP *bmp) {
  for (const Bonus &b : game.bonuses)
    erase_rect(bmp, b.prev_x - 5, b.prev_y - 5, b.prev_x + b.width + 5,
               b.prev_y + b.height + 5, game.black);
}

void move_and_draw_bonuses(Game &game, BITMAP *bmp) {
  for (Bonus &b : game.bonuses) {
    if (b.active != 1) continue;
    b.prev_x = b.x;
    b.x -= 4;
    if (b.sprite) draw_masked(game, b.sprite, bmp, b.x, b.y, b.width, b.height);
  }
}

void release_bonuses(Game &game) {
  for (Bonus &b : game.bonuses) {
    if (b.active &&
        (b.x < -15 || b.x > SCREEN_W_GAME || b.y <= 24 || b.y > SCREEN_H_GAME))
      b.active = 0;
  }
}

void bonus_pickups(Game &game, int frame) {
  const PlayerShip &player = game.player;
  for (Bonus &b : game.bonuses) {
    if (b.active != 1) continue;
    // Tested for each bonus, since an effect applied earlier in this loop can change the ship's
    // state.
    if (player.state != SHIP_ALIVE && player.state != SHIP_INVULNERABLE)
      continue;
    if (collide(player, b) != 1) continue;
    play_sfx(game.powerup_sample, 192);
    b.active = 0;
    apply_bonus(game, b.kind, frame);
  }
}
