// The game object model: the ship's own operations, shot records and the
// game-wide globals.
#include "game/game.h"

#include "app/sound_settings.h"

// Holds the globals that the game's parts share and puts the ship and its shots into their
// starting state. The bitmap, sample and datafile pointers stay null until load_game_resources and
// run_game fill them. PlayerShip::init then prepares a new game, and add_shot later adds one slot
// to those it made.
PlayerShip player;
Shot stray_shot = {};

BITMAP *back_buffer = nullptr;
SAMPLE *explosion_sample = nullptr;
SAMPLE *powerup_sample = nullptr;
DATAFILE *level_dat = nullptr;
DATAFILE *bonus_dat = nullptr;
DATAFILE *font_dat = nullptr;
DATAFILE *enemy_dat = nullptr;
DATAFILE *explode_dat = nullptr;
DATAFILE *sound_dat = nullptr;

// The longest name in level_list, such as "level/level01.lvl", takes 17 characters and a
// terminator, so it fits.
char level_file_name[20] = "";
int level_result = LEVEL_RUNNING;
int music_track = 0;
int black = 0;

volatile int level_tick = 0;
volatile int fps_counter = 0;
short fps = 0;
short fps_frames = 0;

// The number of lives selects the weapons: 5 lives give 6 shot slots and 7 specials, 1 life gives
// 3 of each. A number other than 5, 3 or 1 keeps the previous counts.
void PlayerShip::init(int x_, int y_, int prev_x_, int prev_y_, int width_,
                      int height_, int lives_) {
  shot_sprite_index = LEVEL_DAT_SHOT_FIRST;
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
  // Sprites are left alone here: slots kept from an earlier game still hold their old pointers,
  // which restore_surviving_sprites in game/run.cpp deals with after this call.
  for (Shot &shot : shots) {
    shot.state = 0;
    shot.width = 30;
    shot.height = 10;
  }
}

void PlayerShip::add_shot() {
  shot_count = shot_count + 1;
  // Resizing can move the slots, so a Shot pointer taken before this call must not be used after
  // it.
  shots.resize(shot_count);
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
    // Pan 128 is the centre, 1000 is the recorded pitch and 0 means no looping.
    play_sample(sample, vol, 128, 1000, 0);
  }
}
