// Helpers of the menu and high-score screen tests.
#include "tests/unit/menu_test_support.h"

#include <sys/stat.h>

#include <string>

#include "tests/unit/support.h"

namespace menu_test {

int title_colour() { return makecol(200, 40, 120); }

DATAFILE *make_menu_datafile() {
  static const int sizes[3][2] = {{16, 16}, {16, 16}, {192, 120}};
  DATAFILE *dat = new DATAFILE[4]();
  for (int i = 0; i < 3; i++) {
    BITMAP *bmp = create_bitmap(sizes[i][0], sizes[i][1]);
    clear_to_color(bmp, i == 2 ? title_colour() : makecol(90, 90, 90));
    dat[i].type = DAT_BITMAP;
    dat[i].dat = bmp;
  }
  BITMAP *title = static_cast<BITMAP *>(dat[2].dat);
  rectfill(title, 0, 0, 9, 9, bitmap_mask_color(title));
  dat[3].type = DAT_END;
  return dat;
}

DATAFILE *make_font_datafile() {
  DATAFILE *dat = new DATAFILE[3]();
  for (int i = 0; i < 2; i++) {
    dat[i].type = DAT_FONT;
    dat[i].dat = font;
  }
  dat[2].type = DAT_END;
  return dat;
}

void free_datafile(DATAFILE *dat) {
  for (int i = 0; dat[i].type != DAT_END; i++)
    if (dat[i].type == DAT_BITMAP)
      destroy_bitmap(static_cast<BITMAP *>(dat[i].dat));
  delete[] dat;
}

int count_colour(BITMAP *bmp, int x0, int y0, int x1, int y1, int colour) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      if (getpixel(bmp, x, y) == colour) n++;
  return n;
}

bool same_pixels(BITMAP *a, BITMAP *b, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      if (getpixel(a, x, y) != getpixel(b, x, y)) return false;
  return true;
}

// Allegro's datafile layout: the unpacked-file magic, "ALL.", the object
// count, then per object its type and a chunk (two sizes, then the data). A
// font of height 8 holds the 95 glyphs from ' ' to '~', 8 bytes each.
static void put_long(std::string &out, long value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out += static_cast<char>((value >> shift) & 0xff);
}

void write_font_datafile_file() {
  std::string glyphs = std::string("\0\x08", 2) + std::string(95 * 8, '\xff');
  std::string out = "slh.ALL.";
  put_long(out, 2);
  for (int i = 0; i < 2; i++) {
    out += "FONT";
    put_long(out, static_cast<long>(glyphs.size()));
    put_long(out, static_cast<long>(glyphs.size()));
    out += glyphs;
  }
  mkdir("bitmap", 0755);
  test_support::write_file("bitmap/font.dat", out);
}

}  // namespace menu_test
