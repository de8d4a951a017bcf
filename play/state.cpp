// The start of a new game on the game's record.
#include "play/state.h"

const int lives_by_difficulty[DIFFICULTY_COUNT] = {5, 3, 1, 3};

// Needs level_dat loaded, as the sprites point into it. A difficulty outside the table skips
// player.init, while the sprites, stars, enemies and bonuses are still set up anew.
void start_new_game(Game &game, int difficulty) {
  PlayerShip &player = game.player;
  if (difficulty >= 0 && difficulty < DIFFICULTY_COUNT)
    player.init(SHIP_START_X, SHIP_START_Y, 25, SHIP_START_Y, SHIP_W, SHIP_H,
                lives_by_difficulty[difficulty]);
  player.sprite = dat_bitmap(game.level_dat, LEVEL_DAT_SHIP);
  player.shot_sprite = dat_bitmap(game.level_dat, player.shot_sprite_index);
  alloc_stars(game);
  init_stars(game);
  clear_enemies(game);
  clear_bonuses(game);
}
