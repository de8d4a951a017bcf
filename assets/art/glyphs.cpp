// The game's stroke lettering: glyph outlines and their distance fields.
#include "assets/art/glyphs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace art {

// Each entry: character, advance width, polylines "x,y x,y ...|x,y ...".
struct GlyphSource {
  char c;
  float width;
  // Empty for the space, which then draws nothing and only moves the pen on.
  const char *strokes;
};

// Coordinates follow the middle of the stroke, with y growing downwards, and the thickness is
// added later as a radius. That is why a single upright such as '!' can have width 0: the gap to
// its neighbour comes from the spacing alone. A few strokes leave the cap-to-baseline range on
// purpose of their shape, such as '_' at 7.5 and '|' from -0.5 to 8.
static const GlyphSource kGlyphs[] = {
    {' ', 2.5f, ""},
    {'!', 0, "0,0 0,4|0,5.6 0,6"},
    {'"', 2, "0,0 0,1.5|2,0 2,1.5"},
    {'#', 5, "1.5,0.5 1.5,5.5|3.5,0.5 3.5,5.5|0,2 5,2|0,4 5,4"},
    {'$', 4, "4,1 1,1 0,2 1,3 3,3 4,4 3,5 0,5|2,0 2,6"},
    {'%', 4,
     "0,0 1.2,0 1.2,1.2 0,1.2 0,0|2.8,4.8 4,4.8 4,6 2.8,6 2.8,4.8|4,0 0,6"},
    {'&', 4, "4,6 1,2.5 1,1 2,0 3,1 3,2 0,4 0,5 1,6 2.5,6 4,4"},
    {'\'', 0, "0,0 0,1.5"},
    {'(', 1.5f, "1.5,0 0,1.5 0,4.5 1.5,6"},
    {')', 1.5f, "0,0 1.5,1.5 1.5,4.5 0,6"},
    {'*', 4, "2,1 2,5|0.5,2 3.5,4|3.5,2 0.5,4"},
    {'+', 4, "2,1.5 2,5.5|0,3.5 4,3.5"},
    {',', 0.5f, "0.5,5.6 0.5,6 0,7"},
    {'-', 3, "0,3.5 3,3.5"},
    {'.', 0, "0,5.6 0,6"},
    {'/', 4, "0,6 4,0"},
    {'0', 4, "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|3,1.5 1,4.5"},
    {'1', 3, "0,1 1.5,0 1.5,6|0,6 3,6"},
    {'2', 4, "0,1 1,0 3,0 4,1 4,2.5 0,6 4,6"},
    {'3', 4, "0,1 1,0 3,0 4,1 4,2 3,3 1.5,3|3,3 4,4 4,5 3,6 1,6 0,5"},
    {'4', 4, "3,6 3,0 0,4 4,4"},
    {'5', 4, "4,0 0,0 0,3 3,3 4,4 4,5 3,6 0,6"},
    {'6', 4, "3.5,0 1,0 0,1 0,5 1,6 3,6 4,5 4,4 3,3 0,3"},
    {'7', 4, "0,0 4,0 4,1 1.5,6"},
    {'8', 4,
     "1,0 3,0 4,1 4,2 3,3 1,3 0,2 0,1 1,0|1,3 0,4 0,5 1,6 3,6 4,5 4,4 3,3"},
    {'9', 4, "4,3 1,3 0,2 0,1 1,0 3,0 4,1 4,5 3,6 0.5,6"},
    {':', 0, "0,2.1 0,2.5|0,5.6 0,6"},
    {';', 0.5f, "0.5,2.1 0.5,2.5|0.5,5.6 0.5,6 0,7"},
    {'<', 3, "3,1.5 0,3.5 3,5.5"},
    {'=', 4, "0,2.5 4,2.5|0,4.5 4,4.5"},
    {'>', 3, "0,1.5 3,3.5 0,5.5"},
    {'?', 4, "0,1 1,0 3,0 4,1 4,2 2,3.5 2,4|2,5.6 2,6"},
    {'@', 5, "3.5,4 3.5,2 1.5,2 1.5,4 5,4 5,1 4,0 1,0 0,1 0,5 1,6 5,6"},
    {'A', 4, "0,6 0,1 1,0 3,0 4,1 4,6|0,3.5 4,3.5"},
    {'B', 4, "0,6 0,0 3,0 4,1 4,2 3,3 0,3|3,3 4,4 4,5 3,6 0,6"},
    {'C', 4, "4,0 1,0 0,1 0,5 1,6 4,6"},
    {'D', 4, "0,0 3,0 4,1 4,5 3,6 0,6 0,0"},
    {'E', 4, "4,0 0,0 0,6 4,6|0,3 3,3"},
    {'F', 4, "4,0 0,0 0,6|0,3 3,3"},
    {'G', 4, "4,0 1,0 0,1 0,5 1,6 4,6 4,3.5 2,3.5"},
    {'H', 4, "0,0 0,6|4,0 4,6|0,3 4,3"},
    {'I', 2, "0,0 2,0|1,0 1,6|0,6 2,6"},
    {'J', 4, "4,0 4,5 3,6 1,6 0,5"},
    {'K', 4, "0,0 0,6|0,3.5 1,3.5 4,0|1,3.5 4,6"},
    {'L', 4, "0,0 0,6 4,6"},
    {'M', 5, "0,6 0,0 2.5,3 5,0 5,6"},
    {'N', 4, "0,6 0,0 4,6 4,0"},
    {'O', 4, "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0"},
    {'P', 4, "0,6 0,0 3,0 4,1 4,2 3,3 0,3"},
    {'Q', 4, "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|2.5,4.5 4,6.5"},
    {'R', 4, "0,6 0,0 3,0 4,1 4,2 3,3 0,3|2,3 4,6"},
    {'S', 4, "4,0 1,0 0,1 0,2 1,3 3,3 4,4 4,5 3,6 0,6"},
    {'T', 4, "0,0 4,0|2,0 2,6"},
    {'U', 4, "0,0 0,5 1,6 3,6 4,5 4,0"},
    {'V', 4, "0,0 2,6 4,0"},
    {'W', 5, "0,0 1,6 2.5,2 4,6 5,0"},
    {'X', 4, "0,0 4,6|4,0 0,6"},
    {'Y', 4, "0,0 2,3 4,0|2,3 2,6"},
    {'Z', 4, "0,0 4,0 0,6 4,6"},
    {'[', 1.5f, "1.5,0 0,0 0,6 1.5,6"},
    {'\\', 4, "0,0 4,6"},
    {']', 1.5f, "0,0 1.5,0 1.5,6 0,6"},
    {'^', 4, "0,2 2,0 4,2"},
    {'_', 4, "0,7.5 4,7.5"},
    {'`', 1.5f, "0,0 1.5,1.5"},
    {'a', 4, "0.5,2 3,2 4,3 4,6 1,6 0,5 1,4 4,4"},
    {'b', 4, "0,0 0,6 3,6 4,5 4,3 3,2 0,2"},
    {'c', 4, "4,2 1,2 0,3 0,5 1,6 4,6"},
    {'d', 4, "4,0 4,6 1,6 0,5 0,3 1,2 4,2"},
    {'e', 4, "0,4 4,4 4,3 3,2 1,2 0,3 0,5 1,6 4,6"},
    {'f', 3, "3,0 2,0 1,1 1,6|0,2 3,2"},
    {'g', 4, "4,6 1,6 0,5 0,3 1,2 4,2 4,7 3,8 0,8"},
    {'h', 4, "0,0 0,6|0,2 3,2 4,3 4,6"},
    {'i', 0, "0,2 0,6|0,0.2 0,0.6"},
    {'j', 2, "2,2 2,7 1,8 0,8|2,0.2 2,0.6"},
    {'k', 4, "0,0 0,6|0,4.5 4,2|1.6,3.8 4,6"},
    {'l', 1, "0,0 0,5 1,6"},
    {'m', 6, "0,6 0,2 5,2 6,3 6,6|3,2 3,6"},
    {'n', 4, "0,6 0,2 3,2 4,3 4,6"},
    {'o', 4, "1,2 3,2 4,3 4,5 3,6 1,6 0,5 0,3 1,2"},
    {'p', 4, "0,8 0,2 3,2 4,3 4,5 3,6 0,6"},
    {'q', 4, "4,8 4,2 1,2 0,3 0,5 1,6 4,6"},
    {'r', 3, "0,6 0,2|0,3 1,2 3,2"},
    {'s', 4, "4,2 1,2 0,3 1,4 3,4 4,5 3,6 0,6"},
    {'t', 3, "1,0 1,5 2,6 3,6|0,2 3,2"},
    {'u', 4, "0,2 0,5 1,6 4,6 4,2"},
    {'v', 4, "0,2 2,6 4,2"},
    {'w', 6, "0,2 1.5,6 3,3 4.5,6 6,2"},
    {'x', 4, "0,2 4,6|4,2 0,6"},
    {'y', 4, "0,2 0,5 1,6 4,6|4,2 4,7 3,8 0,8"},
    {'z', 4, "0,2 4,2 0,6 4,6"},
    {'{', 3, "3,0 2,0 1.5,0.5 1.5,2.5 0.5,3 1.5,3.5 1.5,5.5 2,6 3,6"},
    {'|', 0, "0,-0.5 0,8"},
    {'}', 3, "0,0 1,0 1.5,0.5 1.5,2.5 2.5,3 1.5,3.5 1.5,5.5 1,6 0,6"},
    {'~', 4, "0,3.5 1,2.5 3,4 4,3"},
};

