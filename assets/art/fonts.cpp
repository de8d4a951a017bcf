// The two datafile fonts, as glyph-grid images that Allegro's grabber reads
// into one-colour (mono) fonts.
#include "assets/art/fonts.h"

#include <cmath>

#include "assets/art/glyphs.h"

namespace art {

// Grid image colours: the grabber takes the top-left pixel's colour as the
// grid, 0 as the glyph background, and one other colour as ink.
static const int kGridColour = 255;
static const int kInk = 1;

FontStyle score_font_style() {
  FontStyle s;
  s.unit = 2.0f;
  s.radius = 1.15f;
  s.top = 2.0f;
  s.cell_height = 20;
  s.spacing = 2;
  s.stripes = false;
  return s;
}

FontStyle message_font_style() {
  FontStyle s;
  s.unit = 7.0f;
  s.radius = 3.6f;
  s.top = 5.5f;
  s.cell_height = 64;
  s.spacing = 6;
  s.stripes = true;
  return s;
}

// Ink of one glyph at a cell position: pixels whose centre lies in a stroke.
static bool ink_at(const Sdf &shape, const FontStyle &style, int x, int y) {
  if (shape(x + 0.5f, y + 0.5f) > 0.0f) return false;
  if (style.stripes) {
    // Two thin cuts through the lower half of the letters, a chrome-banner
    // touch that survives a single colour.
    float gy = (y + 0.5f - style.top) / style.unit;
    if ((gy > 4.05f && gy < 4.3f) || (gy > 5.05f && gy < 5.3f)) return false;
  }
  return true;
}

static int cell_width(int c, const FontStyle &style) {
  const Glyph &g = glyph(c);
  int lead = static_cast<int>(std::ceil(style.radius));
  return lead +
         static_cast<int>(std::ceil(g.width * style.unit + style.radius)) +
         style.spacing;
}

BITMAP *font_grid(const FontStyle &style, PALETTE pal) {
  const int first = 32, last = 126, per_row = 16;
  int rows = (last - first + per_row) / per_row;
  int width = 1;
  for (int row = 0; row < rows; row++) {
    int w = 1;
    for (int i = 0; i < per_row && first + row * per_row + i <= last; i++)
      w += cell_width(first + row * per_row + i, style) + 1;
    if (w > width) width = w;
  }
  int height = rows * (style.cell_height + 1) + 1;
  BITMAP *bmp = create_bitmap_ex(8, width, height);
  clear_to_color(bmp, kGridColour);
  for (int i = 0; i < PAL_SIZE; i++) pal[i] = {0, 0, 0, 0};
  pal[kInk] = {63, 63, 63, 0};
  pal[kGridColour] = {63, 63, 0, 0};
  for (int row = 0; row < rows; row++) {
    int cx = 0, cy = row * (style.cell_height + 1);
    for (int i = 0; i < per_row; i++) {
      int c = first + row * per_row + i;
      if (c > last) break;
      int w = cell_width(c, style);
      rectfill(bmp, cx + 1, cy + 1, cx + w, cy + style.cell_height, 0);
      float lead = std::ceil(style.radius);
      Sdf shape = text_shape(std::string(1, static_cast<char>(c)), lead,
                             style.top, style.unit, style.radius, 0.0f);
      for (int y = 0; y < style.cell_height; y++)
        for (int x = 0; x < w; x++)
          if (ink_at(shape, style, x, y))
            putpixel(bmp, cx + 1 + x, cy + 1 + y, kInk);
      cx += w + 1;
    }
  }
  return bmp;
}

}  // namespace art
