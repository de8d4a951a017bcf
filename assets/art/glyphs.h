// The game's stroke lettering: one squared, chamfered typeface drawn as
// line strokes, used for the logo, the panel labels and both fonts.
#pragma once

#include <string>
#include <vector>

#include "assets/art/canvas.h"

namespace art {

// One character on the letter grid: the cap height runs from y 0 to the
// baseline at 6, small letters start at 2, descenders reach 8.
struct Glyph {
  float width;                              // advance of the ink, in grid units
  std::vector<std::vector<float>> strokes;  // polylines, x y pairs
};

// The glyph of a printable ASCII character (32..126); others give '?'.
const Glyph &glyph(int c);

// Width of a text in grid units, with spacing units between characters.
float text_units(const std::string &text, float spacing);

// The strokes of a text as one distance field.  (x, y) is the left end of
// the cap line in pixels, unit the pixel size of a grid unit, radius half
// the stroke thickness; slant leans the letters right per unit of height.
Sdf text_shape(const std::string &text, float x, float y, float unit,
               float radius, float spacing, float slant = 0.0f);

}  // namespace art
