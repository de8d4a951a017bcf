// Power-ups dropped by enemies: drift, pickup and their effects.
#pragma once

#include "play/enemy.h"

enum BonusKind {
  BONUS_WEAPON = 0,
  BONUS_POINTS = 1,
  BONUS_LIFE = 2,
  BONUS_INVULNERABLE = 3,
  BONUS_SHOT_UP = 4,
  BONUS_SHOT_DOWN = 5
};

enum { BONUS_SLOTS = 5, BONUS_KINDS = 6 };

struct Bonus {
  BITMAP *sprite;
  int x;
  int y;
  int prev_x;
  int prev_y;
  int active;
  int width;
  int height;
  int kind;  // BonusKind
};

void init_bonus(Bonus &bonus, int x, int y, int width, int height, int active,
                int kind, BITMAP *sprite);
void drop_bonus(Game &game, Enemy &enemy);
// The pickup effect of `kind` on the ship, picked up in `frame`.
void apply_bonus(Game &game, int kind, int frame);
void clear_bonuses(Game &game);  // every slot free, at a new game

void erase_bonuses(Game &game, BITMAP *bmp);
void move_and_draw_bonuses(Game &game, BITMAP *bmp);
void release_bonuses(Game &game);  // those that left the playfield
void bonus_pickups(Game &game, int frame);
