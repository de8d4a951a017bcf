// The seven enemy designs, each facing left at its type's size.
#include <cmath>

#include "assets/art/art.h"

namespace art {

// A glowing lamp: dark socket, hot radial core, white glint.
static void lamp(Canvas &c, float x, float y, float r, Rgb hot) {
  c.fill(circle(x, y, r + 0.7f), pal::kGunDark);
  c.fill(circle(x, y, r),
         radial(x - r * 0.3f, y - r * 0.3f, r, pal::kYellow, hot));
  if (r >= 2.0f)
    c.fill(circle(x - r * 0.35f, y - r * 0.35f, r * 0.3f), pal::kWhite);
}

// Scout drone: round hull, two forward prongs, one red eye.
static Canvas scout() {
  Canvas c(30, 30);
  Sdf fins = mirror_y(polygon({21, 7, 27, 1.5f, 29.5f, 2.5f, 28, 9}), 15);
  c.fill_lit(fins, pal::kMaroon, 1.5f, 0.5f);
  Sdf prongs = mirror_y(segment(2.8f, 5.5f, 16, 10, 2.3f), 15);
  c.fill_lit(prongs, vgradient(3, pal::kSteel, 27, pal::kGunDark), 2.0f, 0.7f);
  c.fill(mirror_y(circle(2.8f, 5.5f, 1.3f), 15), pal::kRed);
  c.fill_lit(circle(17, 15, 11), vgradient(4, pal::kSteel, 26, pal::kGunDark),
             7.0f, 0.8f);
  c.fill(subtract(circle(17, 15, 8.2f), circle(17, 15, 6.8f)), pal::kMaroon);
  c.fill(box(24.5f, 13.8f, 28, 16.2f), pal::kOrange);
  lamp(c, 13.5f, 15, 4.2f, pal::kRed);
  return c;
}

// Dart: a fast arrowhead with a hot engine.
static Canvas dart() {
  Canvas c(20, 20);
  c.fill(polygon({14.5f, 8, 19.8f, 10, 14.5f, 12}), pal::kYellow);
  Sdf hull = polygon({0.3f, 10, 19.5f, 0.6f, 14.5f, 10, 19.5f, 19.4f});
  c.fill_lit(hull, vgradient(1, pal::kAmber, 19, pal::kRed), 3.0f, 0.7f);
  c.fill(polygon({4, 10, 12, 7.8f, 11, 10, 12, 12.2f}), pal::kGunDark);
  c.fill(segment(6, 10, 10, 10, 0.7f), pal::kYellow);
  c.fill(mirror_y(segment(13, 4.5f, 17.5f, 2.4f, 0.6f), 10), pal::kDeepRed);
  return c;
}

// Spike mine: an eight-pointed armoured star around a red core.
static Canvas mine() {
  Canvas c(20, 20);
  std::vector<float> star;
  for (int i = 0; i < 16; i++) {
    float a = i * 3.14159265f / 8 + 0.196f;
    float r = (i % 2 == 0) ? 9.7f : 5.0f;
    star.push_back(10 + std::cos(a) * r);
    star.push_back(10 + std::sin(a) * r);
  }
  c.fill_lit(polygon(star), vgradient(1, pal::kSteel, 19, pal::kGunDark), 2.5f,
             0.8f);
  c.fill_lit(circle(10, 10, 5.2f), pal::kGun, 4.0f, 0.8f);
  lamp(c, 10, 10, 3.0f, pal::kRed);
  return c;
}

// Tractor: a horseshoe magnet opening towards the ship, field lines
// sparking between its poles.
static Canvas tractor() {
  Canvas c(30, 30);
  // Field arcs in front of the poles.
  for (float r : {5.5f, 8.5f}) {
    Sdf arc = intersect(
        subtract(circle(10, 15, r + 0.55f), circle(10, 15, r - 0.55f)),
        box(0, 0, 9.5f, 30));
    c.fill(arc, pal::kCyan, r < 6 ? 1.0f : 0.85f);
  }
  Sdf ring = intersect(subtract(circle(17, 15, 12.3f), circle(17, 15, 5.0f)),
                       box(17, 0, 30, 30));
  Sdf arms =
      unite(box(4, 2.7f, 17.5f, 10, 0.5f), box(4, 20, 17.5f, 27.3f, 0.5f));
  Sdf magnet = unite(ring, arms);
  c.fill_lit(magnet, vgradient(3, rgb(235, 70, 60), 27, pal::kDeepRed), 3.0f,
             0.8f);
  // Steel pole shoes.
  Sdf poles =
      unite(box(4, 2.7f, 9.5f, 10, 0.5f), box(4, 20, 9.5f, 27.3f, 0.5f));
  c.fill_lit(poles, vgradient(3, pal::kSteelLight, 27, pal::kSteel), 2.0f,
             0.9f);
  c.fill(mirror_y(segment(11.5f, 4, 11.5f, 8.7f, 0.5f), 15), pal::kGunDark);
  // The emitter glowing inside the horseshoe.
  c.glow(
      [](float x, float y) {
        float d = std::hypot(x - 15, y - 15);
        return d < 5.5f ? 0.9f * (1 - d / 5.5f) : 0.0f;
      },
      pal::kTeal);
  c.fill(circle(15, 15, 2.2f), pal::kCyan);
  c.fill(circle(14.4f, 14.4f, 0.8f), pal::kWhite);
  return c;
}

// Gunship: a heavy cruiser with armoured sponsons and a long cannon.
static Canvas gunship() {
  Canvas c(45, 30);
  c.fill(polygon({40, 11.5f, 44.8f, 13, 44.8f, 17, 40, 18.5f}), pal::kOrange);
  Sdf sponsons = mirror_y(polygon({16, 7, 20, 1, 37, 1, 40, 4, 38, 8}), 15);
  c.fill_lit(sponsons, vgradient(1, pal::kMaroon, 29, pal::kDeepRed), 2.5f,
             0.6f);
  c.fill(mirror_y(segment(23, 3, 35, 3, 0.6f), 15), pal::kOrange, 0.9f);
  c.fill_lit(segment(0.8f, 15, 12, 15, 1.6f), pal::kSteel, 1.5f, 0.8f);
  c.fill(box(0, 13.3f, 2.2f, 16.7f), pal::kGunDark);
  Sdf hull = polygon({6, 15, 11, 9, 24, 6.5f, 38, 7, 42, 11, 42, 19, 38, 23, 24,
                      23.5f, 11, 21});
  c.fill_lit(hull, vgradient(6, pal::kSteel, 24, pal::kGunDark), 4.0f, 0.7f);
  c.fill(segment(26, 8, 26, 22, 0.45f), pal::kGunDark);
  c.fill(segment(34, 8, 34, 22, 0.45f), pal::kGunDark);
  Sdf bridge = polygon({13, 15, 17, 12, 23, 12, 23, 18, 17, 18});
  c.fill_lit(bridge, vgradient(12, rgb(255, 120, 90), 18, pal::kDeepRed), 2.0f,
             1.0f);
  for (float x : {29.5f, 37.5f}) c.fill(circle(x, 15, 1.2f), pal::kAmber);
  return c;
}

// Needle: a thin steel spike, nose forward, with swept red tail fins and a
// red engine; angular, so it never passes for a round golden bonus orb.
static Canvas needle() {
  Canvas c(10, 15);
  Sdf fins =
      mirror_y(polygon({3.5f, 7.5f, 9.8f, 0.3f, 9.8f, 2.8f, 7, 7.5f}), 7.5f);
  c.fill_lit(fins, rgb(215, 55, 60), 1.0f, 0.6f);
  c.fill(mirror_y(segment(6.8f, 5.0f, 9.3f, 1.6f, 0.4f), 7.5f), pal::kDeepRed);
  Sdf hull = polygon({0.2f, 7.5f, 6, 5.9f, 9.6f, 6.3f, 9.6f, 8.7f, 6, 9.1f});
  c.fill_lit(hull, vgradient(5.8f, pal::kSteel, 9.2f, pal::kGun), 1.5f, 0.7f);
  c.fill(box(8.6f, 6.7f, 9.8f, 8.3f), pal::kRed);
  c.fill(circle(3.4f, 7.5f, 0.9f), pal::kRed);
  return c;
}

// Crab: an interceptor with pincers reaching forward.
static Canvas crab() {
  Canvas c(25, 20);
  Sdf legs = mirror_y(unite(segment(19, 5.5f, 24, 1, 1.1f),
                            segment(16, 4.5f, 19.5f, 0.8f, 1.0f)),
                      10);
  c.fill_lit(legs, pal::kGun, 1.0f, 0.6f);
  // Pincers: an arm and a crescent claw opening forward on each side.
  Sdf claw =
      unite(segment(6.5f, 5.5f, 12.5f, 8, 1.6f),
            subtract(circle(5.2f, 4.6f, 4.3f), circle(1.9f, 5.6f, 2.9f)));
  c.fill_lit(mirror_y(claw, 10),
             vgradient(0.3f, rgb(230, 100, 95), 19.7f, pal::kDeepRed), 1.8f,
             0.9f);
  c.fill(mirror_y(segment(2.2f, 1.0f, 3.4f, 1.4f, 0.6f), 10), pal::kSteelLight);
  c.fill_lit(ellipse(15.5f, 10, 8.2f, 6.6f),
             vgradient(3, rgb(190, 70, 75), 17, pal::kDeepRed), 4.5f, 0.8f);
  c.fill(segment(15, 4.8f, 15, 15.2f, 0.45f), pal::kDeepRed);
  lamp(c, 10.5f, 7.6f, 1.6f, pal::kOrange);
  lamp(c, 10.5f, 12.4f, 1.6f, pal::kOrange);
  return c;
}

Canvas draw_enemy(int type) {
  switch (type) {
    case 0:
      return scout();
    case 1:
      return dart();
    case 2:
      return mine();
    case 3:
      return tractor();
    case 4:
      return gunship();
    case 5:
      return needle();
    default:
      return crab();
  }
}

}  // namespace art
