// A scripted level played headless frame by frame: a shot-down enemy, its
// bonus, an enemy shot that costs a life, the respawn and the level's end,
// checked against the frames the rules give.
#include <gtest/gtest.h>

#include "tests/support/combat_fixture.h"

using namespace test_support;

namespace {

// Frame 0: a still type-2 enemy at (400, 205) carrying the life bonus.
// Frame 150: a still type-0 enemy at (300, 200), which fires at the ship.
// Frame 500: the end record.
const char kFixtureLevel[] =
    "0\n"
    "1 2 3 400 205 0 0\n"
    "150\n"
    "1 0 0 300 200 0 0\n"
    "500\n"
    "-1 0 0\n";

TEST(CombatPlaythrough, ScoreLivesAndSlotsAtCheckpoints) {
  CombatWorld game(3);
  LevelState level;
  start_script_level(game, level, kFixtureLevel);
  Enemy &slot = game.enemies[0];

  // One shot, fired in frame 0 from (60, 220), 6 pixels a frame.
  key[KEY_SPACE] = 1;
  run_to_frame(game, level, 1);
  key[KEY_SPACE] = 0;
  EXPECT_EQ(slot.state, ENEMY_FLYING);
  EXPECT_EQ(slot.type, 2);
  EXPECT_EQ(game.player.shots[0].state, 1);
  EXPECT_EQ(game.player.shots[0].x, 66);

  // After 52 moves the shot (372..402) reaches the enemy (400..420).
  run_to_frame(game, level, 51);
  EXPECT_EQ(slot.state, ENEMY_FLYING);
  EXPECT_EQ(game.player.score, 0);
  run_to_frame(game, level, 52);
  EXPECT_EQ(slot.state, ENEMY_EXPLODING);
  EXPECT_EQ(game.player.shots[0].state, 0);
  EXPECT_EQ(game.player.score, 300);
  EXPECT_EQ(game.player.life_points, 300);
  EXPECT_EQ(game.bonuses[0].active, 1);
  EXPECT_EQ(game.bonuses[0].kind, BONUS_LIFE);
  EXPECT_EQ(game.bonuses[0].x, 400);

  // Hit in frame 51: exploding through frame 99, free after frame 100.
  run_to_frame(game, level, 100);
  EXPECT_EQ(slot.state, ENEMY_EXPLODING);
  run_to_frame(game, level, 101);
  EXPECT_EQ(slot.state, ENEMY_FREE);

  // The bonus drifts 4 a frame and meets the ship (10..60) at x 56.
  run_to_frame(game, level, 137);
  EXPECT_EQ(game.bonuses[0].active, 1);
  EXPECT_EQ(game.bonuses[0].x, 60);
  EXPECT_EQ(game.player.lives, 3);
  run_to_frame(game, level, 138);
  EXPECT_EQ(game.bonuses[0].active, 0);
  EXPECT_EQ(game.player.lives, 4);
  EXPECT_EQ(game.player.score, 400);

  // Frame 150: the type-0 enemy takes the freed slot 0 and fires at once
  // from (265, 215); its second shot leaves in frame 156, once the first
  // is more than 70 pixels ahead.
  run_to_frame(game, level, 151);
  EXPECT_EQ(slot.state, ENEMY_FLYING);
  EXPECT_EQ(slot.type, 0);
  EXPECT_EQ(slot.shots[0].state, 1);
  EXPECT_EQ(slot.shots[0].x, 259);
  EXPECT_EQ(slot.shots[0].y, 215);
  run_to_frame(game, level, 156);
  EXPECT_EQ(slot.shots[1].state, 0);
  run_to_frame(game, level, 157);
  EXPECT_EQ(slot.shots[1].state, 1);
  EXPECT_EQ(slot.last_shot, 1);

  // The first shot reaches the ship at x 55 in frame 184.
  run_to_frame(game, level, 184);
  EXPECT_EQ(game.player.state, SHIP_ALIVE);
  run_to_frame(game, level, 185);
  EXPECT_EQ(game.player.state, SHIP_EXPLODING);
  EXPECT_EQ(game.player.lives, 3);
  EXPECT_EQ(slot.shots[0].state, 0);

  // The second shot passes through the exploding ship and is released
  // at x -35 in frame 205.
  run_to_frame(game, level, 205);
  EXPECT_EQ(slot.shots[1].state, 1);
  EXPECT_EQ(slot.shots[1].x, -29);
  run_to_frame(game, level, 206);
  EXPECT_EQ(slot.shots[1].state, 0);

  // 49 frames of explosion, then the invulnerable respawn in frame 233.
  run_to_frame(game, level, 233);
  EXPECT_EQ(game.player.state, SHIP_EXPLODING);
  EXPECT_EQ(game.player.width, 65);
  run_to_frame(game, level, 234);
  EXPECT_EQ(game.player.state, SHIP_INVULNERABLE);
  EXPECT_EQ(game.player.invulnerable_since, 234);
  EXPECT_EQ(game.player.width, 50);
  EXPECT_EQ(game.player.height, 50);

  // The still enemy ends its 236-point path in frame 385.
  run_to_frame(game, level, 385);
  EXPECT_EQ(slot.state, ENEMY_FLYING);
  run_to_frame(game, level, 386);
  EXPECT_EQ(slot.state, ENEMY_FREE);

  // 200 frames of invulnerability.
  run_to_frame(game, level, 433);
  EXPECT_EQ(game.player.state, SHIP_INVULNERABLE);
  run_to_frame(game, level, 434);
  EXPECT_EQ(game.player.state, SHIP_ALIVE);

  run_to_frame(game, level, 500);
  EXPECT_EQ(game.level_result, LEVEL_RUNNING);
  run_to_frame(game, level, 501);
  EXPECT_EQ(game.level_result, LEVEL_NEXT);
  EXPECT_EQ(game.player.score, 400);
  EXPECT_EQ(game.player.lives, 3);
  EXPECT_EQ(game.player.special_ammo, 5);
  for (const Enemy &e : game.enemies) EXPECT_EQ(e.state, ENEMY_FREE);
  for (const Bonus &b : game.bonuses) EXPECT_EQ(b.active, 0);
}

}  // namespace
