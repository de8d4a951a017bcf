// A seeded automatic player that plays levels headless for balance runs.
#pragma once

#include <random>

#include "authoring/levels/driver.h"

// Reads the live records each frame: dodges enemy shots and enemies, lines
// up on targets, fires, picks up bonuses and launches the special weapon.
// Traits and attention slips drawn from a seed make runs differ.
struct Bot {
  std::mt19937 rng;
  // Traits drawn from the seed, fixed for a run.
  int home_x = 20;        // column the bot keeps to
  int reaction = 4;       // at most this many frames between two looks
  double slip = 0.02;     // chance that a look overlooks one threat
  int special_crowd = 4;  // enemies ahead that make it launch the special
  // The plan of the last look, followed until the next.
  int next_look = 0;
  int target_y = 200;
  bool launch = false;
  int hold_fire_until = 0;  // frame until which the special gets a head start
};

// Draws the bot's traits from `seed`.
void init_bot(Bot &bot, unsigned seed);
// Sets key[] for frame `frame` of the level from the live records.
void bot_keys(const Game &game, Bot &bot, int frame);
// The bot as the headless driver's key source; `bot` must outlive it.
KeySource bot_key_source(Bot &bot);
