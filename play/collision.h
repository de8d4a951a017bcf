// The pixel-exact hit test of two placed sprites, and its overloads.
#pragma once

#include "play/bonus.h"
#include "play/enemy.h"
#include "play/game.h"

// 1 when a sampled point is solid in both sprites, else 0.
int pixel_collision(BITMAP *a, int left_a, int top_a, int right_a, int bottom_a,
                    BITMAP *b, int left_b, int top_b, int right_b,
                    int bottom_b);

int collide(const PlayerShip &ship, const Bonus &bonus);
int collide(const Shot &a, const Shot &b);
int collide(const Shot &shot, const PlayerShip &ship);
int collide(const Shot &shot, const Enemy &enemy);
int collide(const PlayerShip &ship, const Enemy &enemy);
