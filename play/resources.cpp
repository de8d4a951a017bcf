// A game's resources: the pictures and effects loaded for a new game, the
// optional music datafile, and their release at the game's end.
#include "play/resources.h"

#include <allegro.h>

#include <vector>

#include "music/jgmod.h"
#include "platform/datafile_check.h"
#include "platform/fatal.h"
#include "platform/resource_load.h"
#include "play/state.h"

// How many objects a picture datafile must hold for the game to use it,
// and of which type.
static const struct {
  DATAFILE **dat;
  const char *name;
  int objects;
  int type;
} picture_files[] = {
    {&bonus_dat, "bitmap/bonus.dat", 6, DAT_BITMAP},
    {&font_dat, "bitmap/font.dat", 2, DAT_FONT},
    {&enemy_dat, "bitmap/enemi.dat", 7, DAT_BITMAP},
    {&explode_dat, "bitmap/explode.dat", 17, DAT_BITMAP},
    {&level_dat, "bitmap/level.dat", LEVEL_DAT_OBJECTS, DAT_BITMAP},
};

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
struct SpriteHome {
  int file;  // index in picture_files, or -1: not one of the game's
  int index;
};

static std::vector<SpriteHome> surviving_sprites;

static std::vector<Shot *> surviving_shots() {
  std::vector<Shot *> shots = {&stray_shot, &player.special};
  for (Shot &shot : player.shots) shots.push_back(&shot);
  return shots;
}

static SpriteHome sprite_home(const BITMAP *sprite) {
  if (sprite) {
    for (int f = 0; f < int(sizeof picture_files / sizeof *picture_files);
         f++) {
      DATAFILE *dat = *picture_files[f].dat;
      for (int i = 0; dat && dat[i].type != DAT_END; i++)
        if (dat[i].dat == sprite) return {f, i};
    }
  }
  return {-1, -1};
}

static void remember_surviving_sprites() {
  surviving_sprites.clear();
  for (Shot *shot : surviving_shots())
    surviving_sprites.push_back(sprite_home(shot->sprite));
}

// Points each surviving shot that held a game sprite at the same object of
// the newly loaded file, or at nothing when that file lacks the bitmap.
static void restore_surviving_sprites() {
  std::vector<Shot *> shots = surviving_shots();
  for (size_t s = 0; s < shots.size() && s < surviving_sprites.size(); s++) {
    SpriteHome home = surviving_sprites[s];
    if (home.file < 0) continue;
    DATAFILE *dat = *picture_files[home.file].dat;
    bool present = home.index < datafile_objects(dat) &&
                   dat[home.index].type == DAT_BITMAP;
    shots[s]->sprite = present ? dat_bitmap(dat, home.index) : nullptr;
  }
  surviving_sprites.clear();
}

void load_game_resources(int difficulty) {
  // An effect that cannot be loaded is only missed: the game plays on
  // without it (play_sfx skips a null sample).
  explosion_sample = load_checked_sample("sound/explosion.wav");
  powerup_sample = load_checked_sample("sound/powerup.wav");
  back_buffer = create_bitmap(640, 400);
  for (const auto &file : picture_files) {
    *file.dat = load_checked_datafile(file.name);
    if (!*file.dat || datafile_objects(*file.dat) < file.objects ||
        !objects_of_type(*file.dat, file.objects, file.type))
      stop_for_missing_file(file.name);
  }
  reset_for_new_game(difficulty);
  restore_surviving_sprites();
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

void release_game_resources() {
  remember_surviving_sprites();
  unload_datafile(explode_dat);
  unload_datafile(enemy_dat);
  unload_datafile(bonus_dat);
  unload_datafile(level_dat);
  if (sound_dat) unload_datafile(sound_dat);
  unload_datafile(font_dat);
  explode_dat = enemy_dat = bonus_dat = level_dat = sound_dat = font_dat =
      nullptr;
  destroy_bitmap(back_buffer);
  back_buffer = nullptr;
  destroy_sample(explosion_sample);
  destroy_sample(powerup_sample);
  explosion_sample = powerup_sample = nullptr;
  free_stars();
}
