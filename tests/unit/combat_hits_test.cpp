// The enemies' collision pass: the order of the tests, what each hit costs
// or scores, ramming, the special weapon's blast and the extra life.
#include <gtest/gtest.h>

#include "play/collision.h"
#include "play/hits.h"
#include "play/ship.h"
#include "tests/support/case_names.h"
#include "tests/support/combat_fixture.h"

using namespace test_support;

namespace {

class HitsTest : public testing::Test {
 protected:
  CombatWorld world;
  void SetUp() override {
    player.x = 10;
    player.y = 60;  // out of the way of everything below
  }
};

class ShotOverEnemyAndItsShot : public testing::TestWithParam<int> {
 protected:
  CombatWorld world;
};

// The enemy's shot 0 is tested before the enemy, its shot 1 after it.
TEST_P(ShotOverEnemyAndItsShot, FirstTestedTargetGoes) {
  int k = GetParam();
  Enemy &e = enemies[4];
  place_enemy(e, 0, 300, 200);  // 30x30, 200 points
  place_enemy_shot(e, k, 290, 212);
  place_ship_shot(2, 295, 210);
  int white = makecol(255, 255, 255);
  rectfill(back_buffer, 250, 150, 350, 250, white);
  enemy_collisions();
  EXPECT_EQ(player.shots[2].state, 0);
  if (k == 0) {
    EXPECT_EQ(e.state, ENEMY_FLYING);
    EXPECT_EQ(e.shots[0].state, 0);
    EXPECT_EQ(player.score, 50);
    EXPECT_EQ(getpixel(back_buffer, 290, 212), black);  // both shots erased
    EXPECT_EQ(getpixel(back_buffer, 324, 219), black);
    EXPECT_EQ(getpixel(back_buffer, 299, 199), white);
  } else {
    EXPECT_EQ(e.state, ENEMY_EXPLODING);
    EXPECT_EQ(e.shots[1].state, 1);
    EXPECT_EQ(player.score, 200);
    // The enemy's rectangle and a pixel more around it, and the shot's.
    EXPECT_EQ(getpixel(back_buffer, 299, 199), black);
    EXPECT_EQ(getpixel(back_buffer, 331, 231), black);
    EXPECT_EQ(getpixel(back_buffer, 332, 232), white);
  }
  EXPECT_EQ(player.life_points, player.score);
}

INSTANTIATE_TEST_SUITE_P(ShotIndex, ShotOverEnemyAndItsShot,
                         testing::Values(0, 1));

TEST_F(HitsTest, ShotOverTwoEnemiesDestroysLowerSlot) {
  place_enemy(enemies[8], 1, 300, 200);
  place_enemy(enemies[3], 1, 300, 200);
  place_ship_shot(0, 290, 205);
  enemy_collisions();
  EXPECT_EQ(enemies[3].state, ENEMY_EXPLODING);
  EXPECT_EQ(enemies[8].state, ENEMY_FLYING);
  EXPECT_EQ(player.score, 400);
}

TEST_F(HitsTest, ExplodeEnemyCentresBlastOnCorner) {
  Enemy &e = enemies[0];
  place_enemy(e, 4, 400, 100, -2, 1);
  e.step = 10;  // at (380, 110)
  explode_enemy(e);
  EXPECT_EQ(e.state, ENEMY_EXPLODING);
  EXPECT_EQ(e.prev_x, 348);
  EXPECT_EQ(e.prev_y, 63);
  EXPECT_EQ(e.step, 0);
  EXPECT_EQ(e.path_x[59], 348);
  EXPECT_EQ(e.path_y[59], 63);
  EXPECT_EQ(e.path_x[60], 400 - 2 * 60);  // the rest of the path untouched
  EXPECT_EQ(e.width, 45);                 // until the next update
  EXPECT_EQ(e.sprite, dat_bitmap(explode_dat, 0));
}

struct RamCase {
  const char *name;
  int ship_state;
  int lives_after;
  int enemy_state_after;
  int enemy_shot_after;
};

class Ramming : public testing::TestWithParam<RamCase> {
 protected:
  CombatWorld world;
};

TEST_P(Ramming, CostsLifeOnlyWhenAlive) {
  const RamCase &c = GetParam();
  player.state = c.ship_state;
  place_enemy(enemies[0], 0, 40, 210, 0, 0, 3);
  place_enemy_shot(enemies[1], 0, 20, 220);
  place_enemy(enemies[1], 2, 500, 300);
  enemy_collisions();
  EXPECT_EQ(player.lives, c.lives_after);
  EXPECT_EQ(enemies[0].state, c.enemy_state_after);
  EXPECT_EQ(player.score, 0);
  EXPECT_EQ(bonuses[0].active, 0);  // rammed enemies drop nothing
  // The later slot's shot over the ship is released only if the ship is
  // still touchable after slot 0's ram.
  EXPECT_EQ(enemies[1].shots[0].state, c.enemy_shot_after);
}

INSTANTIATE_TEST_SUITE_P(
    States, Ramming,
    testing::Values(RamCase{"alive", SHIP_ALIVE, 2, ENEMY_EXPLODING, 1},
                    RamCase{"invulnerable", SHIP_INVULNERABLE, 3,
                            ENEMY_EXPLODING, 0},
                    RamCase{"exploding", SHIP_EXPLODING, 3, ENEMY_FLYING, 1}),
    test_support::CaseName());

TEST_F(HitsTest, EnemyShotHitsShipAndBlanksIt) {
  player.y = 200;
  place_enemy(enemies[2], 2, 500, 300);
  place_enemy_shot(enemies[2], 1, 40, 220);
  rectfill(back_buffer, 10, 200, 60, 250, makecol(255, 255, 255));
  enemy_collisions();
  EXPECT_EQ(player.lives, 2);
  EXPECT_EQ(player.state, SHIP_EXPLODING);
  EXPECT_EQ(enemies[2].shots[1].state, 0);
  EXPECT_EQ(getpixel(back_buffer, 10, 200), black);
  EXPECT_EQ(getpixel(back_buffer, 60, 250), black);
}

TEST_F(HitsTest, ExplodingShipsShotsPassThroughEnemyShots) {
  player.state = SHIP_EXPLODING;
  place_enemy(enemies[0], 2, 500, 300);
  place_enemy_shot(enemies[0], 0, 300, 100);
  place_ship_shot(0, 295, 100);
  enemy_collisions();
  EXPECT_EQ(enemies[0].shots[0].state, 1);
  EXPECT_EQ(player.shots[0].state, 1);
  player.state = SHIP_ALIVE;
  enemy_collisions();
  EXPECT_EQ(enemies[0].shots[0].state, 0);
  EXPECT_EQ(player.shots[0].state, 0);
  EXPECT_EQ(player.score, 50);
}

TEST_F(HitsTest, StrayShotScoresOnEnemiesAndShots) {
  place_enemy(enemies[0], 5, 300, 200, 0, 0, 1);  // 500 points, drops kind 0
  init_shot(stray_shot, 290, 203, 290, 203, 1, player.shot_sprite);
  place_enemy(enemies[1], 2, 500, 300);
  place_enemy_shot(enemies[1], 0, 100, 300);
  enemy_collisions();
  EXPECT_EQ(enemies[0].state, ENEMY_EXPLODING);
  EXPECT_EQ(stray_shot.state, 0);
  EXPECT_EQ(player.score, 500);
  EXPECT_EQ(bonuses[0].active, 1);
  EXPECT_EQ(bonuses[0].x, 300);
  EXPECT_EQ(bonuses[0].y, 200);
  EXPECT_EQ(bonuses[0].kind, BONUS_WEAPON);

  // It never hits an exploding enemy; it does hit an enemy shot.
  init_shot(stray_shot, 290, 203, 290, 203, 1, player.shot_sprite);
  enemies[0].step = 0;
  enemies[0].path_x[0] = 300;
  enemies[0].path_y[0] = 200;
  enemy_collisions();
  EXPECT_EQ(stray_shot.state, 1);
  init_shot(stray_shot, 95, 300, 95, 300, 1, player.shot_sprite);
  enemy_collisions();
  EXPECT_EQ(stray_shot.state, 0);
  EXPECT_EQ(enemies[1].shots[0].state, 0);
  EXPECT_EQ(player.score, 550);
}

// The blast of the special weapon destroys what it touches for no points
// and no bonus, for as long as it lasts.
TEST_F(HitsTest, SpecialBlastDestroysForNothing) {
  player.fire_special(30);
  player.special.x = 300;
  player.special.y = 200;
  detonate_special();  // blast 268..333 x 153..247
  place_enemy(enemies[0], 0, 320, 160, 0, 0, 2);
  place_enemy(enemies[1], 1, 100, 300);
  place_enemy_shot(enemies[1], 1, 280, 240);
  enemy_collisions();
  EXPECT_EQ(enemies[0].state, ENEMY_EXPLODING);
  EXPECT_EQ(enemies[1].state, ENEMY_FLYING);
  EXPECT_EQ(enemies[1].shots[1].state, 0);
  EXPECT_EQ(player.score, 0);
  EXPECT_EQ(bonuses[0].active, 0);
  EXPECT_EQ(player.special.timer, 0);  // not set off again

  // A flying weapon that touches an enemy is set off by it.
  player.special.state = SPECIAL_IDLE;
  player.fire_special(30);
  player.special.x = 110;
  player.special.y = 300;
  enemy_collisions();
  EXPECT_EQ(enemies[1].state, ENEMY_EXPLODING);
  EXPECT_EQ(player.special.state, SPECIAL_EXPLODING);
  EXPECT_EQ(player.special.x, 78);
}

// 4950 and a 400-point enemy make 5350; the next frame's check gives a
// life and drops the 350 over.
TEST_F(HitsTest, ExtraLifeAfterCrossing5000) {
  LevelState level;
  start_script_level(level, "1000000");
  player.life_points = 4950;
  place_enemy(enemies[0], 1, 300, 200);
  place_ship_shot(0, 276, 205);  // drawn, then moved to 282: overlaps
  run_frame_headless(level);
  EXPECT_EQ(enemies[0].state, ENEMY_EXPLODING);
  EXPECT_EQ(player.life_points, 5350);
  EXPECT_EQ(player.lives, 3);
  run_frame_headless(level);
  EXPECT_EQ(player.life_points, 0);
  EXPECT_EQ(player.lives, 4);
  EXPECT_EQ(player.score, 400);
}

}  // namespace
