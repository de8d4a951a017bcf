// STUB: replaced by the bonuses implementation.
#include "combat/bonus.h"

// Holds the bonus slots; only clear_bonuses touches them, the other calls do nothing.
Bonus bonuses[BONUS_SLOTS];

void init_bonus(Bonus &, int, int, int, int, int, int, BITMAP *) {}
void drop_bonus(Enemy &) {}
void apply_bonus(int, int) {}
void clear_bonuses() {
  // Other fields keep their old values.
  for (Bonus &b : bonuses) b.active = 0;
}
void erase_bonuses(BITMAP *) {}
void move_and_draw_bonuses(BITMAP *) {}
void release_bonuses() {}
void bonus_pickups(int) {}
