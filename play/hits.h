// The collision pass of each enemy: hits, damage and scoring.
#pragma once

#include "play/enemy.h"

// Turns a hit enemy into its explosion.
void explode_enemy(Game &game, Enemy &enemy);
// Each enemy slot's collisions with the special weapon, the ship, the stray
// shot and the ship's shots, and its shots' collisions.
void enemy_collisions(Game &game);
// Adds points to the score and the extra-life counter.
void add_points(Game &game, int points);
