// STUB: replaced by the collision test.
#include "combat/collision.h"

// Answers 0, no hit, for every pair without reading its arguments, so pixel_collision and the
// collide overloads agree at any position.
int pixel_collision(BITMAP *, int, int, int, int, BITMAP *, int, int, int,
                    int) {
  return 0;
}
int collide(const PlayerShip &, const Bonus &) { return 0; }
int collide(const Shot &, const Shot &) { return 0; }
int collide(const Shot &, const PlayerShip &) { return 0; }
int collide(const Shot &, const Enemy &) { return 0; }
int collide(const PlayerShip &, const Enemy &) { return 0; }
