// Floating-point RGBA canvas with anti-aliased signed-distance shapes, the
// drawing surface of the art generators.
#pragma once

#include <allegro.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace art {

struct Rgb {
  float r, g, b;
};

Rgb rgb(int r, int g, int b);
Rgb mix(Rgb a, Rgb b, float t);
Rgb scale(Rgb c, float k);
Rgb add(Rgb a, Rgb b);

float clampf(float v, float lo, float hi);
float smoothstep(float e0, float e1, float x);

// A distance field: negative inside the shape, in pixels.
using Sdf = std::function<float(float x, float y)>;
// The colour of a shape at a point.
using Paint = std::function<Rgb(float x, float y)>;

// Premultiplied RGBA pixels, (0,0) top-left, pixel centres at +0.5.
struct Canvas {
  int w = 0, h = 0;
  std::vector<float> r, g, b, a;

  Canvas(int width, int height);
  // Composites a shape over the canvas, edges anti-aliased from the field.
  void fill(const Sdf &shape, const Paint &paint, float opacity = 1.0f);
  void fill(const Sdf &shape, Rgb colour, float opacity = 1.0f);
  // A shape lit as a raised surface: its height rises over bevel pixels from
  // the edge, light comes from the upper left, with a specular highlight.
  void fill_lit(const Sdf &shape, const Paint &paint, float bevel,
                float shine = 0.6f, float opacity = 1.0f);
  void fill_lit(const Sdf &shape, Rgb colour, float bevel, float shine = 0.6f,
                float opacity = 1.0f);
  // Adds light (additive glow) with the given per-pixel strength.
  void glow(const std::function<float(float x, float y)> &strength, Rgb colour);
  // Composites a whole canvas at an offset.
  void draw(const Canvas &src, int dx, int dy);
  void clear();
  float alpha_at(int x, int y) const { return a[y * w + x]; }

  // Where later shapes land: a point (x, y) of their own coordinates is
  // drawn at (x0, y0) + zoom * (x, y) turned by `turn` radians, so a design
  // made for a sprite can be drawn again, sharp, at another size.  Bevels
  // and glows scale with it; the light stays at the canvas's upper left.
  void set_view(float zoom, float x0, float y0, float turn = 0.0f);
  struct View {
    float zoom = 1.0f, cos = 1.0f, sin = 0.0f, x0 = 0.0f, y0 = 0.0f;
  };
  View view;
};

// A 24-bit bitmap of the canvas composited over black; pixels covered less
// than the threshold become the mask colour (magenta) when masked is true.
// Pictures shown over black can keep faint glows with a low threshold.
// Colours that 15- or 16-bit modes would turn into magenta are nudged off it.
BITMAP *to_bitmap(const Canvas &c, bool masked, float threshold = 0.5f);

// Shapes.
Sdf circle(float cx, float cy, float r);
Sdf ellipse(float cx, float cy, float rx, float ry);
Sdf box(float x0, float y0, float x1, float y1, float radius = 0.0f);
Sdf segment(float x0, float y0, float x1, float y1, float r);
Sdf polygon(std::vector<float> xy);
Sdf unite(Sdf a, Sdf b);
Sdf intersect(Sdf a, Sdf b);
Sdf subtract(Sdf a, Sdf b);
Sdf grow(Sdf a, float by);
Sdf translate(Sdf a, float dx, float dy);
Sdf rotate(Sdf a, float cx, float cy, float radians);
Sdf mirror_y(Sdf a, float axis_y);

// Paints.
Paint solid(Rgb c);
Paint vgradient(float y0, Rgb c0, float y1, Rgb c1);
Paint hgradient(float x0, Rgb c0, float x1, Rgb c1);
Paint radial(float cx, float cy, float r, Rgb inner, Rgb outer);

// Deterministic noise: a fixed integer hash, value noise and fractal sums.
uint32_t hash3(int x, int y, int seed);
float hash01(int x, int y, int seed);
float value_noise(float x, float y, int seed);
float fbm(float x, float y, int seed, int octaves);

// A small seeded generator for placing things (xorshift).
struct Rng {
  uint32_t s;
  explicit Rng(uint32_t seed) : s(seed ? seed : 1u) {}
  uint32_t next();
  float uniform(float lo, float hi);
};

}  // namespace art
