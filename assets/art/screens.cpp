// The title picture, the menu backdrop, the pause picture and the status
// panel.
#include <cmath>
#include <string>

#include "assets/art/art.h"
#include "assets/art/glyphs.h"

namespace art {

static std::function<float(float, float)> halo(Sdf shape, float reach,
                                               float peak) {
  return [=](float x, float y) {
    float d = shape(x, y);
    if (d >= reach) return 0.0f;
    if (d <= 0) return peak;
    float t = 1.0f - d / reach;
    return peak * t * t;
  };
}

// Eighties chrome: sky at the top, a dark horizon across the middle, a hot
// orange sunset below.
static Paint chrome(float top, float height) {
  return [=](float, float y) {
    float t = (y - top) / height;
    if (t < 0.48f) return mix(pal::kSky, pal::kWhite, clampf(t / 0.48f, 0, 1));
    if (t < 0.56f) return mix(pal::kNavy, pal::kBlue, (t - 0.48f) / 0.08f);
    return mix(pal::kOrange, pal::kYellow, clampf((t - 0.56f) / 0.44f, 0, 1));
  };
}

// Chrome letters with a dark outline and an orange halo.
static void chrome_text(Canvas &c, const std::string &text, float x, float y,
                        float unit, float radius, float spacing, float slant,
                        float outline) {
  Sdf shape = text_shape(text, x, y, unit, radius, spacing, slant);
  c.glow(halo(shape, outline + 5.0f, 0.5f), scale(pal::kOrange, 0.55f));
  c.fill(grow(shape, outline), rgb(6, 10, 30));
  c.fill_lit(shape, chrome(y - radius, 6 * unit + 2 * radius), radius * 0.9f,
             0.9f);
}

// Centred stroke text, plain colour.
static void label(Canvas &c, const std::string &text, float cx, float y,
                  float unit, float radius, Rgb colour, float spacing = 1.0f) {
  float w = text_units(text, spacing) * unit;
  c.fill(text_shape(text, cx - w / 2, y, unit, radius, spacing), colour);
}

// A scatter of stars, fixed by the seed.
static void stars(Canvas &c, int count, uint32_t seed, float y_max) {
  Rng rng(seed);
  for (int i = 0; i < count; i++) {
    float x = rng.uniform(1, c.w - 1), y = rng.uniform(1, y_max);
    float b = rng.uniform(0.35f, 1.0f);
    float r = rng.uniform(0.45f, 0.95f);
    Rgb col = mix(pal::kSky, pal::kWhite, rng.uniform(0, 1));
    c.fill(circle(x, y, r), scale(col, b));
    if (b > 0.93f) {  // the brightest get a small cross flare
      c.fill(segment(x - 3, y, x + 3, y, 0.35f), scale(col, 0.7f));
      c.fill(segment(x, y - 3, x, y + 3, 0.35f), scale(col, 0.7f));
    }
  }
}

Canvas draw_title() {
  Canvas c(192, 120);
  stars(c, 45, 77, 100);
  // The limb of a planet with a teal atmosphere and a sunrise glint.
  const float pcx = 96, pcy = 345, pr = 250;
  c.glow(halo(circle(pcx, pcy, pr), 10, 0.8f), pal::kTealDark);
  c.fill(circle(pcx, pcy, pr), [=](float x, float y) {
    float shade = clampf((y - (pcy - pr)) / 24.0f, 0, 1);
    float band = 0.5f + 0.5f * std::sin(x * 0.09f + y * 0.6f);
    return mix(mix(pal::kBlue, pal::kNavy, shade), pal::kSpace,
               0.2f * band + 0.4f * shade);
  });
  c.fill(subtract(circle(pcx, pcy, pr), circle(pcx, pcy, pr - 1.6f)),
         pal::kCyan);
  c.glow(
      [](float x, float y) {
        float d = std::hypot((x - 96) / 46.0f, (y - 95.5f) / 3.2f);
        return d < 1 ? 0.9f * (1 - d) : 0.0f;
      },
      pal::kAmber);

  // The wave of the tide under the logo.
  Sdf wave = [](float x, float y) {
    if (x < 8 || x > 184) return 4.0f;
    float mid = 80 + 4.0f * std::sin((x - 8) * 0.055f);
    float half = 3.2f * std::sin(3.14159f * (x - 8) / 176.0f);
    return std::fabs(y - mid) - half;
  };
  c.glow(halo(wave, 4, 0.5f), pal::kTealDark);
  c.fill(wave, hgradient(10, pal::kTealDark, 180, pal::kCyan));

  // A ship riding the wave, its wake behind it.
  c.fill(polygon({112, 71.5f, 146, 70.2f, 146, 72.8f}),
         hgradient(112, pal::kSpace, 146, pal::kTeal));
  Canvas ship = resample(draw_ship(), 25, 25);
  c.draw(ship, 144, 59);

  const std::string logo = "ION TIDE";
  const float unit = 5.0f, spacing = 1.2f, slant = 0.18f;
  float w = (text_units(logo, spacing) + slant * 6) * unit;
  chrome_text(c, logo, (192 - w) / 2 + 3.0f, 24, unit, 3.0f, spacing, slant,
              2.2f);
  return c;
}

Canvas draw_backdrop() {
  Canvas c(320, 200);
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      float n = fbm(x * 0.011f, y * 0.015f, 3, 5);
      float m = fbm(x * 0.02f + 9, y * 0.02f, 11, 4);
      Rgb col = mix(pal::kSpace, pal::kNavy, smoothstep(0.35f, 0.75f, n));
      col = mix(col, pal::kTealDark, 0.6f * smoothstep(0.55f, 0.8f, n));
      col =
          mix(col, rgb(120, 45, 20),
              0.45f * smoothstep(0.62f, 0.85f, m) * smoothstep(0.4f, 0.7f, n));
      int i = y * c.w + x;
      c.r[i] = col.r, c.g[i] = col.g, c.b[i] = col.b, c.a[i] = 1;
    }
  stars(c, 160, 4242, 199);
  // A ringed gas giant low on the right.
  Sdf planet = circle(262, 168, 46);
  c.glow(halo(planet, 6, 0.6f), pal::kTealDark);
  c.fill(planet, [](float x, float y) {
    float lit = clampf(1.2f - std::hypot(x - 238, y - 140) / 60.0f, 0, 1);
    float band = 0.5f + 0.5f * std::sin(y * 0.35f + 0.4f * std::sin(x * 0.08f));
    Rgb base = mix(pal::kNavy, pal::kBlue, band * 0.6f);
    return mix(pal::kSpace, mix(base, pal::kSky, 0.3f * lit),
               0.25f + 0.75f * lit);
  });
  Sdf ring = subtract(ellipse(262, 168, 80, 13), ellipse(262, 168, 64, 9));
  Sdf ring_front = intersect(ring, [](float, float y) { return 168.0f - y; });
  c.fill(ring_front, hgradient(182, pal::kAmber, 342, pal::kDeepRed), 0.85f);
  return c;
}

