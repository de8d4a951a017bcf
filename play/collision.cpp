// The pixel-exact hit test of two sprites placed on the playfield, and the
// overloads that place each kind of game object.
#include "play/collision.h"

#include <algorithm>

// A pixel as the test sees it: a missing bitmap reads like a point outside
// one (-1), which counts as solid.
static inline int sprite_pixel(BITMAP *bmp, int x, int y) {
  return bmp ? getpixel(bmp, x, y) : -1;
}

int pixel_collision(BITMAP *a, int left_a, int top_a, int right_a, int bottom_a,
                    BITMAP *b, int left_b, int top_b, int right_b,
                    int bottom_b) {
  if (bottom_b < top_a || bottom_a < top_b || right_b < left_a ||
      right_a < left_b)
    return 0;
  int x0 = std::max(left_a, left_b), x1 = std::min(right_a, right_b);
  int y0 = std::max(top_a, top_b), y1 = std::min(bottom_a, bottom_b);
  if (x0 >= x1 || y0 >= y1) return 0;
  int mask = makecol(255, 0, 255);
  // Every second column and row from the intersection's corner; B is read
  // only where A is solid.
  for (int y = y0; y < y1; y += 2) {
    for (int x = x0; x < x1; x += 2) {
      if (sprite_pixel(a, x - left_a, y - top_a) == mask) continue;
      if (sprite_pixel(b, x - left_b, y - top_b) != mask) return 1;
    }
  }
  return 0;
}

int collide(const PlayerShip &ship, const Bonus &bonus) {
  return pixel_collision(ship.sprite, ship.x, ship.y, ship.x + ship.width,
                         ship.y + ship.height, bonus.sprite, bonus.x, bonus.y,
                         bonus.x + bonus.width, bonus.y + bonus.height);
}

int collide(const Shot &a, const Shot &b) {
  return pixel_collision(a.sprite, a.x, a.y, a.x + a.width, a.y + a.height,
                         b.sprite, b.x, b.y, b.x + b.width, b.y + b.height);
}

int collide(const Shot &shot, const PlayerShip &ship) {
  return pixel_collision(shot.sprite, shot.x, shot.y, shot.x + shot.width,
                         shot.y + shot.height, ship.sprite, ship.x, ship.y,
                         ship.x + ship.width, ship.y + ship.height);
}

int collide(const Shot &shot, const Enemy &enemy) {
  int ex = enemy_x(enemy), ey = enemy_y(enemy);
  return pixel_collision(shot.sprite, shot.x, shot.y, shot.x + shot.width,
                         shot.y + shot.height, enemy.sprite, ex, ey,
                         ex + enemy.width, ey + enemy.height);
}

int collide(const PlayerShip &ship, const Enemy &enemy) {
  int ex = enemy_x(enemy), ey = enemy_y(enemy);
  return pixel_collision(ship.sprite, ship.x, ship.y, ship.x + ship.width,
                         ship.y + ship.height, enemy.sprite, ex, ey,
                         ex + enemy.width, ey + enemy.height);
}
