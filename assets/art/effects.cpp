// Power-up icons and the 17-image explosion.
#include <algorithm>
#include <cmath>

#include "assets/art/art.h"
#include "assets/art/glyphs.h"

namespace art {

// A glossy orb in the kind's colour, with a dark rim.
static void orb(Canvas &c, Rgb light, Rgb dark) {
  c.fill(circle(7.5f, 7.5f, 7.4f), pal::kGunDark);
  c.fill_lit(circle(7.5f, 7.5f, 6.5f), vgradient(1, light, 14, dark), 6.5f,
             0.9f);
}

// The symbol of a power-up, drawn white with a dark outline.
static void symbol(Canvas &c, const Sdf &shape) {
  c.fill(grow(shape, 0.9f), scale(pal::kGunDark, 0.8f), 0.85f);
  c.fill(shape, pal::kWhite);
}

Canvas draw_bonus(int kind) {
  Canvas c(15, 15);
  switch (kind) {
    case 0:  // weapon: more shots and special weapons
      orb(c, pal::kAmber, rgb(170, 60, 10));
      symbol(c, text_shape("W", 3.9f, 4.4f, 1.2f, 0.75f, 0));
      break;
    case 1: {  // points: a gold star
      orb(c, rgb(255, 230, 120), rgb(150, 100, 10));
      std::vector<float> star;
      for (int i = 0; i < 10; i++) {
        float a = -1.5708f + i * 0.6283f;
        float r = (i % 2 == 0) ? 5.6f : 2.4f;
        star.push_back(7.5f + std::cos(a) * r);
        star.push_back(7.8f + std::sin(a) * r);
      }
      symbol(c, polygon(star));
      break;
    }
    case 2:  // extra life: a heart
      orb(c, rgb(120, 240, 120), rgb(10, 100, 30));
      symbol(c, unite(unite(circle(5.4f, 6.0f, 2.5f), circle(9.6f, 6.0f, 2.5f)),
                      polygon({3.0f, 7.0f, 12.0f, 7.0f, 7.5f, 12.2f})));
      break;
    case 3: {  // invulnerability: a shield
      orb(c, pal::kSky, pal::kNavy);
      Sdf shield = polygon({3.5f, 3.2f, 7.5f, 2.2f, 11.5f, 3.2f, 11, 8.5f, 7.5f,
                            12.8f, 4, 8.5f});
      symbol(c, subtract(shield,
                         grow(polygon({5.3f, 4.6f, 7.5f, 4.0f, 9.7f, 4.6f, 9.4f,
                                       8.0f, 7.5f, 10.5f, 5.6f, 8.0f}),
                              -0.2f)));
      c.fill(polygon({5.3f, 4.6f, 7.5f, 4.0f, 9.7f, 4.6f, 9.4f, 8.0f, 7.5f,
                      10.5f, 5.6f, 8.0f}),
             pal::kCyan);
      break;
    }
    case 4:  // stronger shots: an up arrow
      orb(c, pal::kTeal, pal::kTealDark);
      symbol(c, unite(polygon({7.5f, 2.2f, 12.2f, 7.2f, 9.2f, 7.2f, 9.2f, 12.5f,
                               5.8f, 12.5f, 5.8f, 7.2f, 2.8f, 7.2f}),
                      box(7, 7, 8, 8)));
      break;
    default:  // weaker shots: a down arrow
      orb(c, rgb(250, 90, 70), pal::kDeepRed);
      symbol(c, polygon({7.5f, 12.8f, 12.2f, 7.8f, 9.2f, 7.8f, 9.2f, 2.5f, 5.8f,
                         2.5f, 5.8f, 7.8f, 2.8f, 7.8f}));
      break;
  }
  return c;
}

// Fire colours by temperature, white-hot down to embers.
static Rgb fire(float t) {
  static const Rgb ramp[] = {pal::kDeepRed, pal::kRed,    pal::kOrange,
                             pal::kAmber,   pal::kYellow, pal::kWhite};
  float k = clampf(t, 0, 1) * 5;
  int i = static_cast<int>(k);
  if (i >= 5) return ramp[5];
  return mix(ramp[i], ramp[i + 1], k - i);
}

Canvas draw_explosion(int frame) {
  const float cx = 32.5f, cy = 47.0f, aspect = 1.42f;
  Canvas c(65, 94);
  float f = static_cast<float>(frame);
  // The cloud keeps spreading slowly after the blast has done its growing.
  float radius = 9.0f + 22.5f * (1.0f - std::exp(-f / 3.0f)) +
                 std::max(0.0f, f - 9.0f) * 0.35f;
  float heat = clampf(1.0f - (f - 2.0f) / 11.0f, 0, 1);
  float smoke = clampf((f - 3.0f) / 5.0f, 0, 1);
  // Late images tear into wisps until little remains.
  float fade = clampf((f - 9.0f) / 6.0f, 0, 1);
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      float px = x + 0.5f, py = y + 0.5f;
      float u = (px - cx) / radius, v = (py - cy) / (radius * aspect);
      float q = std::sqrt(u * u + v * v);
      float billow =
          fbm(px * 0.085f + f * 0.31f, py * 0.075f - f * 0.45f, 7, 4);
      float detail = fbm(px * 0.21f - f * 0.2f, py * 0.19f + f * 0.3f, 19, 3);
      float edge = q + (billow - 0.5f) * 0.75f;
      if (edge > 1.0f) continue;
      float inside = 1.0f - edge;
      // Fire: hottest at the heart while young, broken into tongues later.
      float temp = heat * (inside * 1.5f + (detail - 0.5f) * 0.9f) +
                   (1 - smoke) * 0.25f * inside;
      if (frame <= 1) temp += 0.6f * (1.0f - q);
      float density = inside * 3.0f + (billow - 0.5f) * 1.4f;
      // Holes open where the smoke is thin, wider each image.
      float wisps = fbm(px * 0.11f + f * 0.15f, py * 0.1f - f * 0.25f, 31, 3);
      density -= fade * fade * 3.2f * (1.0f - wisps) + fade * 0.4f;
      float cover = clampf(density * 2.0f, 0, 1);
      if (cover <= 0) continue;
      Rgb smoke_col = mix(rgb(26, 24, 36), rgb(80, 72, 84),
                          clampf(detail * 1.3f - 0.2f, 0, 1));
      smoke_col = scale(smoke_col, 1.0f - 0.6f * fade);
      Rgb col = smoke_col;
      if (temp > 0.12f)
        col = mix(smoke_col, fire(temp), clampf((temp - 0.12f) * 4.0f, 0, 1));
      int i = y * c.w + x;
      c.r[i] = col.r * cover;
      c.g[i] = col.g * cover;
      c.b[i] = col.b * cover;
      c.a[i] = cover;
    }
  // A pale shock ring races out in the first images.
  if (frame >= 1 && frame <= 4) {
    float rr = 12.0f + frame * 4.6f;
    Sdf ring = subtract(ellipse(cx, cy, rr, rr * aspect),
                        ellipse(cx, cy, rr - 1.7f, (rr - 1.7f) * aspect));
    c.fill(ring, mix(pal::kCyan, pal::kWhite, 0.6f - frame * 0.1f));
  }
  // Debris sparks flung out ahead of the cloud, cooling as they fly.
  if (frame <= 9) {
    Rng rng(1234);
    for (int i = 0; i < 18; i++) {
      float a = rng.uniform(0, 6.2831853f);
      float speed = rng.uniform(0.8f, 1.25f);
      float dx = std::cos(a), dy = std::sin(a) * aspect;
      float dist = (12.0f + 3.4f * f) * speed;
      float sx = cx + dx * dist, sy = cy + dy * dist;
      if (sx < 2 || sy < 2 || sx > 63 || sy > 92) continue;
      Rgb hot = fire(1.0f - f / 11.0f);
      c.fill(segment(sx - dx * 3.0f, sy - dy * 3.0f, sx, sy, 0.55f),
             scale(hot, 0.7f));
      c.fill(circle(sx, sy, 0.95f), hot);
    }
  }
  return c;
}

}  // namespace art