Canvas draw_pause() {
  Canvas c(400, 150);
  c.fill_lit(box(0.5f, 0.5f, 399.5f, 149.5f, 18),
             vgradient(0, pal::kSteelLight, 150, pal::kSteelDark), 4.0f, 0.6f);
  Sdf inner = box(9, 9, 391, 141, 11);
  c.fill(grow(inner, 1.5f), rgb(4, 8, 24));
  c.fill(inner, vgradient(9, rgb(14, 30, 70), 141, pal::kSpace));
  stars(c, 30, 9001, 140);
  // Bolts in the corners of the frame.
  for (float x : {5.0f, 395.0f})
    for (float y : {5.0f, 145.0f})
      c.fill_lit(circle(x, y, 2.4f), pal::kSteel, 2.4f, 0.9f);
  chrome_text(c, "PAUSE",
              200 - (text_units("PAUSE", 1.5f) + 6 * 0.15f) * 6.5f / 2, 24,
              6.5f, 3.6f, 1.5f, 0.15f, 2.4f);
  c.fill(segment(70, 90, 330, 90, 0.8f), [](float x, float) {
    return scale(pal::kOrange,
                 clampf(1.0f - std::fabs(x - 200) / 130.0f, 0, 1) * 1.2f);
  });
  label(c, "PRESS ANY KEY TO RESUME", 200, 104, 1.7f, 0.95f, pal::kCyan);
  return c;
}

