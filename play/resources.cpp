// A game's resources: the pictures and effects loaded for a new game, the
// optional music datafile, and their release at the game's end.
#include "play/resources.h"

#include <allegro.h>

#include <vector>

#include "music/jgmod.h"
#include "platform/datafile_check.h"
#include "platform/fatal.h"
#include "platform/resource_load.h"
#include "play/draw.h"
#include "play/sprites.h"
#include "play/state.h"

// How many objects a picture datafile must hold for the game to use it,
// and of which type.
static const struct {
  DATAFILE *Game::*dat;
  const char *name;
  int objects;
  int type;
} picture_files[] = {
    {&Game::bonus_dat, "bitmap/bonus.dat", BONUS_KINDS, DAT_BITMAP},
    {&Game::font_dat, "bitmap/font.dat", 2, DAT_FONT},
    {&Game::enemy_dat, "bitmap/enemi.dat", ENEMY_TYPES, DAT_BITMAP},
    {&Game::explode_dat, "bitmap/explode.dat", EXPLOSION_FRAMES, DAT_BITMAP},
    {&Game::level_dat, "bitmap/level.dat", LEVEL_DAT_OBJECTS, DAT_BITMAP},
};
enum { PICTURE_FILES = sizeof picture_files / sizeof *picture_files };

static int datafile_objects(DATAFILE *dat) {
  int n = 0;
  while (dat[n].type != DAT_END) n++;
  return n;
}

// Whether the first `count` objects of `dat` are all of `type`.
static bool objects_of_type(DATAFILE *dat, int count, int type) {
  for (int i = 0; i < count; i++)
    if (dat[i].type != type || !dat[i].dat) return false;
  return true;
}

// The shots that outlive a game (the ship's shot slots, its special weapon
// and the stray shot) keep their sprites across it. The datafiles they point
// into are unloaded at the end of a game, so each sprite is remembered as
// the picture file and object it came from and found again in the next
// game's copy of that file.
static std::vector<Shot *> surviving_shots(Game &game) {
  std::vector<Shot *> shots = {&game.stray_shot, &game.player.special};
  for (Shot &shot : game.player.shots) shots.push_back(&shot);
  return shots;
}

static SpriteHome sprite_home(const Game &game, const BITMAP *sprite) {
  if (sprite) {
    for (int f = 0; f < PICTURE_FILES; f++) {
      DATAFILE *dat = game.*picture_files[f].dat;
      for (int i = 0; dat && dat[i].type != DAT_END; i++)
        if (dat[i].dat == sprite) return {f, i};
    }
  }
  return {-1, -1};
}

static void remember_surviving_sprites(Game &game) {
  game.surviving_sprites.clear();
  for (Shot *shot : surviving_shots(game))
    game.surviving_sprites.push_back(sprite_home(game, shot->sprite));
}

// Points each surviving shot that held a game sprite at the same object of
// the newly loaded file, or at nothing when that file lacks the bitmap.
static void restore_surviving_sprites(Game &game) {
  std::vector<Shot *> shots = surviving_shots(game);
  std::vector<SpriteHome> &homes = game.surviving_sprites;
  for (size_t s = 0; s < shots.size() && s < homes.size(); s++) {
    SpriteHome home = homes[s];
    if (home.file < 0) continue;
    DATAFILE *dat = game.*picture_files[home.file].dat;
    bool present = home.index < datafile_objects(dat) &&
                   dat[home.index].type == DAT_BITMAP;
    shots[s]->sprite = present ? dat_bitmap(dat, home.index) : nullptr;
  }
  homes.clear();
}

void load_game_resources(Game &game, int difficulty) {
  // An effect that cannot be loaded is only missed: the game plays on
  // without it (play_sfx skips a null sample).
  game.explosion_sample = load_checked_sample("sound/explosion.wav");
  game.powerup_sample = load_checked_sample("sound/powerup.wav");
  game.back_buffer = create_bitmap(SCREEN_W_GAME, SCREEN_H_GAME);
  // Every frame draws into it: without the memory for it the game stops.
  if (!game.back_buffer) stop_with_message("Ion Tide ran out of memory");
  watch_panel(game.back_buffer);
  game.hud = HudTexts();
  for (const auto &file : picture_files) {
    DATAFILE *&dat = game.*file.dat;
    dat = load_checked_datafile(file.name);
    if (!dat || datafile_objects(dat) < file.objects ||
        !objects_of_type(dat, file.objects, file.type))
      stop_for_missing_file(file.name);
  }
  start_new_game(game, difficulty);
  restore_surviving_sprites(game);
  make_rle_sprites(game);
}

// The music datafile is optional: without four modules the game plays silent.
DATAFILE *load_music_datafile() {
  DATAFILE *dat = load_checked_datafile("sound/sound.dat");
  if (!dat) return nullptr;
  if (datafile_objects(dat) < 4) {
    unload_datafile(dat);
    return nullptr;
  }
  for (int i = 0; i < 4; i++) {
    if (dat[i].type != DAT_JGM || !dat[i].dat) {
      unload_datafile(dat);
      return nullptr;
    }
  }
  return dat;
}

void release_game_resources(Game &game) {
  remember_surviving_sprites(game);
  free_rle_sprites(game);
  unload_datafile(game.explode_dat);
  unload_datafile(game.enemy_dat);
  unload_datafile(game.bonus_dat);
  unload_datafile(game.level_dat);
  if (game.sound_dat) unload_datafile(game.sound_dat);
  unload_datafile(game.font_dat);
  game.explode_dat = game.enemy_dat = game.bonus_dat = game.level_dat =
      game.sound_dat = game.font_dat = nullptr;
  destroy_bitmap(game.back_buffer);
  game.back_buffer = nullptr;
  destroy_sample(game.explosion_sample);
  destroy_sample(game.powerup_sample);
  game.explosion_sample = game.powerup_sample = nullptr;
  free_stars(game);
}
