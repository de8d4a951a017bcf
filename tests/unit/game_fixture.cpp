// Stand-in game resources for unit tests of level play.
#include "tests/unit/game_fixture.h"

#include <allegro.h>

#include <sstream>
#include <vector>

#include "app/sound_settings.h"
#include "combat/bonus.h"
#include "combat/enemy.h"
#include "game/draw.h"
#include "game/game.h"

namespace {

struct Size {
  int w, h;
};

// A datafile of solid bitmaps; one colour each so pictures can be told apart.
DATAFILE *make_datafile(const std::vector<Size> &sizes) {
  // The extra entry is for the DAT_END terminator, and the trailing () zeroes the fields not set
  // below.
  DATAFILE *dat = new DATAFILE[sizes.size() + 1]();
  for (size_t i = 0; i < sizes.size(); i++) {
    BITMAP *bmp = create_bitmap(sizes[i].w, sizes[i].h);
    // Red rises by 12 per entry: entry 0 gets 40 and entry 16, the last of the 17 explosion
    // pictures, 232. Entry 18 would need 256 and no longer fit a colour byte.
    clear_to_color(bmp, makecol(40 + 12 * static_cast<int>(i), 200, 90));
    dat[i].type = DAT_BITMAP;
    dat[i].dat = bmp;
    dat[i].size = 0;
  }
  dat[sizes.size()].type = DAT_END;
  return dat;
}

// Relies on the DAT_END entry to stop, and pairs with the new[] in make_datafile.
void free_datafile(DATAFILE *dat) {
  for (int i = 0; dat[i].type != DAT_END; i++)
    if (dat[i].type == DAT_BITMAP) destroy_bitmap(static_cast<BITMAP *>(dat[i].dat));
  delete[] dat;
}

}  // namespace

// Everything is stored in globals, so only one fixture may be alive at a time: a second would
// overwrite the pointers the first has to free.
GameFixture::GameFixture(int lives) {
  level_dat = make_datafile({{30, 10}, {30, 10}, {400, 150}, {640, 50},
                             {50, 50}, {20, 20}, {30, 10}, {30, 10}, {30, 10}});
  // The panel is see-through below its top strip, like the real one.
  BITMAP *panel = dat_bitmap(level_dat, LEVEL_DAT_PANEL);
  // Masked drawing skips these rows, 30 to 49; rows 0 to 29 stay solid.
  rectfill(panel, 0, 30, 639, 49, bitmap_mask_color(panel));
  enemy_dat = make_datafile({{30, 30}, {20, 20}, {20, 20}, {30, 30}, {45, 30},
                             {10, 15}, {25, 20}});
  bonus_dat = make_datafile(std::vector<Size>(6, {15, 15}));
  explode_dat = make_datafile(std::vector<Size>(17, {65, 94}));
  // Both entries borrow Allegro's built-in font, so the destructor deletes only the array.
  font_dat = new DATAFILE[3]();
  font_dat[0].type = DAT_FONT;
  font_dat[0].dat = font;
  font_dat[1].type = DAT_FONT;
  font_dat[1].dat = font;
  font_dat[2].type = DAT_END;
  back_buffer = create_bitmap(640, 400);
  clear_bitmap(back_buffer);
  black = makecol(0, 0, 0);
  // The ship is a global that keeps its values between tests, hence the full reset before init.
  player = PlayerShip();
  player.init(10, 200, 25, 200, 50, 50, lives);
  player.sprite = dat_bitmap(level_dat, LEVEL_DAT_SHIP);
  player.shot_sprite = dat_bitmap(level_dat, player.shot_sprite_index);
  stray_shot = Shot{};
  alloc_stars();
  init_stars();
  clear_enemies();
  clear_bonuses();
  sound_off = 1;  // no samples are loaded
  music_off = 1;
  sfx_off = 1;
  level_result = LEVEL_RUNNING;
  // Allegro's key table is global too; a key one test holds down would otherwise steer the next.
  for (int i = 0; i < KEY_MAX; i++) key[i] = 0;
}

GameFixture::~GameFixture() {
  free_stars();
  destroy_bitmap(back_buffer);
  back_buffer = nullptr;
  free_datafile(level_dat);
  free_datafile(enemy_dat);
  free_datafile(bonus_dat);
  free_datafile(explode_dat);
  delete[] font_dat;
  level_dat = enemy_dat = bonus_dat = explode_dat = font_dat = nullptr;
  for (int i = 0; i < KEY_MAX; i++) key[i] = 0;
}

// The stream keeps its own copy of the text, so a temporary string may be passed.
std::unique_ptr<std::istream> script_from(const std::string &text) {
  return std::unique_ptr<std::istream>(new std::istringstream(text));
}
