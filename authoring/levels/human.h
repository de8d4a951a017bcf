// A seeded model of a person at the keys, for balance runs beside the bot.
#pragma once

#include <random>
#include <vector>

#include "authoring/levels/driver.h"

// What a person makes of one frame on the screen: where each enemy shot,
// enemy and bonus is, and where it was the frame before (its motion).
struct Sighting {
  int x, y, w, h;
  int dx, dy;  // movement over the last frame
  int kind;    // 0 enemy shot, 1 enemy, 2 bonus (then bonus_kind), 3 own mine
  int bonus_kind;
  int value;  // an enemy's points
};

// Skill settings: the model itself (traits drawn per run from ranges), and
// three fixed players from weak to good, who also lose attention for half a
// second now and then, sometimes dodge the wrong way first, misjudge where
// things are by a few pixels and wander about the left third of the screen.
enum HumanSkill { HUMAN_MODEL, HUMAN_WEAK, HUMAN_AVERAGE, HUMAN_GOOD };

struct HumanSkillTraits {
  const char *name;
  int reaction;   // frames
  int noise;      // pixels a seen position is off, at most, either way
  int attention;  // threats watched at once
};
// Indexed by HumanSkill; the model's entry holds the middle of its ranges.
extern const HumanSkillTraits human_skill_traits[4];

// Plays with a human's limits: it acts on what it saw `reaction` frames ago,
// follows each thing it sees in a straight line for only `read_ahead`
// frames, knows nothing of enemy paths or when enemies fire, keeps an eye on
// a few threats at a time, overshoots the row it steers for, and holds fire
// in long bursts with short breaks.
struct HumanPlayer {
  std::mt19937 rng;
  // Traits drawn from the seed, fixed for a run.
  int reaction = 13;    // frames from seeing something to acting on it
  int read_ahead = 24;  // frames a seen motion is followed by eye
  int attention = 5;    // threats watched at once, the nearest
  int overshoot = 4;    // at most this many frames held past the aimed row
  int think = 6;        // at most this many frames between two decisions
  int margin = 4;       // pixels of room it wants around a threat
  // The skill settings' habits (all off for the model).
  HumanSkill skill = HUMAN_MODEL;
  int noise = 0;         // pixels a seen position is off, at most
  int wrong_way = 0;     // percent of dodges that first go the wrong way
  bool wanders = false;  // moves about the left third of the screen
  bool lapses = false;   // loses attention for half a second now and then
  int lapse_at = 0;      // frame the next lapse starts
  int lapse_until = 0;   // no new look until this frame
  int target_x = 10;     // column it keeps to while wandering
  int next_wander = 0;   // frame it picks a new column
  // What it saw, one entry a frame, the newest last.
  std::vector<std::vector<Sighting>> seen;
  int first_seen_frame = 0;
  // The plan and the hands.
  int next_think = 0;
  int target_y = 200;
  int steer = 0;            // -1 up, 0 still, 1 down
  int release_at = -1;      // frame the held steering key is let go
  int burst_until = 0;      // fire is held until this frame ...
  int pause_until = 0;      // ... then let go until this one
  int hold_fire_until = 0;  // no fire while its own mine gets away
  int mine_sent = -1000;
};

// Draws the player's traits from `seed`; a skill other than the model fixes
// them instead, and the seed only draws the moment-to-moment choices.
void init_human(HumanPlayer &human, unsigned seed,
                HumanSkill skill = HUMAN_MODEL);
// Sets key[] for frame `frame` of the level from what it has seen.
void human_keys(const Game &game, HumanPlayer &human, int frame);
// The player as the headless driver's key source; `human` must outlive it.
KeySource human_key_source(HumanPlayer &human);
