// One new game: loading its resources, the music, the level sequence with its
// intros, and the release.
#include "game/run.h"

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/datafile_check.h"
#include "app/fatal.h"
#include "app/resource_load.h"
#include "app/sound_settings.h"
#include "combat/bonus.h"
#include "combat/enemy.h"
#include "game/draw.h"
#include "game/game.h"
#include "game/level.h"
#include "game/script.h"
#include "music/jgmod.h"
#include "music/music.h"

const char *const level_list[LEVEL_LIST_SIZE] = {"level/level01.lvl",
                                                 "level/level02.lvl",
                                                 "level/level03.lvl",
                                                 "level/level04.lvl",
                                                 "level/level05.lvl",
                                                 "level/level06.lvl",
                                                 "level/level07.lvl",
                                                 "level/level08.lvl",
                                                 "level/level09.lvl",
                                                 "level/level10.lvl",
                                                 "level/level11.lvl",
                                                 "level/level12.lvl",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 "",
                                                 ""};

int level_tens = 0;
int level_units = 0;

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
  static const int lives_by_difficulty[4] = {5, 3, 1, 3};
  if (difficulty >= 0 && difficulty <= 3)
    player.init(10, 200, 25, 200, 50, 50, lives_by_difficulty[difficulty]);
  player.sprite = dat_bitmap(level_dat, LEVEL_DAT_SHIP);
  player.shot_sprite = dat_bitmap(level_dat, player.shot_sprite_index);
  restore_surviving_sprites();
  alloc_stars();
  init_stars();
  clear_enemies();
  clear_bonuses();
}

// The music datafile is optional: without four modules the game plays silent.
static DATAFILE *load_music() {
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

// The intro of a level whose script opened, written over the last frame.
static void show_intro() {
  FONT *big = static_cast<FONT *>(font_dat[1].dat);
  int colour = makecol(68, 130, 255);
  textprintf_centre_ex(screen, big, 320, 50, colour, 0, "Goto");
  textprintf_centre_ex(screen, big, 320, 170, colour, 0, "Level");
  textprintf_centre_ex(screen, big, 320, 290, colour, 0, "%i%i", level_tens,
                       level_units);
  rest(1500);
}

int run_game() {
  music_register_type();
  sound_dat = load_music();
  music_set_volume(volume);
  music_install(32);
  if (music_off == 0 && sound_off == 0 && sound_dat)
    music_play(static_cast<JGMOD *>(sound_dat[music_track].dat), 0);
  clear_bitmap(screen);
  level_tens = 0;
  level_units = 0;
  int result = 2;
  while (result > 1) {
    int index = level_tens * 10 + level_units;
    snprintf(level_file_name, sizeof level_file_name, "%s",
             index < LEVEL_LIST_SIZE ? level_list[index] : "");
    level_units = level_units + 1;
    if (level_units == 10) {
      level_tens = level_tens + 1;
      level_units = 0;
    }
    if (open_level_script(level_file_name)) show_intro();
    result = play_level();
  }
  release_game_resources();
  music_stop();
  rest(500);
  return 0;
}
