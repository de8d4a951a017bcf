// Draws every picture and font of the game into image files, one folder per
// datafile, for pack.cmake to put into the datafiles.
#include <allegro.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/art/art.h"
#include "assets/art/fonts.h"

// Each picture follows one path: an art function draws it, a bitmap is made from it, and save
// writes that under out_dir and frees it. Canvas pictures go through save_sprite or to_bitmap
// first, while the two fonts arrive as ready bitmaps with a palette. main must set out_dir, start
// Allegro and make the folders before the first save, and a failed write ends the whole run with
// status 1.
static std::string out_dir;

// The result is ignored, so a folder left from an earlier run is no obstacle; one that could not
// be made shows up when save fails to write into it.
static void make_dir(const std::string &path) { mkdir(path.c_str(), 0755); }

static void save(const std::string &name, BITMAP *bmp, PALETTE pal = nullptr) {
  std::string path = out_dir + "/" + name;
  if (save_bitmap(path.c_str(), bmp, pal) != 0) {
    std::fprintf(stderr, "gen_art: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  // save takes ownership of the bitmap, so callers must not use or free it afterwards.
  destroy_bitmap(bmp);
}

static void save_sprite(const std::string &name, const art::Canvas &c) {
  save(name, art::to_bitmap(c, true));
}

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_art <output folder>\n");
    return 2;
  }
  out_dir = argv[1];
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
  make_dir(out_dir);
  for (const char *d : {"menu", "font", "level", "enemi", "bonus", "explode"})
    make_dir(out_dir + "/" + d);

  save_sprite("menu/ship_icon.bmp", art::draw_ship_icon());
  save("menu/backdrop.bmp", art::to_bitmap(art::draw_backdrop(), false));
  // The title is always shown over black, so its halos may stay.
  save("menu/title.bmp", art::to_bitmap(art::draw_title(), true, 0.04f));

  PALETTE pal;
  // font_grid fills pal while the arguments are evaluated, and PALETTE is an array passed by
  // pointer, so save sees the finished colours.
  save("font/score_font.bmp", art::font_grid(art::score_font_style(), pal),
       pal);
  save("font/message_font.bmp", art::font_grid(art::message_font_style(), pal),
       pal);

  for (int power = 1; power <= 4; power++)
    save_sprite("level/shot_" + std::to_string(power) + ".bmp",
                art::draw_ship_shot(power));
  save_sprite("level/enemy_shot.bmp", art::draw_enemy_shot());
  save_sprite("level/pause.bmp", art::draw_pause());
  save_sprite("level/panel.bmp", art::draw_panel());
  save_sprite("level/ship.bmp", art::draw_ship());
  save_sprite("level/special.bmp", art::draw_special());

  for (int type = 0; type < 7; type++)
    save_sprite("enemi/enemy_" + std::to_string(type) + ".bmp",
                art::draw_enemy(type));
  static const char *const kBonusNames[] = {
      "weapon", "points", "life", "invulnerable", "shot_up", "shot_down"};
  for (int kind = 0; kind < 6; kind++)
    save_sprite(std::string("bonus/bonus_") + kBonusNames[kind] + ".bmp",
                art::draw_bonus(kind));
  for (int frame = 0; frame < 17; frame++) {
    char name[64];
    // Two digits keep the names in frame order: frame 7 becomes explode_07.bmp, ahead of
    // explode_10.bmp.
    std::snprintf(name, sizeof name, "explode/explode_%02d.bmp", frame);
    save_sprite(name, art::draw_explosion(frame));
  }
  return 0;
}
END_OF_MAIN()
