// The player's side: the ship, its four shot sprites and the special weapon.
#include <cmath>

#include "assets/art/art.h"

namespace art {

Canvas resample(const Canvas &src, int w, int h) {
  Canvas out(w, h);
  float sx = static_cast<float>(src.w) / w, sy = static_cast<float>(src.h) / h;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      float r = 0, g = 0, b = 0, a = 0, n = 0;
      for (int v = static_cast<int>(y * sy); v < static_cast<int>((y + 1) * sy);
           v++)
        for (int u = static_cast<int>(x * sx);
             u < static_cast<int>((x + 1) * sx); u++) {
          int i = v * src.w + u;
          r += src.r[i], g += src.g[i], b += src.b[i], a += src.a[i], n += 1;
        }
      int o = y * w + x;
      if (n > 0)
        out.r[o] = r / n, out.g[o] = g / n, out.b[o] = b / n, out.a[o] = a / n;
    }
  return out;
}

// A soft glow falling off from a segment: strength 1 on it, 0 at reach.
static std::function<float(float, float)> glow_around(Sdf shape, float reach,
                                                      float peak) {
  return [=](float x, float y) {
    float d = shape(x, y);
    if (d >= reach) return 0.0f;
    if (d <= 0) return peak;
    float t = 1.0f - d / reach;
    return peak * t * t;
  };
}

Canvas draw_ship() {
  Canvas c(50, 50);
  paint_ship(c);
  return c;
}

void paint_ship(Canvas &c) {
  // Exhaust flame behind everything.
  for (float y : {21.8f, 28.2f}) {
    Sdf flame =
        polygon({0.3f, y, 5, y - 2.2f, 9, y - 2.0f, 9, y + 2.0f, 5, y + 2.2f});
    c.fill(flame, [](float x, float) {
      return mix(pal::kRed, pal::kYellow, clampf((x - 0.5f) / 6.0f, 0, 1));
    });
    c.fill(ellipse(6.5f, y, 2.6f, 1.0f), pal::kWhite, 0.95f);
  }

  // Swept wings, mirrored about the centre line.
  Sdf wing = mirror_y(
      polygon({11, 22, 33, 21, 23, 9, 15, 2.5f, 9, 2.5f, 9.5f, 10}), 25);
  c.fill_lit(wing, vgradient(2, pal::kBlue, 25, pal::kNavy), 2.5f, 0.5f);
  // Orange leading-edge stripes and teal trailing edges.
  Sdf stripe = mirror_y(segment(15.5f, 4.2f, 24.5f, 11.8f, 0.9f), 25);
  c.fill(stripe, pal::kOrange);
  Sdf trail = mirror_y(segment(10.5f, 9.5f, 12.5f, 20.5f, 0.7f), 25);
  c.fill(trail, pal::kTeal, 0.9f);
  c.fill(mirror_y(segment(14, 16.5f, 21, 10.5f, 0.4f), 25), pal::kSpace, 0.8f);

  // Wing-tip cannons.
  Sdf pods = mirror_y(segment(8.5f, 4.5f, 21.5f, 4.5f, 1.9f), 25);
  c.fill_lit(pods, vgradient(2.5f, pal::kSteelLight, 6.5f, pal::kSteel), 1.9f,
             0.8f);
  Sdf muzzles = mirror_y(circle(21.5f, 4.5f, 1.0f), 25);
  c.fill(muzzles, pal::kAmber);

  // Engine block and nozzles.
  c.fill_lit(box(7, 18.5f, 15, 31.5f, 2.5f),
             vgradient(18, pal::kSteel, 32, pal::kSteelDark), 2.0f, 0.5f);
  Sdf nozzles =
      unite(box(5.5f, 19.6f, 9, 24, 0.8f), box(5.5f, 26, 9, 30.4f, 0.8f));
  c.fill_lit(nozzles, pal::kGun, 1.0f, 0.6f);
  c.fill(unite(box(5.5f, 20.8f, 6.6f, 22.8f), box(5.5f, 27.2f, 6.6f, 29.2f)),
         pal::kAmber);

  // Fuselage, pale steel, nose to the right.
  Sdf body = polygon({11, 19, 26, 17.5f, 38, 19.5f, 46, 23, 49.8f, 25, 46, 27,
                      38, 30.5f, 26, 32.5f, 11, 31});
  c.fill_lit(body, vgradient(17, pal::kSteelLight, 33, pal::kSteel), 4.0f,
             0.7f);
  // Panel seams and the orange nose chevron.
  c.fill(segment(25.5f, 18.8f, 25.5f, 31.2f, 0.45f), pal::kSteelDark, 0.8f);
  c.fill(segment(16, 19.2f, 16, 30.8f, 0.45f), pal::kSteelDark, 0.8f);
  Sdf chevron = unite(segment(41.5f, 21.3f, 44.5f, 25, 0.8f),
                      segment(44.5f, 25, 41.5f, 28.7f, 0.8f));
  c.fill(chevron, pal::kOrange);
  // Intake lights along the flanks.
  c.fill(mirror_y(segment(18, 20.3f, 23, 20.3f, 0.7f), 25), pal::kTeal);

  // Canopy glass.
  Sdf canopy = ellipse(33, 25, 6.5f, 3.1f);
  c.fill(grow(canopy, 0.8f), pal::kSteelDark);
  c.fill_lit(canopy, vgradient(22, pal::kCyan, 28, pal::kTealDark), 3.0f, 1.0f);
}

