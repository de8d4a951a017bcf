// Everything one game owns and everything it loads, each in one record.
#pragma once

#include <allegro.h>

#include "play/bonus.h"
#include "play/draw.h"
#include "play/enemy.h"
#include "play/game.h"

// What a game owns. Nothing in it is reset between the levels of one game,
// so enemies, bonuses, shots and the special weapon in flight carry over
// into the next level; reset_for_new_game says what a new game resets.
// The game's code reaches the fields by their own names (play/game.h).
struct GameState {
  PlayerShip player;
  Shot stray_shot = {};
  Enemy enemies[ENEMY_SLOTS] = {};
  Bonus bonuses[BONUS_SLOTS] = {};
  Star *stars = nullptr;  // STAR_COUNT stars while a game's resources live
  char level_file_name[20] = "";
  int level_tens = 0;
  int level_units = 0;
  int level_result = LEVEL_RUNNING;
  int music_track = 0;
  short fps = 0;
  short fps_frames = 0;
};

// What a game loads, from load_game_resources to release_game_resources.
struct GameResources {
  BITMAP *back_buffer = nullptr;
  SAMPLE *explosion_sample = nullptr;  // null: the effect is left out
  SAMPLE *powerup_sample = nullptr;
  DATAFILE *level_dat = nullptr;
  DATAFILE *bonus_dat = nullptr;
  DATAFILE *font_dat = nullptr;
  DATAFILE *enemy_dat = nullptr;
  DATAFILE *explode_dat = nullptr;
  DATAFILE *sound_dat = nullptr;  // null when the music could not be loaded
};

extern GameState game_state;
extern GameResources game_resources;

// The start of a new game: the ship initialised for `difficulty` (0..3; any
// other value keeps the ship as it was), a new starfield and empty enemy and
// bonus tables. The stray shot, the ship's shots and special weapon in
// flight, the level result and the music rotation carry on from the last
// game. Needs the loaded resources.
void reset_for_new_game(int difficulty);
