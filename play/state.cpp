// The game's two records, the names the game's code knows their fields by,
// and the reset of a new game.
#include "play/state.h"

// Holds a game's state and its loaded resources in two global records and gives their fields plain
// names. The names are references, so code that assigns to `player` or `level_dat` changes the
// record itself and no copy has to be kept in step. reset_for_new_game refills part of the state
// once the datafiles are loaded.
GameState game_state;
GameResources game_resources;

PlayerShip &player = game_state.player;
Shot &stray_shot = game_state.stray_shot;
// A reference to the whole array keeps its length, so range-for loops over `enemies` work.
Enemy (&enemies)[ENEMY_SLOTS] = game_state.enemies;
Bonus (&bonuses)[BONUS_SLOTS] = game_state.bonuses;
Star *&stars = game_state.stars;
char (&level_file_name)[20] = game_state.level_file_name;
int &level_tens = game_state.level_tens;
int &level_units = game_state.level_units;
int &level_result = game_state.level_result;
int &music_track = game_state.music_track;
short &fps = game_state.fps;
short &fps_frames = game_state.fps_frames;

BITMAP *&back_buffer = game_resources.back_buffer;
SAMPLE *&explosion_sample = game_resources.explosion_sample;
SAMPLE *&powerup_sample = game_resources.powerup_sample;
DATAFILE *&level_dat = game_resources.level_dat;
DATAFILE *&bonus_dat = game_resources.bonus_dat;
DATAFILE *&font_dat = game_resources.font_dat;
DATAFILE *&enemy_dat = game_resources.enemy_dat;
DATAFILE *&explode_dat = game_resources.explode_dat;
DATAFILE *&sound_dat = game_resources.sound_dat;

void reset_for_new_game(int difficulty) {
  static const int lives_by_difficulty[4] = {5, 3, 1, 3};
  if (difficulty >= 0 && difficulty <= 3)
    player.init(10, 200, 25, 200, 50, 50, lives_by_difficulty[difficulty]);
  player.sprite = dat_bitmap(level_dat, LEVEL_DAT_SHIP);
  // Must follow init, which resets shot_sprite_index to the first shot picture.
  player.shot_sprite = dat_bitmap(level_dat, player.shot_sprite_index);
  alloc_stars();
  init_stars();
  clear_enemies();
  clear_bonuses();
}
