// A level-play world for combat tests: fake datafiles of solid sprites, a
// back buffer and freshly reset ship, enemy, bonus and stray-shot records.
#include "tests/support/combat_fixture.h"

#include <memory>
#include <sstream>

#include "play/draw.h"
#include "settings/sound_settings.h"
#include "tests/support/support.h"

namespace test_support {

// The colour arithmetic must stay within 0..255 per component: index 8 gives red 40 + 8 * 20 =
// 200. makecol packs for the colour depth in force, so a test should compare pixels under the
// depth the world was built with.
int CombatWorld::level_colour(int index) {
  return makecol(40 + index * 20, 200, 40);
}
int CombatWorld::explode_colour(int index) {
  return makecol(250, 40 + index * 12, 0);
}
// Type 7 gives green 40 + 7 * 30 = 250, the last step that still fits in a component.
int CombatWorld::enemy_colour(int type) {
  return makecol(60, 40 + type * 30, 250);
}

// Takes ownership of the bitmaps: the array goes into files_ and each bitmap into bitmaps_, the
// two lists the destructor frees. Three bitmaps give four entries, the last being the DAT_END that
// ends an Allegro datafile.
DATAFILE *CombatWorld::make_datafile(std::vector<BITMAP *> bitmaps) {
  DATAFILE *dat = new DATAFILE[bitmaps.size() + 1]();
  for (size_t i = 0; i < bitmaps.size(); i++) {
    dat[i].dat = bitmaps[i];
    dat[i].type = DAT_BITMAP;
    bitmaps_.push_back(bitmaps[i]);
  }
  dat[bitmaps.size()].type = DAT_END;
  files_.push_back(dat);
  return dat;
}

CombatWorld::CombatWorld(int lives) {
  // The switches are globals shared by the whole test process, so the destructor puts these values
  // back.
  saved_sound_off_ = sound_off;
  saved_music_off_ = music_off;
  saved_sfx_off_ = sfx_off;
  // Silent: no sound driver in unit tests, and no music to rotate.
  sound_off = 1;
  music_off = 1;
  sfx_off = 1;

  // Rows follow the object indices of level_dat, so a row's position decides which sprite gets
  // that size.
  static const int level_sizes[LEVEL_DAT_OBJECTS][2] = {
      {30, 10},           {30, 10},         {400, 150},
      {PANEL_W, PANEL_H}, {SHIP_W, SHIP_H}, {20, 20},
      {30, 10},           {30, 10},         {30, 10}};
  std::vector<BITMAP *> level;
  for (int i = 0; i < LEVEL_DAT_OBJECTS; i++) {
    // The panel is all mask colour so that it hides nothing in pixel checks.
    int colour = i == LEVEL_DAT_PANEL ? makecol(255, 0, 255) : level_colour(i);
    level.push_back(solid_bitmap(level_sizes[i][0], level_sizes[i][1], colour));
  }
  level_dat = make_datafile(level);
  std::vector<BITMAP *> explode;
  for (int i = 0; i < EXPLOSION_FRAMES; i++)
    explode.push_back(
        solid_bitmap(EXPLOSION_W, EXPLOSION_H, explode_colour(i)));
  explode_dat = make_datafile(explode);
  std::vector<BITMAP *> enemy;
  for (int t = 0; t < ENEMY_TYPES; t++)
    enemy.push_back(solid_bitmap(enemy_types[t].width, enemy_types[t].height,
                                 enemy_colour(t)));
  enemy_dat = make_datafile(enemy);
  std::vector<BITMAP *> bonus;
  for (int k = 0; k < BONUS_KINDS; k++)
    bonus.push_back(solid_bitmap(15, 15, makecol(200, 200, 20 + k * 30)));
  bonus_dat = make_datafile(bonus);
  // Both fonts of font.dat are Allegro's own 8x8 font here.
  font_dat = new DATAFILE[3]();
  // Only the array belongs to the world; the glyphs stay Allegro's global font. It is therefore
  // kept out of files_ and deleted separately.
  font_dat[0].type = font_dat[1].type = DAT_FONT;
  font_dat[0].dat = font_dat[1].dat = font;
  font_dat[2].type = DAT_END;

  back_buffer = create_bitmap(SCREEN_W_GAME, SCREEN_H_GAME);
  clear_bitmap(back_buffer);
  black = makecol(0, 0, 0);
  level_result = LEVEL_RUNNING;
  alloc_stars(*this);
  init_stars(*this);

  player.init(SHIP_START_X, SHIP_START_Y, 25, SHIP_START_Y, SHIP_W, SHIP_H,
              lives);
  player.sprite = dat_bitmap(level_dat, LEVEL_DAT_SHIP);
  // Reads shot_sprite_index as init left it, and needs level_dat, so both come first.
  player.shot_sprite = dat_bitmap(level_dat, player.shot_sprite_index);
  player.special = Shot{};
  player.death_frame = 0;
  // The closing 30 and 10 match the size of fake level objects 0 and 1.
  for (Shot &s : player.shots) s = Shot{0, 0, 0, 0, 0, 0, 0, 30, 10};
  for (Enemy &e : enemies) e = Enemy{};
  for (Bonus &b : bonuses) b = Bonus{};
  stray_shot = Shot{};
  release_all_keys();
}

CombatWorld::~CombatWorld() {
  release_all_keys();
  // These are second pointers to arrays that files_ holds, so they are cleared here and freed once
  // below.
  level_dat = explode_dat = enemy_dat = bonus_dat = nullptr;
  delete[] font_dat;
  font_dat = nullptr;
  player.sprite = player.shot_sprite = nullptr;
  // Deleting an array leaves its bitmaps alone, since DATAFILE holds plain pointers; bitmaps_
  // frees those.
  for (DATAFILE *dat : files_) delete[] dat;
  for (BITMAP *bmp : bitmaps_) destroy_bitmap(bmp);
  destroy_bitmap(back_buffer);
  back_buffer = nullptr;
  free_stars(*this);
  sound_off = saved_sound_off_;
  music_off = saved_music_off_;
  sfx_off = saved_sfx_off_;
}

// Fills only the first four values, start and step, as a line record does; the rest stay zero.
void place_enemy(Game &game, Enemy &enemy, int type, int x, int y, int dx,
                 int dy, int bonus_drop) {
  const int points[8] = {x, y, dx, dy, 0, 0, 0, 0};
  init_enemy(game, enemy, points, 1, type, bonus_drop);
}

// Uses the sprite the constructor stored in the ship, so the world must be built first.
void place_ship_shot(Game &game, int i, int x, int y) {
  init_shot(game.player.shots[i], x, y, x, y, 1, game.player.shot_sprite);
}

void place_enemy_shot(Game &game, Enemy &enemy, int i, int x, int y) {
  init_shot(enemy.shots[i], x, y, x, y, 1,
            dat_bitmap(game.level_dat, LEVEL_DAT_ENEMY_SHOT));
}

// The stream copies `script` and is handed over to start_level, so the caller's string need not
// outlive the call.
void start_script_level(Game &game, LevelState &level,
                        const std::string &script) {
  start_level(game, level, std::make_unique<std::istringstream>(script));
}

// Returns at once when level.frame is already at or past `frame`. The level result is not looked
// at, so a level that ends does not stop the loop.
void run_to_frame(Game &game, LevelState &level, int frame) {
  while (level.frame < frame) run_frame_headless(game, level);
}

}  // namespace test_support
