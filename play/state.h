// The record of one game: everything a game owns and everything it loads.
#pragma once

#include <allegro.h>

#include <vector>

#include "play/bonus.h"
#include "play/draw.h"
#include "play/enemy.h"
#include "play/game.h"
#include "play/script.h"

// Where a sprite of a shot that outlives a game came from: the picture file
// and object, found again in the next game's copy of that file.
struct SpriteHome {
  int file;  // index among the game's picture files, or -1: not one of them
  int index;
};

// The play code receives this record by reference and knows its fields by
// their own names. It has three lifetimes:
// - the process: a value-initialised Game is what a fresh process starts
//   with (the headless runs start every run from one);
// - a game: start_new_game resets what a new game resets; the stray shot,
//   the ship's shots and special weapon in flight, the music rotation and
//   the level result carry on from the game before;
// - a level: start_level resets the level result and restarts an
//   invulnerable period. Nothing else is reset between the levels of one
//   game, so enemies, bonuses and shots in flight carry over.
struct Game {
  // What a game owns.
  PlayerShip player;
  Shot stray_shot = {};  // a shot slot removed by a bonus keeps flying here
  Enemy enemies[ENEMY_SLOTS] = {};
  Bonus bonuses[BONUS_SLOTS] = {};
  std::vector<Star> stars;  // STAR_COUNT stars while a game's resources live
  char level_file_name[20] = "";
  int level_tens = 0;   // the level number's digits, as the intro shows
  int level_units = 0;  // them; advanced before each level
  LevelResult level_result = LEVEL_RUNNING;
  int music_track = 0;  // sound_dat object that plays or played last
  short fps = 0;
  short fps_frames = 0;
  // The record being read from the level script. Kept across records (a
  // line record overwrites only the first four points), levels and games.
  LevelEvent event = {};
  int black = 0;  // makecol(0, 0, 0), set at every level start
  HudTexts hud;   // what the panel shows
  // The sprites of the shots that outlive a game, between its end and the
  // next game's load.
  std::vector<SpriteHome> surviving_sprites;

  // What a game loads, from load_game_resources to release_game_resources.
  BITMAP *back_buffer = nullptr;
  SAMPLE *explosion_sample = nullptr;  // null: the effect is left out
  SAMPLE *powerup_sample = nullptr;
  DATAFILE *level_dat = nullptr;
  DATAFILE *bonus_dat = nullptr;
  DATAFILE *font_dat = nullptr;
  DATAFILE *enemy_dat = nullptr;
  DATAFILE *explode_dat = nullptr;
  DATAFILE *sound_dat = nullptr;  // null when the music could not be loaded
  // The run-length forms of the loaded bitmaps, sorted by bitmap
  // (play/sprites.h).
  std::vector<std::pair<BITMAP *, RLE_SPRITE *>> rle_sprites;
};

// The lives each difficulty gives (0 Easy, 1 Normal, 2 Hard, 3 the value the
// difficulty menu's "Back" leaves, played as Normal).
enum { DIFFICULTY_COUNT = 4 };
extern const int lives_by_difficulty[DIFFICULTY_COUNT];

// The start of a new game: the ship initialised for `difficulty` (0..3; any
// other value keeps the ship as it was), its sprites from the loaded
// datafiles, a new starfield and empty enemy and bonus tables. Needs the
// loaded resources.
void start_new_game(Game &game, int difficulty);
