// Floating-point RGBA canvas with anti-aliased signed-distance shapes.
#include "assets/art/canvas.h"

#include <algorithm>
#include <cmath>

namespace art {

// Shapes are functions from a point to a signed distance, and paints are functions from a point to
// a colour; the builders near the end return closures that nest freely. Canvas::fill, fill_lit and
// glow evaluate them at the centre of each pixel, after the current view has mapped that pixel
// back to the shape's own coordinates, and composite into four premultiplied float planes. Colours
// may pass 1 in those planes and are clamped only when to_bitmap turns them into bytes. The noise
// and Rng depend on nothing but their arguments and seed, so the same calls repeat the same
// picture.
Rgb rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb scale(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }

Rgb add(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

float clampf(float v, float lo, float hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// The two edges must differ, since their gap is the divisor; e0 above e1 gives a falling curve.
float smoothstep(float e0, float e1, float x) {
  float t = clampf((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

Canvas::Canvas(int width, int height)
    : w(width),
      h(height),
      r(width * height, 0.0f),
      g(width * height, 0.0f),
      b(width * height, 0.0f),
      a(width * height, 0.0f) {}

void Canvas::clear() {
  std::fill(r.begin(), r.end(), 0.0f);
  std::fill(g.begin(), g.end(), 0.0f);
  std::fill(b.begin(), b.end(), 0.0f);
  std::fill(a.begin(), a.end(), 0.0f);
}

// Affects only later fill, fill_lit and glow calls; draw and to_bitmap ignore the view, and clear
// leaves it set.
void Canvas::set_view(float zoom, float x0, float y0, float turn) {
  view = {zoom, std::cos(turn), std::sin(turn), x0, y0};
}

static bool is_identity(const Canvas::View &v) {
  return v.zoom == 1.0f && v.cos == 1.0f && v.sin == 0.0f && v.x0 == 0.0f &&
         v.y0 == 0.0f;
}

// A canvas pixel point in the shapes' own coordinates.
static void unview(const Canvas::View &v, float px, float py, float &x,
                   float &y) {
  // Undoes set_view in reverse: offset, then turn, then zoom, which must not be zero. With zoom 2,
  // x0 10 and no turn, pixel x 14 reads the shape at 2.
  float qx = px - v.x0, qy = py - v.y0;
  x = (v.cos * qx + v.sin * qy) / v.zoom;
  y = (v.cos * qy - v.sin * qx) / v.zoom;
}

// A function of the shapes' own coordinates (a paint, a glow's strength)
// read at canvas pixels.  The identity view hands it on untouched, so the
// sprites' bytes do not depend on the view.
template <typename F>
static F in_pixels(const Canvas::View &v, const F &f) {
  if (is_identity(v)) return f;
  return [v, f](float px, float py) {
    float x, y;
    unview(v, px, py, x, y);
    return f(x, y);
  };
}

// A shape's distance field in canvas pixels.
static Sdf field_in_pixels(const Canvas::View &v, const Sdf &shape) {
  if (is_identity(v)) return shape;
  float zoom = v.zoom;
  Sdf at = in_pixels(v, shape);
  // The shape answers in its own units, but the edge ramp in fill is one canvas pixel wide. At
  // zoom 2 a distance of 0.25 becomes 0.5 pixels; without this, edges would blur or harden with
  // the zoom.
  return [at, zoom](float px, float py) { return at(px, py) * zoom; };
}

// Source-over of one premultiplied pixel.
static void blend(Canvas &c, int i, Rgb col, float cover) {
  if (cover <= 0.0f) return;
  float k = 1.0f - cover;
  c.r[i] = col.r * cover + c.r[i] * k;
  c.g[i] = col.g * cover + c.g[i] * k;
  c.b[i] = col.b * cover + c.b[i] * k;
  c.a[i] = cover + c.a[i] * k;
}

void Canvas::fill(const Sdf &shape_, const Paint &paint_, float opacity) {
  Sdf shape = field_in_pixels(view, shape_);
  Paint paint = in_pixels(view, paint_);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      float px = x + 0.5f, py = y + 0.5f;
      // Coverage falls from full to none across one pixel centred on the outline: distance -0.5
      // gives 1, 0 gives 0.5, and 0.5 gives 0.
      float cover = clampf(0.5f - shape(px, py), 0.0f, 1.0f) * opacity;
      if (cover > 0.0f) blend(*this, y * w + x, paint(px, py), cover);
    }
}

void Canvas::fill(const Sdf &shape, Rgb colour, float opacity) {
  fill(shape, solid(colour), opacity);
}

// Height of a raised shape: a quarter-circle profile over the bevel.
static float bevel_height(float d, float bevel) {
  // Bevel is a divisor and must be above zero. Height is 0 at the edge and levels off at bevel
  // once that deep; halfway in, u is 0.5 and the height about 0.87 of bevel.
  float t = clampf(-d / bevel, 0.0f, 1.0f);
  float u = 1.0f - t;
  return std::sqrt(std::max(0.0f, 1.0f - u * u)) * bevel;
}

void Canvas::fill_lit(const Sdf &shape_, const Paint &paint_, float bevel,
                      float shine, float opacity) {
  Sdf shape = field_in_pixels(view, shape_);
  Paint paint = in_pixels(view, paint_);
  // The field is now in canvas pixels, so the bevel must be too, or a zoomed shape would get a rim
  // of the wrong width.
  bevel *= view.zoom;
  // Light from the upper left and in front.
  float lx = -0.55f, ly = -0.65f, lz = 0.52f;
  float ln = std::sqrt(lx * lx + ly * ly + lz * lz);
  lx /= ln, ly /= ln, lz /= ln;
  // Half-way vector between the light and a viewer looking straight down at the canvas, used for
  // the highlight.
  float hx = lx, hy = ly, hz = lz + 1.0f;
  float hn = std::sqrt(hx * hx + hy * hy + hz * hz);
  hx /= hn, hy /= hn, hz /= hn;
  const float power = 20.0f;
  // The highlight a level surface would get. It is taken off each pixel's glint below, so flat
  // tops keep their plain colour and only slopes tilted to the light shine.
  float flat_glint = std::pow(hz, power);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      float px = x + 0.5f, py = y + 0.5f;
      float d = shape(px, py);
      float cover = clampf(0.5f - d, 0.0f, 1.0f) * opacity;
      if (cover <= 0.0f) continue;
      const float e = 0.5f;
      // Slope from height samples half a pixel to either side. With the two for y, each covered
      // pixel costs four more evaluations of the whole shape, so deeply nested shapes are slow
      // here.
      float dx = (bevel_height(shape(px + e, py), bevel) -
                  bevel_height(shape(px - e, py), bevel)) /
                 (2 * e);
      float dy = (bevel_height(shape(px, py + e), bevel) -
                  bevel_height(shape(px, py - e), bevel)) /
                 (2 * e);
      float nx = -dx, ny = -dy, nz = 1.0f;
      float nn = std::sqrt(nx * nx + ny * ny + nz * nz);
      nx /= nn, ny /= nn, nz /= nn;
      // Dividing by lz makes a level surface come out at exactly 1, so it shows its paint
      // unchanged. Slopes facing the light go above 1, and those turned away drop to 0.25 in the
      // next step.
      float diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lz) / lz;
      float light = 0.25f + 0.75f * diffuse;
      float glint_raw =
          std::pow(std::max(0.0f, nx * hx + ny * hy + nz * hz), power);
      float glint =
          shine * std::max(0.0f, glint_raw - flat_glint) / (1.0f - flat_glint);
      Rgb base = paint(px, py);
      Rgb col = add(scale(base, light), {glint, glint, glint});
      blend(*this, y * w + x, col, cover);
    }
}

void Canvas::fill_lit(const Sdf &shape, Rgb colour, float bevel, float shine,
                      float opacity) {
  fill_lit(shape, solid(colour), bevel, shine, opacity);
}

void Canvas::glow(const std::function<float(float, float)> &strength_,
                  Rgb colour) {
  std::function<float(float, float)> strength = in_pixels(view, strength_);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Unlike a distance, the strength is not multiplied by the zoom: the glow spreads wider but
      // keeps its brightness.
      float s = strength(x + 0.5f, y + 0.5f);
      if (s <= 0.0f) continue;
      int i = y * w + x;
      r[i] += colour.r * s;
      g[i] += colour.g * s;
      b[i] += colour.b * s;
      // Only alpha is capped; overlapping glows may push colour past 1, and later layers still
      // blend with the full value.
      a[i] = std::min(1.0f, a[i] + s);
    }
}

void Canvas::draw(const Canvas &src, int dx, int dy) {
  for (int y = 0; y < src.h; y++)
    for (int x = 0; x < src.w; x++) {
      int tx = x + dx, ty = y + dy;
      if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
      int s = y * src.w + x, t = ty * w + tx;
      float k = 1.0f - src.a[s];
      // The source is already premultiplied, so its colour is added as it stands; multiplying by
      // its alpha again would darken soft edges.
      r[t] = src.r[s] + r[t] * k;
      g[t] = src.g[s] + g[t] * k;
      b[t] = src.b[s] + b[t] * k;
      a[t] = src.a[s] + a[t] * k;
    }
}

static int to_byte(float v) {
  return static_cast<int>(std::lround(clampf(v, 0.0f, 1.0f) * 255.0f));
}

// The caller owns the bitmap and frees it with destroy_bitmap.
BITMAP *to_bitmap(const Canvas &c, bool masked, float threshold) {
  BITMAP *bmp = create_bitmap_ex(24, c.w, c.h);
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      int i = y * c.w + x;
      if (masked && c.a[i] < threshold) {
        putpixel(bmp, x, y, makecol24(255, 0, 255));
        continue;
      }
      // Premultiplied colour is already the picture over black, so alpha plays no further part.
      int r = to_byte(c.r[i]), g = to_byte(c.g[i]), b = to_byte(c.b[i]);
      // 15-bit keeps the top 5 bits of green, 16-bit the top 6: any green
      // below 8 with red and blue at their top would read as the mask.
      if (r >= 248 && b >= 248 && g < 8) g = 8;
      putpixel(bmp, x, y, makecol24(r, g, b));
    }
  return bmp;
}

Sdf circle(float cx, float cy, float r) {
  return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

Sdf ellipse(float cx, float cy, float rx, float ry) {
  // Scaled circle distance, corrected by the local stretch: exact enough
  // for anti-aliasing and bevels at sprite sizes.
  return [=](float x, float y) {
    float u = (x - cx) / rx, v = (y - cy) / ry;
    float k = std::hypot(u, v);
    // The centre has no direction to measure the stretch along, and k would be a zero divisor
    // below, so the depth there is the shorter radius.
    if (k < 1e-6f) return -std::min(rx, ry);
    float gu = u / (k * rx), gv = v / (k * ry);
    float gl = std::hypot(gu, gv);
    // k is 1 on the outline, and gl is how fast k changes per unit. With radii 10 and 5, a point
    // 12 right of centre has k 1.2 and gl 0.1, giving a distance of 2.
    return (k - 1.0f) / gl;
  };
}

Sdf box(float x0, float y0, float x1, float y1, float radius) {
  float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  // The core box is shrunk by the radius and the result grown back by it, which rounds the corners
  // without moving the sides.
  float hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
  return [=](float x, float y) {
    float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - radius;
  };
}

Sdf segment(float x0, float y0, float x1, float y1, float r) {
  return [=](float x, float y) {
    float dx = x1 - x0, dy = y1 - y0;
    float len2 = dx * dx + dy * dy;
    // Holding t within 0..1 measures beyond the ends from the end points, giving round caps; a
    // segment of no length becomes a circle.
    float t =
        len2 > 0 ? clampf(((x - x0) * dx + (y - y0) * dy) / len2, 0, 1) : 0;
    return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - r;
  };
}

Sdf polygon(std::vector<float> v) {
  return [v](float x, float y) {
    size_t n = v.size() / 2;
    float d = 1e30f;
    float s = 1.0f;
    // Points are x, y pairs, and j starts at the last one so the outline closes itself. Squared
    // distances are compared, leaving one square root for the end.
    for (size_t i = 0, j = n - 1; i < n; j = i, i++) {
      float xi = v[2 * i], yi = v[2 * i + 1], xj = v[2 * j], yj = v[2 * j + 1];
      float ex = xj - xi, ey = yj - yi, wx = x - xi, wy = y - yi;
      float len2 = ex * ex + ey * ey;
      float t = len2 > 0 ? clampf((wx * ex + wy * ey) / len2, 0, 1) : 0;
      float bx = wx - ex * t, by = wy - ey * t;
      d = std::min(d, bx * bx + by * by);
      bool c1 = y >= yi, c2 = y<yj, c3 = ex * wy> ey * wx;
      // Each edge crossed by a ray from the point flips the sign, so an odd count means inside.
      // Either winding order works, and areas overlapped twice count as outside.
      if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
  };
}

Sdf unite(Sdf a, Sdf b) {
  // Inside an overlap this is the deeper of the two distances, not the true depth of the joined
  // shape, so fill_lit can show a crease where they meet.
  return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

Sdf intersect(Sdf a, Sdf b) {
  return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

Sdf subtract(Sdf a, Sdf b) {
  return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

Sdf grow(Sdf a, float by) {
  // A positive amount widens the shape and a negative one shrinks it: a point 0.5 outside, grown
  // by 0.9, reads -0.4 and is inside.
  return [=](float x, float y) { return a(x, y) - by; };
}

Sdf translate(Sdf a, float dx, float dy) {
  return [=](float x, float y) { return a(x - dx, y - dy); };
}

Sdf rotate(Sdf a, float cx, float cy, float radians) {
  float c = std::cos(radians), s = std::sin(radians);
  return [=](float x, float y) {
    float u = x - cx, v = y - cy;
    // The point is turned back rather than the shape forward. With y running down, a positive
    // angle turns the shape clockwise on screen.
    return a(cx + u * c + v * s, cy - u * s + v * c);
  };
}

Sdf mirror_y(Sdf a, float axis_y) {
  // Keeps the original and adds its reflection: with the axis at 15, a point at y 23 also tests y
  // 7.
  return
      [=](float x, float y) { return std::min(a(x, y), a(x, 2 * axis_y - y)); };
}

Paint solid(Rgb c) {
  return [=](float, float) { return c; };
}

Paint vgradient(float y0, Rgb c0, float y1, Rgb c1) {
  return [=](float, float y) {
    // y0 and y1 must differ; beyond them the end colours hold.
    return mix(c0, c1, clampf((y - y0) / (y1 - y0), 0, 1));
  };
}

Paint hgradient(float x0, Rgb c0, float x1, Rgb c1) {
  return [=](float x, float) {
    return mix(c0, c1, clampf((x - x0) / (x1 - x0), 0, 1));
  };
}

Paint radial(float cx, float cy, float r, Rgb inner, Rgb outer) {
  return [=](float x, float y) {
    return mix(inner, outer, clampf(std::hypot(x - cx, y - cy) / r, 0, 1));
  };
}

uint32_t hash3(int x, int y, int seed) {
  // Unsigned arithmetic wraps, so negative coordinates and large products stay well defined.
  uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^
               static_cast<uint32_t>(y) * 0xd8163841u ^
               static_cast<uint32_t>(seed) * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}

float hash01(int x, int y, int seed) {
  // A float holds 24 bits exactly, so the result reaches 0 but never 1.
  return (hash3(x, y, seed) & 0xffffff) / 16777216.0f;
}

float value_noise(float x, float y, int seed) {
  // floor, not a plain cast, keeps the fraction in 0..1 below zero: -0.25 gives cell -1 and
  // fraction 0.75.
  int ix = static_cast<int>(std::floor(x)),
      iy = static_cast<int>(std::floor(y));
  float fx = x - ix, fy = y - iy;
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  float a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
  float c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
  return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy;
}

float fbm(float x, float y, int seed, int octaves) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int i = 0; i < octaves; i++) {
    sum += amp * value_noise(x, y, seed + i * 101);
    // Each octave takes its own seed, so the layers do not repeat one another's lattice values.
    norm += amp;
    x *= 2.03f, y *= 2.03f, amp *= 0.5f;
  }
  // Brings the sum back to the range of one layer; three octaves weigh 0.875 in all. At least one
  // octave is needed, or this is 0 / 0.
  return sum / norm;
}

uint32_t Rng::next() {
  // A zero state would stay zero for ever, which is why the constructor swaps a zero seed for 1.
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

float Rng::uniform(float lo, float hi) {
  // Each call uses up one step, so adding or reordering calls changes the values that follow.
  return lo + (hi - lo) * ((next() & 0xffffff) / 16777216.0f);
}

}  // namespace art
