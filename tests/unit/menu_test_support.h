// Helpers of the menu and high-score screen tests: stand-in datafiles and
// pixel checks on the memory screen.
#pragma once

#include <allegro.h>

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

// Writes bitmap/font.dat in the working directory: a real datafile of two
// 8x8 fonts whose glyphs are solid squares.
void write_font_datafile_file();

}  // namespace menu_test
