// Tests of the human model's limits: it reacts late, overshoots the row it
// steers for and holds fire in bursts.
#include <gtest/gtest.h>

#include <algorithm>

#include "authoring/levels/human.h"
#include "tests/support/game_fixture.h"

namespace {

// One frame of the hands on the world: the ship moves as the keys say, the
// enemy shots fly on.
void step(Game &game, HumanPlayer &h, int frame) {
  human_keys(game, h, frame);
  if (key[KEY_UP]) game.player.y -= 4;
  if (key[KEY_DOWN]) game.player.y += 4;
  if (key[KEY_LEFT]) game.player.x -= 3;
  if (key[KEY_RIGHT]) game.player.x += 4;
  for (Enemy &e : game.enemies)
    for (Shot &s : e.shots)
      if (s.state == 1) s.x -= 6;
}

bool steering() { return key[KEY_UP] || key[KEY_DOWN]; }

TEST(HumanModel, DodgesANewShotOnlyAfterItsReactionTime) {
  for (int reaction : {12, 15}) {
    SCOPED_TRACE(reaction);
    GameFixture game;
    game.player.x = 20;
    game.player.y = 200;
    HumanPlayer h;
    init_human(h, 7);
    h.reaction = reaction;
    int first_steer = -1;
    for (int frame = 0; frame < 60 && first_steer < 0; frame++) {
      // A shot appears right in the ship's row, 30 frames away.
      if (frame == 10)
        test_support::place_enemy_shot(game, game.enemies[0], 0, 250, 220);
      step(game, h, frame);
      if (steering()) first_steer = frame;
    }
    EXPECT_GE(first_steer, 10 + reaction);
    EXPECT_LE(first_steer, 10 + reaction + h.think);
  }
}

// The skill settings react in their own time, a lapse at most later.
TEST(HumanModel, EachSkillDodgesANewShotAfterItsReactionTime) {
  for (HumanSkill skill : {HUMAN_WEAK, HUMAN_AVERAGE, HUMAN_GOOD}) {
    int reaction = human_skill_traits[skill].reaction;
    SCOPED_TRACE(reaction);
    for (unsigned seed = 1; seed <= 10; seed++) {
      GameFixture game;
      game.player.x = 20;
      game.player.y = 200;
      HumanPlayer h;
      init_human(h, seed, skill);
      EXPECT_EQ(h.reaction, reaction);
      int first_steer = -1;
      for (int frame = 0; frame < 120 && first_steer < 0; frame++) {
        if (frame == 10)
          test_support::place_enemy_shot(game, game.enemies[0], 0, 250, 220);
        step(game, h, frame);
        if (steering()) first_steer = frame;
      }
      EXPECT_GE(first_steer, 10 + reaction) << seed;
      EXPECT_LE(first_steer, 10 + reaction + h.think + 25) << seed;
    }
  }
}

// Fire held down, the ship about the left third, half-second lapses with
// the arrows let go.
TEST(HumanModel, SkillsHoldFireWanderTheLeftThirdAndLapse) {
  for (HumanSkill skill : {HUMAN_WEAK, HUMAN_AVERAGE, HUMAN_GOOD}) {
    SCOPED_TRACE(skill);
    GameFixture game;
    game.player.x = 10;
    game.player.y = 200;
    HumanPlayer h;
    init_human(h, 5, skill);
    int fired = 0, least_x = 1000, most_x = -1, lapses = 0;
    for (int frame = 0; frame < 3000; frame++) {
      // A shot every second, in the ship's rows, to keep it steering.
      if (frame % 50 == 0)
        test_support::place_enemy_shot(game, game.enemies[frame / 50 % 20], 0,
                                       400, game.player.y + 20);
      step(game, h, frame);
      fired += key[KEY_SPACE];
      least_x = std::min(least_x, game.player.x);
      most_x = std::max(most_x, game.player.x);
      if (frame == h.lapse_until - 25) {  // a lapse began in this frame
        lapses++;
        EXPECT_FALSE(steering() || key[KEY_LEFT] || key[KEY_RIGHT]);
        for (int k = 1; k < 25; k++) {
          step(game, h, ++frame);
          fired += key[KEY_SPACE];
          EXPECT_FALSE(steering() || key[KEY_LEFT] || key[KEY_RIGHT]);
        }
      }
    }
    EXPECT_GT(fired, 3000 * 95 / 100);
    EXPECT_GE(least_x, 8);
    EXPECT_LE(most_x, 640 / 3 - 50);
    EXPECT_GT(most_x - least_x, 40);
    EXPECT_GE(lapses, 3000 / 600);
    EXPECT_LE(lapses, 3000 / 300 + 1);
  }
}

TEST(HumanModel, HoldsTheSteeringKeyPastTheRowItAimsFor) {
  struct Case {
    int overshoot;
    int least, most;  // pixels past the row, over all seeds
  } cases[] = {{0, 0, 3}, {6, 12, 28}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.overshoot);
    GameFixture game;
    int least = 1000, most = -1;
    for (unsigned seed = 1; seed <= 20; seed++) {
      HumanPlayer h;
      init_human(h, seed);
      h.overshoot = c.overshoot;
      game.player.x = 20;
      game.player.y = 300;
      step(game, h, 0);  // the first frame decides; then a steer is set by hand
      h.next_think = 1 << 30;
      h.target_y = 150;
      h.steer = -1;
      for (int frame = 1; frame < 100; frame++) step(game, h, frame);
      least = std::min(least, 150 - game.player.y);
      most = std::max(most, 150 - game.player.y);
    }
    EXPECT_GE(least, 0);
    EXPECT_LE(least, c.least + 3);
    EXPECT_GE(most, c.least);
    EXPECT_LE(most, c.most);
  }
}

TEST(HumanModel, HoldsFireInLongBurstsWithShortBreaks) {
  GameFixture game;
  game.player.x = 20;
  game.player.y = 200;
  HumanPlayer h;
  init_human(h, 3);
  int held = 0, breaks = 0, longest_break = 0, run = 0;
  for (int frame = 0; frame < 3000; frame++) {
    step(game, h, frame);
    if (key[KEY_SPACE]) {
      held++;
      if (run > 0) breaks++;
      run = 0;
    } else {
      longest_break = std::max(longest_break, ++run);
    }
  }
  EXPECT_GT(held, 3000 * 85 / 100);
  EXPECT_GE(breaks, 8);
  EXPECT_LE(longest_break, 20);
}

}  // namespace
