// Stand-in datafiles and pixel checks for the menu and high-score tests.
#pragma once

#include <allegro.h>

#include <string>
#include <vector>

namespace menu_test {

// A stand-in bitmap/menu.dat: three bitmaps, the title (object 2) 192x120 in
// title_colour() with a masked top-left corner of 10x10.
DATAFILE *make_menu_datafile();
int title_colour();
// A stand-in bitmap/font.dat: objects 0 and 1 are Allegro's own font.
DATAFILE *make_font_datafile();
// Frees a datafile made by the two functions above.
void free_datafile(DATAFILE *dat);

// How many pixels of the rectangle [x0, x1) x [y0, y1) of `bmp` have `colour`.
int count_colour(BITMAP *bmp, int x0, int y0, int x1, int y1, int colour);
// Whether `a` and `b` hold the same pixels in the rectangle [x0, x1) x [y0,
// y1).
bool same_pixels(BITMAP *a, BITMAP *b, int x0, int y0, int x1, int y1);

// One object of a datafile file: its four-character type and its bytes.
struct DatafileObject {
  std::string type;
  std::string data;
};
// An 8x8 font whose glyphs are solid squares; a 16-bit bitmap.
DatafileObject font_object();
DatafileObject bitmap_object(int w, int h);
// Writes a real datafile of `objects` at `path` (bitmap/ is created).
void write_datafile_file(const char *path,
                         const std::vector<DatafileObject> &objects);
// Writes bitmap/font.dat: two fonts, as the game's.
void write_font_datafile_file();

}  // namespace menu_test