// Walks the text once, collecting points into line and moving line into the glyph at each '|' and
// at the end. Text that is not a number pair stops the walk, keeping the points read so far.
static Glyph parse(const GlyphSource &src) {
  Glyph g;
  g.width = src.width;
  std::vector<float> line;
  const char *p = src.strokes;
  while (*p) {
    if (*p == '|') {
      if (!line.empty()) g.strokes.push_back(line);
      line.clear();
      p++;
      continue;
    }
    if (*p == ' ') {
      p++;
      continue;
    }
    float x, y;
    int used = 0;
    // %n stores how many characters were read but does not count towards the result, so a full
    // pair gives 2. For "1,0 3,0" used is 3, which leaves p on the space.
    if (std::sscanf(p, "%f,%f%n", &x, &y, &used) != 2) break;
    line.push_back(x);
    line.push_back(y);
    p += used;
  }
  // The last polyline has no '|' after it, so it is stored here.
  if (!line.empty()) g.strokes.push_back(line);
  return g;
}

// The table is built on the first call and not changed afterwards, so the returned reference stays
// valid between calls. The fallback relies on '?' having an entry in kGlyphs.
const Glyph &glyph(int c) {
  static std::map<int, Glyph> table = [] {
    std::map<int, Glyph> t;
    for (const GlyphSource &src : kGlyphs) t[src.c] = parse(src);
    return t;
  }();
  auto it = table.find(c);
  if (it == table.end()) it = table.find('?');
  return it->second;
}