// The deep edge of the strongest shot.
static const Rgb kViolet = {0.42f, 0.30f, 0.95f};

Canvas draw_ship_shot(int power) {
  Canvas c(30, 10);
  if (power == 1) {
    // A slim teal bolt with a fading wake.
    c.fill(polygon({6, 5, 16, 3.9f, 16, 6.1f}),
           hgradient(6, pal::kTealDark, 16, pal::kTeal), 0.9f);
    c.fill(segment(15, 5, 27, 5, 1.5f), pal::kTeal);
    c.fill(segment(18, 5, 27.5f, 5, 0.8f), pal::kCyan);
    c.fill(segment(24, 5, 27.8f, 5, 0.4f), pal::kWhite);
  } else if (power == 2) {
    // Thicker and longer, white-hot head.
    c.fill(polygon({0.5f, 5, 9, 3.2f, 9, 6.8f}),
           hgradient(0, pal::kTealDark, 9, pal::kTeal), 0.9f);
    c.glow(glow_around(segment(8, 5, 27, 5, 1.6f), 2.8f, 0.7f), pal::kTealDark);
    c.fill(segment(7, 5, 27, 5, 2.1f), pal::kTeal);
    c.fill(segment(10, 5, 27.5f, 5, 1.3f), pal::kCyan);
    c.fill(segment(16, 5, 28, 5, 0.7f), pal::kWhite);
  } else if (power == 3) {
    // Twin bolts with sky-blue tips.
    for (float y : {2.6f, 7.4f}) {
      c.fill(polygon({1, y, 10, y - 1.0f, 10, y + 1.0f}),
             hgradient(1, pal::kTealDark, 10, pal::kTeal), 0.9f);
      c.fill(segment(8, y, 26, y, 1.7f), pal::kTeal);
      c.fill(segment(11, y, 27, y, 0.9f), pal::kCyan);
      c.fill(segment(22, y, 28.2f, y, 0.8f), pal::kSky);
      c.fill(segment(25, y, 28.2f, y, 0.35f), pal::kWhite);
    }
  } else {
    // An ion lance: blue-violet body, cyan heart, white core, arrow head;
    // still the ship's cool colours, never the fire of enemy shots.
    Sdf lance = polygon({0.5f, 3.5f, 20, 0.6f, 29.8f, 5, 20, 9.4f, 0.5f, 6.5f});
    c.fill(lance, [](float x, float y) {
      float core = 1.0f - std::fabs(y - 5.0f) / 5.0f;
      Rgb edge = mix(kViolet, pal::kSky, clampf(x / 14.0f, 0, 1));
      return mix(edge, pal::kCyan, clampf(core * 1.4f - 0.3f, 0, 1));
    });
    c.fill(polygon({6, 5, 20, 2.8f, 27.5f, 5, 20, 7.2f}), pal::kCyan);
    c.fill(segment(12, 5, 26, 5, 0.9f), pal::kWhite);
    // Energy rings along the body.
    for (float x : {8.0f, 13.0f})
      c.fill(segment(x, 3.4f, x, 6.6f, 0.55f), pal::kWhite);
  }
  return c;
}

Canvas draw_enemy_shot() {
  Canvas c(30, 10);
  // Tail streaming to the right, the burning head on the left.
  Sdf tail = polygon({6, 1.8f, 29.5f, 4.3f, 29.5f, 5.7f, 6, 8.2f});
  c.fill(tail, [](float x, float) {
    return mix(pal::kRed, pal::kDeepRed, clampf((x - 6) / 22.0f, 0, 1));
  });
  c.fill(polygon({8, 3.4f, 24, 4.7f, 24, 5.3f, 8, 6.6f}), pal::kOrange, 0.9f);
  c.fill(circle(6.5f, 5, 4.3f),
         radial(5.5f, 4.5f, 4.5f, pal::kAmber, pal::kRed));
  c.fill(circle(5.8f, 4.6f, 2.3f), pal::kYellow);
  c.fill(circle(5.3f, 4.3f, 1.0f), pal::kWhite);
  return c;
}

Canvas draw_special() {
  Canvas c(20, 20);
  // An ion mine: armoured sphere, four vanes, a hot core.
  for (int i = 0; i < 4; i++) {
    float a = 0.785398f + i * 1.570796f;
    float ex = 10 + std::cos(a) * 9.2f, ey = 10 + std::sin(a) * 9.2f;
    c.fill_lit(segment(10, 10, ex, ey, 1.5f), pal::kSteel, 1.2f, 0.6f);
    c.fill(circle(ex, ey, 1.0f), pal::kOrange);
  }
  c.fill_lit(circle(10, 10, 7.2f),
             vgradient(3, pal::kSteel, 17, pal::kSteelDark), 7.2f, 0.9f);
  c.fill(circle(10, 10, 4.6f), pal::kGunDark);
  c.fill(circle(10, 10, 3.8f),
         radial(9.2f, 9.2f, 4.0f, pal::kYellow, pal::kOrange));
  c.fill(circle(9.0f, 9.0f, 1.3f), pal::kWhite);
  // Teal running lights on the rim.
  c.fill(unite(circle(10, 3.6f, 0.9f), circle(10, 16.4f, 0.9f)), pal::kCyan);
  c.fill(unite(circle(3.6f, 10, 0.9f), circle(16.4f, 10, 0.9f)), pal::kCyan);
  return c;
}

Canvas draw_ship_icon() { return resample(draw_ship(), 25, 25); }

}  // namespace art
