// The two datafile fonts, as glyph-grid images for Allegro's grabber.
#pragma once

#include <allegro.h>

namespace art {

struct FontStyle {
  float unit;       // pixels per letter-grid unit
  float radius;     // half the stroke thickness, pixels
  float top;        // y of the cap line inside a cell
  int cell_height;  // the font's line height
  int spacing;      // blank columns after each glyph
  bool stripes;     // cut banner lines through the lower half
};

// The high-score screens' font: about 20-pixel lines.
FontStyle score_font_style();
// The large font of the level intro and the end messages: 64-pixel lines.
FontStyle message_font_style();

// An 8-bit image of every printable ASCII character (32..126), 16 to a row,
// each cell framed by the grid colour, with the palette to save it with.
BITMAP *font_grid(const FontStyle &style, PALETTE pal);

}  // namespace art
