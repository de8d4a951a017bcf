// A level-play world for combat tests: fake datafiles of solid sprites, a
// back buffer and freshly reset ship, enemy, bonus and stray-shot records.
#pragma once

#include <allegro.h>

#include <string>
#include <vector>

#include "play/bonus.h"
#include "play/enemy.h"
#include "play/game.h"
#include "play/level.h"
#include "play/state.h"

namespace test_support {

// The world is a game record itself: tests reach its fields by their names.
class CombatWorld : public Game {
 public:
  // `lives` 5, 3 or 1 as the difficulties give.
  explicit CombatWorld(int lives = 3);
  ~CombatWorld();
  CombatWorld(const CombatWorld &) = delete;
  CombatWorld &operator=(const CombatWorld &) = delete;

  // The solid colour of each fake datafile object.
  static int level_colour(int index);
  static int explode_colour(int index);
  static int enemy_colour(int type);

 private:
  DATAFILE *make_datafile(std::vector<BITMAP *> bitmaps);
  std::vector<DATAFILE *> files_;
  std::vector<BITMAP *> bitmaps_;
  int saved_sound_off_, saved_music_off_, saved_sfx_off_;
};

// Puts `enemy` on a line path from (x, y) moving (dx, dy) per frame.
void place_enemy(Game &game, Enemy &enemy, int type, int x, int y, int dx = 0,
                 int dy = 0, int bonus_drop = 0);
// Puts ship shot slot `i` in flight at (x, y).
void place_ship_shot(Game &game, int i, int x, int y);
// Puts shot `i` of `enemy` in flight at (x, y).
void place_enemy_shot(Game &game, Enemy &enemy, int i, int x, int y);
// Starts a level that reads `script` from memory.
void start_script_level(Game &game, LevelState &level,
                        const std::string &script);
// Runs frames headless until level.frame reaches `frame`.
void run_to_frame(Game &game, LevelState &level, int frame);

}  // namespace test_support