float text_units(const std::string &text, float spacing) {
  float w = 0;
  for (size_t i = 0; i < text.size(); i++) {
    w += glyph(static_cast<unsigned char>(text[i])).width;
    // Spacing goes only between characters: "II" with spacing 1 measures 2 + 1 + 2 = 5 units, and
    // an empty text measures 0.
    if (i + 1 < text.size()) w += spacing;
  }
  return w;
}

namespace {
// One straight piece of a stroke, already in pixels with the slant applied.
struct Seg {
  float x0, y0, x1, y1;
};
}  // namespace

// Works in two stages: the polylines of the whole text are flattened into pixel segments here,
// then the returned function measures a point against them. Its value is negative inside a stroke,
// zero on the edge and positive outside.
Sdf text_shape(const std::string &text, float x, float y, float unit,
               float radius, float spacing, float slant) {
  std::vector<Seg> segs;
  // The pen stays in grid units; point multiplies by unit once everything is added up.
  float pen = 0;
  for (unsigned char ch : text) {
    const Glyph &g = glyph(ch);
    for (const auto &line : g.strokes) {
      auto point = [&](size_t i, float *px, float *py) {
        // The slant pivots on the baseline at y 6. With slant 0.18 and unit 5 a point on the cap
        // line moves right by 0.18 * 6 * 5 = 5.4 pixels, a baseline point stays put, and a
        // descender moves left.
        float gx = line[2 * i], gy = line[2 * i + 1];
        *px = x + (pen + gx + slant * (6.0f - gy)) * unit;
        *py = y + gy * unit;
      };
      size_t n = line.size() / 2;
      // A polyline of n points gives n - 1 segments. A lone point gives one segment of zero
      // length, which the radius turns into a round dot.
      for (size_t i = 0; i + 1 < n || (n == 1 && i == 0); i++) {
        Seg s;
        point(i, &s.x0, &s.y0);
        point(n == 1 ? 0 : i + 1, &s.x1, &s.y1);
        segs.push_back(s);
      }
    }
    pen += g.width + spacing;
  }
  // The bounds start inside out so that the first segment sets them. With no segments, as for a
  // text of spaces, they stay that way and each ordinary pixel comes out very far away, so nothing
  // is drawn.
  float bx0 = 1e9f, by0 = 1e9f, bx1 = -1e9f, by1 = -1e9f;
  for (const Seg &s : segs) {
    bx0 = std::min({bx0, s.x0, s.x1});
    bx1 = std::max({bx1, s.x0, s.x1});
    by0 = std::min({by0, s.y0, s.y1});
    by1 = std::max({by1, s.y0, s.y1});
  }
  // The segments are captured by copy because the returned function outlives this call.
  return [segs, radius, bx0, by0, bx1, by1](float px, float py) {
    // Far from every stroke the distance to the bounds is close enough.
    float ox = std::max({bx0 - px, px - bx1, 0.0f});
    float oy = std::max({by0 - py, py - by1, 0.0f});
    float outside = std::hypot(ox, oy);
    // The box is never farther away than the strokes in it, so this shortcut can only understate
    // the distance, and what it returns is above 8. Results up to 8 are therefore exact, which a
    // halo needs: its reach has to stay within 8 pixels or this margin must grow.
    if (outside > radius + 8.0f) return outside - radius;
    float best = 1e30f;
    for (const Seg &s : segs) {
      float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
      float len2 = dx * dx + dy * dy;
      // t is the nearest spot along the segment, held to 0..1 so that the ends come out round. For
      // a segment from (0, 0) to (10, 0) and the point (13, 4), t is 1.3 and becomes 1, the offset
      // is (3, 4) and the distance 5. The len2 test avoids dividing by zero for a dot.
      float t = len2 > 0 ? clampf(((px - s.x0) * dx + (py - s.y0) * dy) / len2,
                                  0.0f, 1.0f)
                         : 0.0f;
      float ex = px - (s.x0 + t * dx), ey = py - (s.y0 + t * dy);
      // Keeping the smallest distance merges crossing strokes into one shape; comparing squares
      // leaves a single root for the end.
      best = std::min(best, ex * ex + ey * ey);
    }
    return std::sqrt(best) - radius;
  };
}

}  // namespace art