Canvas draw_panel() {
  Canvas c(640, 50);
  Sdf bar = box(0, 0, 640, 28);
  Sdf left = polygon({0, 0, 200, 0, 200, 28, 182, 48, 0, 48});
  Sdf right = polygon({540, 0, 640, 0, 640, 48, 558, 48, 540, 30});
  Sdf centre = polygon({248, 0, 392, 0, 392, 28, 370, 50, 270, 50, 248, 28});
  Sdf panel = unite(unite(bar, left), unite(right, centre));
  // Brushed steel: fine horizontal grain over a top-lit gradient.
  c.fill_lit(
      panel,
      [](float x, float y) {
        Rgb base = mix(pal::kSteel, pal::kSteelDark, clampf(y / 46.0f, 0, 1));
        float grain = value_noise(x * 0.06f, y * 1.3f, 5) * 0.6f +
                      value_noise(x * 0.3f, y * 1.7f, 6) * 0.4f;
        return scale(base, 0.9f + 0.16f * grain);
      },
      3.0f, 0.5f);
  // Seams between the plates, a dark lip under the bar.
  for (float x : {201.0f, 245.5f, 393.5f, 537.5f})
    c.fill(intersect(box(x, 8, x + 1, 28), panel),
           scale(pal::kSteelDark, 0.7f));
  c.fill(intersect(box(0, 26, 640, 28), panel), scale(pal::kSteelDark, 0.8f));
  // A teal light strip along the top, broken by the modules.
  c.fill(box(4, 3, 636, 6, 1.5f), pal::kTealDark);
  c.fill(box(6, 3.8f, 634, 5.2f, 0.7f), [](float x, float) {
    // Lit segments, brighter at the ends.
    float seg = std::fmod(x, 16.0f) < 13.0f ? 1.0f : 0.45f;
    float ends = 0.75f + 0.25f * std::fabs(x - 320.0f) / 320.0f;
    return scale(mix(pal::kTeal, pal::kCyan, ends - 0.5f), seg * ends);
  });
  // Hazard stripes on the bar between the modules.
  for (float x0 : {204.0f, 396.0f}) {
    float x1 = x0 == 204.0f ? 244.0f : 536.0f;
    Sdf plate = box(x0, 12, x1, 24, 1.5f);
    c.fill(plate, pal::kGunDark);
    c.fill(intersect(grow(plate, -1.5f),
                     [](float x, float y) {
                       float s = std::fmod(x + y + 1000.0f, 10.0f);
                       return std::fabs(s - 5.0f) - 2.5f;
                     }),
           scale(pal::kOrange, 0.8f));
  }
  // Dark displays where the game prints the numbers: score at (50, 36),
  // lives at (605, 36), the frame rate and the invulnerability marker at
  // the centre.  The text cells are opaque black, so the displays are too.
  auto display = [&](float x0, float y0, float x1, float y1) {
    c.fill(box(x0 - 2, y0 - 2, x1 + 2, y1 + 2, 2.5f), rgb(10, 14, 24));
    c.fill(box(x0 - 1, y0 - 1, x1 + 1, y1 + 1, 1.5f), pal::kTealDark);
    c.fill(box(x0, y0, x1, y1), rgb(0, 0, 0));
  };
  display(46, 33, 140, 46);
  display(601, 33, 634, 46);
  c.fill(polygon({278, 31, 362, 31, 362, 50, 278, 50}), rgb(10, 14, 24));
  c.fill(polygon({280, 32.5f, 360, 32.5f, 360, 50, 280, 50}), rgb(0, 0, 0));
  // Labels.
  label(c, "SCORE", 70, 13, 1.5f, 0.85f, pal::kCyan);
  label(c, "SHIPS", 600, 13, 1.5f, 0.85f, pal::kCyan);
  Canvas ship = resample(draw_ship(), 17, 17);
  c.draw(ship, 581, 31);
  float w = (text_units("ION TIDE", 1.0f) + 6 * 0.18f) * 2.4f;
  chrome_text(c, "ION TIDE", 320 - w / 2, 10, 2.4f, 1.4f, 1.0f, 0.18f, 1.2f);
  // Rivets.
  for (float x : {10.0f, 190.0f, 258.0f, 382.0f, 550.0f, 630.0f})
    c.fill_lit(circle(x, 22, 2.0f), pal::kSteelLight, 2.0f, 0.9f);
  // Orange status lamps beside the displays.
  for (float x : {150.0f, 158.0f, 166.0f})
    c.fill(circle(x, 39.5f, 2.2f),
           radial(x - 0.6f, 38.9f, 2.2f, pal::kYellow, pal::kOrange));
  return c;
}

}  // namespace art
