// Helpers of the menu and high-score screen tests.
#include "tests/support/menu_test_support.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/support.h"

namespace menu_test {

// Builds menu and font datafiles in memory, counts and compares bitmap pixels, and writes datafile
// bytes to disk in the layout Allegro loads. The title colour is worked out by makecol on each
// call, so the colour depth must be set before a menu datafile is made and stay the same until its
// pixels are checked. The byte writers build on each other: words make longs, both make objects,
// and write_datafile_file joins the objects.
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
  // rectfill includes both corners, so 0 to 9 covers ten pixels each way. The mask colour depends
  // on the bitmap's depth, so it is asked of the bitmap.
  rectfill(title, 0, 0, 9, 9, bitmap_mask_color(title));
  dat[3].type = DAT_END;
  return dat;
}

DATAFILE *make_font_datafile() {
  DATAFILE *dat = new DATAFILE[3]();
  for (int i = 0; i < 2; i++) {
    dat[i].type = DAT_FONT;
    // Both entries borrow Allegro's global font, which is why free_datafile destroys bitmap
    // objects alone.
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

// getpixel gives -1 outside the bitmap, so a rectangle that overhangs the edge adds nothing for an
// ordinary colour.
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
// count, then per object its type and a chunk (two sizes, then the data).
static void put_word(std::string &out, int value) {
  out += static_cast<char>((value >> 8) & 0xff);
  out += static_cast<char>(value & 0xff);
}

static void put_long(std::string &out, long value) {
  put_word(out, static_cast<int>((value >> 16) & 0xffff));
  put_word(out, static_cast<int>(value & 0xffff));
}

DatafileObject font_object() {
  // The ranged format: height 0, one mono range from ' ' to '~', each glyph
  // its width, its height and one byte per row.
  std::string data;
  put_word(data, 0);
  put_word(data, 1);
  data += '\x01';
  put_long(data, ' ');
  put_long(data, '~');
  // 95 glyphs of 12 bytes after a 13-byte header: 1153 bytes.
  for (int c = ' '; c <= '~'; c++) {
    put_word(data, 8);
    put_word(data, 8);
    data += std::string(8, '\xff');
  }
  return {"FONT", data};
}

DatafileObject bitmap_object(int w, int h) {
  std::string data;
  put_word(data, 16);
  put_word(data, w);
  put_word(data, h);
  // Two bytes per pixel at 16 bits; equal bytes make the byte order irrelevant.
  data += std::string(2 * w * h, '\x7f');
  return {"BMP ", data};
}

void write_datafile_file(const char *path,
                         const std::vector<DatafileObject> &objects) {
  std::string out = "slh.ALL.";
  put_long(out, static_cast<long>(objects.size()));
  for (const DatafileObject &object : objects) {
    out += object.type;
    // The sizes match because the data is stored uncompressed.
    put_long(out, static_cast<long>(object.data.size()));
    put_long(out, static_cast<long>(object.data.size()));
    out += object.data;
  }
  mkdir("bitmap", 0755);
  test_support::write_file(path, out);
}

void write_font_datafile_file() {
  write_datafile_file("bitmap/font.dat", {font_object(), font_object()});
}

}  // namespace menu_test
