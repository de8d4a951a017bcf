// The game object model: the ship's own operations and shot records.
#include "play/game.h"
#include "settings/sound_settings.h"

// Sets up the ship's record and fills the records of shots and of the special weapon.
// PlayerShip::init fixes the number of shot slots for a game, and init_shot or init_special
// overwrites a slot when something is fired. shot_count must not exceed the length of shots,
// because the firing code indexes shots up to shot_count.
int black = 0;

void PlayerShip::init(int x_, int y_, int prev_x_, int prev_y_, int width_,
                      int height_, int lives_) {
  shot_sprite_index = LEVEL_DAT_SHOT_FIRST;
  // Any other number of lives keeps the shot count and special ammo the ship already had.
  if (lives_ == 5) {
    shot_count = 6;
    special_ammo = 7;
  } else if (lives_ == 3) {
    shot_count = 5;
    special_ammo = 5;
  } else if (lives_ == 1) {
    shot_count = 3;
    special_ammo = 3;
  }
  special.state = SPECIAL_IDLE;
  shots.resize(shot_count);
  lives = lives_;
  x = x_;
  y = y_;
  prev_x = prev_x_;
  prev_y = prev_y_;
  invulnerable_since = -1;
  last_shot = 0;
  state = SHIP_ALIVE;
  life_points = 0;
  score = 0;
  width = width_;
  height = height_;
  // Positions and sprites stay as they were until firing sets them.
  for (Shot &shot : shots) {
    shot.state = 0;
    shot.width = 30;
    shot.height = 10;
  }
}

void PlayerShip::add_shot() {
  shot_count = shot_count + 1;
  shots.resize(shot_count);
  // State 0 marks the new slot free, which is what fire_shot looks for.
  init_shot(shots[shot_count - 1], 0, 0, 0, 0, 0, shot_sprite);
}

void init_shot(Shot &shot, int x, int y, int prev_x, int prev_y, int state,
               BITMAP *sprite) {
  shot.x = x;
  shot.y = y;
  shot.prev_x = prev_x;
  shot.prev_y = prev_y;
  shot.state = state;
  shot.sprite = sprite;
  shot.width = 30;
  shot.height = 10;
}

void init_special(Shot &shot, int x, int y, int prev_x, int prev_y, int state,
                  BITMAP *sprite, int timer) {
  shot.x = x;
  shot.y = y;
  shot.prev_x = prev_x;
  shot.prev_y = prev_y;
  shot.state = state;
  shot.sprite = sprite;
  shot.timer = timer;
  shot.width = 20;
  shot.height = 20;
}

void play_sfx(SAMPLE *sample, int vol) {
  if (sfx_off == 0 && sound_off == 0 && sample) {
    play_sample(sample, vol, 128, 1000, 0);
  }
}
