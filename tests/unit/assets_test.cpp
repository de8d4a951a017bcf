// Tests of the built datafiles and samples: the objects the game indexes,
// their sizes and types, transparency in 16- and 15-bit colour, the fonts'
// colouring, and the sound effects' format.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/datafile_check.h"
#include "tests/support/support.h"

namespace {

std::string data_path(const std::string &name) {
  return test_support::run_dir() + "/" + name;
}

// Loads a datafile in the given colour depth; the game's default (16) is
// restored when the object goes.
class DepthDatafile {
 public:
  DepthDatafile(const std::string &name, int depth) {
    set_color_depth(depth);
    dat_ = load_datafile(data_path(name).c_str());
  }
  ~DepthDatafile() {
    if (dat_) unload_datafile(dat_);
    set_color_depth(16);
  }
  DATAFILE *get() const { return dat_; }
  BITMAP *bitmap(int i) const { return static_cast<BITMAP *>(dat_[i].dat); }

 private:
  DATAFILE *dat_;
};

int object_count(const DATAFILE *dat) {
  int n = 0;
  while (dat[n].type != DAT_END) n++;
  return n;
}

struct ObjectLayout {
  int index;
  int type;
  int w, h;  // bitmaps only
};

struct DatafileLayout {
  const char *name;
  std::vector<ObjectLayout> objects;
};

const std::vector<DatafileLayout> &layout() {
  static const std::vector<DatafileLayout> layouts = [] {
    std::vector<DatafileLayout> s;
    s.push_back({"bitmap/menu.dat", {{2, DAT_BITMAP, 192, 120}}});
    s.push_back(
        {"bitmap/font.dat", {{0, DAT_FONT, 0, 0}, {1, DAT_FONT, 0, 0}}});
    s.push_back({"bitmap/level.dat",
                 {{0, DAT_BITMAP, 30, 10},
                  {1, DAT_BITMAP, 30, 10},
                  {2, DAT_BITMAP, 400, 150},
                  {3, DAT_BITMAP, 640, 50},
                  {4, DAT_BITMAP, 50, 50},
                  {5, DAT_BITMAP, 20, 20},
                  {6, DAT_BITMAP, 30, 10},
                  {7, DAT_BITMAP, 30, 10},
                  {8, DAT_BITMAP, 30, 10}}});
    s.push_back({"bitmap/enemi.dat",
                 {{0, DAT_BITMAP, 30, 30},
                  {1, DAT_BITMAP, 20, 20},
                  {2, DAT_BITMAP, 20, 20},
                  {3, DAT_BITMAP, 30, 30},
                  {4, DAT_BITMAP, 45, 30},
                  {5, DAT_BITMAP, 10, 15},
                  {6, DAT_BITMAP, 25, 20}}});
    DatafileLayout bonus{"bitmap/bonus.dat", {}};
    for (int i = 0; i < 6; i++)
      bonus.objects.push_back({i, DAT_BITMAP, 15, 15});
    s.push_back(bonus);
    DatafileLayout explode{"bitmap/explode.dat", {}};
    for (int i = 0; i < 17; i++)
      explode.objects.push_back({i, DAT_BITMAP, 65, 94});
    s.push_back(explode);
    return s;
  }();
  return layouts;
}

// The object counts the game relies on (menu.dat: 0 and 1 are spare).
int expected_count(const DatafileLayout &file) {
  return std::string(file.name) == "bitmap/menu.dat"
             ? 3
             : static_cast<int>(file.objects.size());
}

class AssetsAtDepth : public testing::TestWithParam<int> {};

TEST_P(AssetsAtDepth, EveryDatafileHoldsItsObjectsAtTheirSizes) {
  for (const DatafileLayout &file : layout()) {
    SCOPED_TRACE(file.name);
    std::string why;
    EXPECT_TRUE(check_datafile_file(data_path(file.name).c_str(), &why)) << why;
    DepthDatafile dat(file.name, GetParam());
    ASSERT_NE(dat.get(), nullptr);
    EXPECT_EQ(object_count(dat.get()), expected_count(file));
    for (const ObjectLayout &o : file.objects) {
      SCOPED_TRACE(o.index);
      ASSERT_EQ(dat.get()[o.index].type, o.type);
      if (o.type != DAT_BITMAP) continue;
      BITMAP *bmp = dat.bitmap(o.index);
      EXPECT_EQ(bmp->w, o.w);
      EXPECT_EQ(bmp->h, o.h);
      EXPECT_EQ(bitmap_color_depth(bmp), GetParam());
    }
  }
}

// Counts the pixels equal to the bitmap's mask colour.
int mask_pixels(BITMAP *bmp) {
  int n = 0, mask = bitmap_mask_color(bmp);
  for (int y = 0; y < bmp->h; y++)
    for (int x = 0; x < bmp->w; x++) n += getpixel(bmp, x, y) == mask;
  return n;
}

// Only the transparent pixels may be magenta: a near-magenta colour would
// fall onto the mask colour when the game reduces it to 15 or 16 bits.
TEST_P(AssetsAtDepth, OnlyTransparentPixelsBecomeTheMaskColour) {
  for (const DatafileLayout &file : layout()) {
    if (file.objects[0].type != DAT_BITMAP) continue;
    DepthDatafile exact(file.name, 32);
    DepthDatafile reduced(file.name, GetParam());
    ASSERT_NE(exact.get(), nullptr);
    ASSERT_NE(reduced.get(), nullptr);
    for (int i = 0; i < object_count(exact.get()); i++) {
      SCOPED_TRACE(std::string(file.name) + " object " + std::to_string(i));
      EXPECT_EQ(mask_pixels(reduced.bitmap(i)), mask_pixels(exact.bitmap(i)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, AssetsAtDepth, testing::Values(16, 15));

// A sprite and the rectangle the game gives it for drawing and collisions.
struct SpriteSpec {
  const char *file;
  int index;
  int w, h;
};

const SpriteSpec kSprites[] = {
    {"bitmap/level.dat", 4, 50, 50}, {"bitmap/level.dat", 5, 20, 20},
    {"bitmap/level.dat", 0, 30, 10}, {"bitmap/level.dat", 1, 30, 10},
    {"bitmap/level.dat", 6, 30, 10}, {"bitmap/level.dat", 7, 30, 10},
    {"bitmap/level.dat", 8, 30, 10}, {"bitmap/enemi.dat", 0, 30, 30},
    {"bitmap/enemi.dat", 1, 20, 20}, {"bitmap/enemi.dat", 2, 20, 20},
    {"bitmap/enemi.dat", 3, 30, 30}, {"bitmap/enemi.dat", 4, 45, 30},
    {"bitmap/enemi.dat", 5, 10, 15}, {"bitmap/enemi.dat", 6, 25, 20},
    {"bitmap/bonus.dat", 0, 15, 15}, {"bitmap/bonus.dat", 1, 15, 15},
    {"bitmap/bonus.dat", 2, 15, 15}, {"bitmap/bonus.dat", 3, 15, 15},
    {"bitmap/bonus.dat", 4, 15, 15}, {"bitmap/bonus.dat", 5, 15, 15},
};

bool solid_in(BITMAP *bmp, int x0, int y0, int x1, int y1) {
  int mask = bitmap_mask_color(bmp);
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      if (getpixel(bmp, x, y) != mask) return true;
  return false;
}

// Collisions are pixel-exact on the rectangle: a sprite must fill it, with
// solid pixels in each quarter, and be see-through somewhere.
TEST(AssetsSprites, FillEachQuarterOfTheirRectangleAndHaveTransparentParts) {
  for (const SpriteSpec &s : kSprites) {
    SCOPED_TRACE(std::string(s.file) + " object " + std::to_string(s.index));
    DepthDatafile dat(s.file, 16);
    ASSERT_NE(dat.get(), nullptr);
    BITMAP *bmp = dat.bitmap(s.index);
    int mx = s.w / 2, my = s.h / 2;
    EXPECT_TRUE(solid_in(bmp, 0, 0, mx, my));
    EXPECT_TRUE(solid_in(bmp, mx, 0, s.w, my));
    EXPECT_TRUE(solid_in(bmp, 0, my, mx, s.h));
    EXPECT_TRUE(solid_in(bmp, mx, my, s.w, s.h));
    EXPECT_GT(mask_pixels(bmp), 0);
  }
}

// Sum of the brightness of a bitmap's solid pixels.
long ink(BITMAP *bmp, int x0 = 0, int x1 = -1) {
  if (x1 < 0) x1 = bmp->w;
  long sum = 0;
  int mask = bitmap_mask_color(bmp);
  for (int y = 0; y < bmp->h; y++)
    for (int x = x0; x < x1; x++) {
      int c = getpixel(bmp, x, y);
      if (c != mask) sum += getr(c) + getg(c) + getb(c);
    }
  return sum;
}

TEST(AssetsSprites, ShipShotsGrowStrongerAlongTheBonusLadder) {
  DepthDatafile dat("bitmap/level.dat", 16);
  ASSERT_NE(dat.get(), nullptr);
  const int ladder[] = {6, 7, 8, 0};
  for (int i = 0; i + 1 < 4; i++) {
    SCOPED_TRACE(ladder[i]);
    EXPECT_LT(ink(dat.bitmap(ladder[i])), ink(dat.bitmap(ladder[i + 1])));
  }
}

TEST(AssetsSprites, ShipFacesRightWithItsNoseOnTheGunLine) {
  DepthDatafile dat("bitmap/level.dat", 16);
  ASSERT_NE(dat.get(), nullptr);
  BITMAP *ship = dat.bitmap(4);
  int mask = bitmap_mask_color(ship);
  // The rightmost solid pixels lie between the rows shots leave from.
  int right_x = -1;
  std::set<int> right_rows;
  for (int x = ship->w - 1; x >= 0 && right_x < 0; x--)
    for (int y = 0; y < ship->h; y++)
      if (getpixel(ship, x, y) != mask) right_x = x, right_rows.insert(y);
  EXPECT_GE(right_x, 45);
  for (int y : right_rows) {
    EXPECT_GE(y, 20);
    EXPECT_LT(y, 30);
  }
}

TEST(AssetsSprites, EnemyShotHasItsHotHeadOnTheLeft) {
  DepthDatafile dat("bitmap/level.dat", 16);
  ASSERT_NE(dat.get(), nullptr);
  BITMAP *shot = dat.bitmap(1);
  EXPECT_GT(ink(shot, 0, 10), ink(shot, 20, 30));
}

// Shots tell friend from foe by colour: the ship's are cool (blue to white)
// at every step of the ladder, the enemies' warm (red to yellow).
bool warm(int c) { return getr(c) > getb(c) + 32; }

int count_pixels(BITMAP *bmp, bool (*which)(int)) {
  int mask = bitmap_mask_color(bmp), n = 0;
  for (int y = 0; y < bmp->h; y++)
    for (int x = 0; x < bmp->w; x++) {
      int c = getpixel(bmp, x, y);
      if (c != mask && which(c)) n++;
    }
  return n;
}

bool any(int) { return true; }

TEST(AssetsSprites, ShipShotsStayInAColourNoEnemyShotUses) {
  DepthDatafile dat("bitmap/level.dat", 16);
  ASSERT_NE(dat.get(), nullptr);
  BITMAP *enemy_shot = dat.bitmap(1);
  EXPECT_GT(2 * count_pixels(enemy_shot, warm), count_pixels(enemy_shot, any));
  for (int index : {6, 7, 8, 0}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(count_pixels(dat.bitmap(index), warm), 0);
  }
}

bool near_white(int c) {
  return getr(c) > 200 && getg(c) > 200 && getb(c) > 200;
}
bool gold(int c) {
  return getr(c) > 170 && getg(c) > 100 && getb(c) < getr(c) - 60;
}

// The needle is small and quick; at a glance it must not pass for a bonus.
// Bonuses are round orbs that fill their square, many gold or amber, each
// with a white symbol; the needle is a thin spike with neither gold nor white.
TEST(AssetsSprites, NeedleLooksLikeNoBonus) {
  DepthDatafile enemies("bitmap/enemi.dat", 16),
      bonuses("bitmap/bonus.dat", 16);
  ASSERT_NE(enemies.get(), nullptr);
  ASSERT_NE(bonuses.get(), nullptr);
  auto share = [](BITMAP *bmp, bool (*which)(int)) {
    return static_cast<double>(count_pixels(bmp, which)) / (bmp->w * bmp->h);
  };
  BITMAP *needle = enemies.bitmap(5);
  EXPECT_LT(share(needle, any), 0.5);
  EXPECT_LT(share(needle, near_white), 0.02);
  EXPECT_LT(share(needle, gold), 0.05);
  for (int kind = 0; kind < 6; kind++) {
    SCOPED_TRACE(kind);
    BITMAP *bonus = bonuses.bitmap(kind);
    EXPECT_GT(share(bonus, any), 0.7);
    EXPECT_GT(share(bonus, near_white), 0.1);
  }
}

// Solid pixel count and mean brightness of an explosion image.
void measure(BITMAP *bmp, int *solid, double *brightness) {
  int mask = bitmap_mask_color(bmp), n = 0;
  long sum = 0;
  for (int y = 0; y < bmp->h; y++)
    for (int x = 0; x < bmp->w; x++) {
      int c = getpixel(bmp, x, y);
      if (c == mask) continue;
      n++;
      sum += getr(c) + getg(c) + getb(c);
    }
  *solid = n;
  *brightness = n ? static_cast<double>(sum) / n : 0;
}

TEST(AssetsSprites, ExplosionGrowsBurnsAndFades) {
  DepthDatafile dat("bitmap/explode.dat", 16);
  ASSERT_NE(dat.get(), nullptr);
  int solid[17];
  double bright[17];
  for (int i = 0; i < 17; i++) measure(dat.bitmap(i), &solid[i], &bright[i]);
  int peak = 0;
  for (int i = 0; i < 17; i++)
    if (solid[i] > solid[peak]) peak = i;
  // It blasts out from a small flash over the first images, and its cloud
  // covers at least half the image at its largest...
  EXPECT_LT(solid[0], solid[peak] / 3);
  for (int i = 1; i <= 4; i++)
    EXPECT_GT(solid[i], solid[i - 1]) << "image " << i;
  EXPECT_GE(peak, 4);
  EXPECT_GT(solid[peak], 65 * 94 / 2);
  // ...and ends as thin, dark smoke.
  EXPECT_LT(solid[16], solid[peak] / 2);
  EXPECT_LT(bright[16], bright[2] / 3);
  EXPECT_GT(solid[16], 0);
}

// The HUD prints white 8x8 text with opaque black cells on the panel; those
// cells must sit in dark displays, not over the panel's artwork.
TEST(AssetsPanel, HudTextSpotsAreBlackAndThePlayfieldShowsBelowTheBar) {
  DepthDatafile dat("bitmap/level.dat", 16);
  ASSERT_NE(dat.get(), nullptr);
  BITMAP *panel = dat.bitmap(3);
  struct Spot {
    int x0, y0, x1, y1;
  };
  const Spot spots[] = {
      {50, 36, 122, 44},   // score, " %i" at (50, 36), up to 8 digits
      {605, 36, 629, 44},  // lives, " %i" at (605, 36), up to 2 digits
      {288, 33, 352, 41},  // "fps: %i" centred on (320, 33)
      {308, 42, 332, 50},  // "I" or three blanks centred on (320, 42)
  };
  int black = makecol(0, 0, 0);
  for (const Spot &s : spots)
    for (int y = s.y0; y < s.y1; y++)
      for (int x = s.x0; x < s.x1; x++)
        ASSERT_EQ(getpixel(panel, x, y), black) << x << "," << y;
  int see_through = 0;
  for (int x = 0; x < 640; x++)
    see_through += getpixel(panel, x, 49) == bitmap_mask_color(panel);
  EXPECT_GT(see_through, 200);
}

// Renders a text in a colour on black and reports the colours used.
std::set<int> colours_of(FONT *f, const char *text, int colour, int *width) {
  BITMAP *bmp = create_bitmap(640, 100);
  clear_to_color(bmp, 0);
  textout_ex(bmp, f, text, 0, 0, colour, 0);
  std::set<int> used;
  *width = 0;
  for (int y = 0; y < bmp->h; y++)
    for (int x = 0; x < bmp->w; x++) {
      int c = getpixel(bmp, x, y);
      used.insert(c);
      if (c != 0 && x + 1 > *width) *width = x + 1;
    }
  destroy_bitmap(bmp);
  return used;
}

// Renders one character alone, as rows of pixels, for comparing glyphs.
std::string glyph_pixels(FONT *f, int c) {
  char text[2] = {static_cast<char>(c), 0};
  int w = text_length(f, text), h = text_height(f);
  BITMAP *bmp = create_bitmap(w, h);
  clear_to_color(bmp, 0);
  textout_ex(bmp, f, text, 0, 0, makecol(255, 255, 255), 0);
  std::string pixels;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) pixels += getpixel(bmp, x, y) ? '#' : '.';
  destroy_bitmap(bmp);
  return pixels;
}

struct FontLayout {
  int index;
  int min_height, max_height;
  const char *longest_text;
};

const FontLayout kFonts[] = {
    {0, 16, 20, " Votre nom est :"},
    {1, 48, 64, "L O S E R"},
};

TEST(AssetsFonts, TakeTheGamesColourCoverAsciiAndKeepGlyphsApart) {
  DepthDatafile dat("bitmap/font.dat", 16);
  ASSERT_NE(dat.get(), nullptr);
  for (const FontLayout &want : kFonts) {
    SCOPED_TRACE(want.index);
    FONT *f = static_cast<FONT *>(dat.get()[want.index].dat);
    EXPECT_TRUE(is_mono_font(f));
    EXPECT_GE(text_height(f), want.min_height);
    EXPECT_LE(text_height(f), want.max_height);
    EXPECT_LE(get_font_range_begin(f, -1), 32);
    EXPECT_GE(get_font_range_end(f, -1), 126);

    // Printed in a colour, the text shows exactly that colour on black.
    int colour = makecol(0, 160, 255), width = 0;
    std::set<int> used = colours_of(f, want.longest_text, colour, &width);
    EXPECT_EQ(used, (std::set<int>{0, colour}));
    EXPECT_LT(width, 640);

    // Every printable character has ink of its own, none a copy of another.
    std::set<std::string> seen;
    for (int c = 33; c <= 126; c++) {
      std::string pixels = glyph_pixels(f, c);
      EXPECT_NE(pixels.find('#'), std::string::npos) << "character " << c;
      EXPECT_TRUE(seen.insert(pixels).second) << "character " << c;
    }
    EXPECT_EQ(glyph_pixels(f, ' ').find('#'), std::string::npos);
  }
}

TEST(AssetsSounds, AreShortMonoAtTheMixRateAndNeverClip) {
  for (const char *name : {"sound/explosion.wav", "sound/powerup.wav"}) {
    SCOPED_TRACE(name);
    SAMPLE *s = load_sample(data_path(name).c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->stereo, 0);
    // Below the 44.1 kHz mix, resampling mirrors the top octave into it.
    EXPECT_GE(s->freq, 44100);
    ASSERT_TRUE(s->bits == 8 || s->bits == 16);
    EXPECT_LT(s->len, static_cast<unsigned long>(s->freq));
    EXPECT_GT(s->len, static_cast<unsigned long>(s->freq / 10));
    // Allegro keeps samples unsigned; full scale is the range's ends.
    int centre = s->bits == 16 ? 0x8000 : 0x80,
        top = s->bits == 16 ? 0xffff : 0xff;
    int peak = 0;
    for (unsigned long i = 0; i < s->len; i++) {
      int v = s->bits == 16 ? static_cast<unsigned short *>(s->data)[i]
                            : static_cast<unsigned char *>(s->data)[i];
      peak = std::max(peak, std::abs(v - centre));
    }
    EXPECT_LT(peak, top - centre - 1);
    EXPECT_GT(peak, (top - centre) / 4);
    destroy_sample(s);
  }
}

}  // namespace

namespace {

// Drawing, packing and synthesizing everything a second time, into a scratch
// folder, must give the build's bytes.
TEST(AssetsBuild, TwoBuildsGiveIdenticalFiles) {
  test_support::ScratchDir scratch;
  std::string run = test_support::run_dir();
  std::string build = run.substr(0, run.rfind('/'));
  std::string here = scratch.path();
  std::string command =
      build + "/assets/art/gen_art " + here +
      "/images && cmake -DDAT=dat -DSRC=" + here + "/images -DOUT=" + here +
      "/bitmap -P " IONTIDE_SOURCE_DIR "/assets/art/pack.cmake && mkdir " +
      here + "/sound && " + build + "/assets/sfx/gen_sfx " + here + "/sound";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char *name :
       {"bitmap/menu.dat", "bitmap/font.dat", "bitmap/level.dat",
        "bitmap/enemi.dat", "bitmap/bonus.dat", "bitmap/explode.dat",
        "sound/explosion.wav", "sound/powerup.wav"}) {
    std::string built = test_support::read_file(data_path(name));
    EXPECT_FALSE(built.empty()) << name;
    EXPECT_TRUE(test_support::read_file(here + "/" + name) == built) << name;
  }
}

}  // namespace
