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
  CombatWorld game;
  void SetUp() override {
    game.player.x = 10;
    game.player.y = 60;  // out of the way of everything below
  }
};

class ShotOverEnemyAndItsShot : public testing::TestWithParam<int> {
 protected:
  CombatWorld game;
};

// The enemy's shot 0 is tested before the enemy, its shot 1 after it.
TEST_P(ShotOverEnemyAndItsShot, FirstTestedTargetGoes) {
  int k = GetParam();
  Enemy &e = game.enemies[4];
  place_enemy(game, e, 0, 300, 200);  // 30x30, 200 points
  place_enemy_shot(game, e, k, 290, 212);
  place_ship_shot(game, 2, 295, 210);
  int white = makecol(255, 255, 255);
  rectfill(game.back_buffer, 250, 150, 350, 250, white);
  enemy_collisions(game);
  EXPECT_EQ(game.player.shots[2].state, 0);
  if (k == 0) {
    EXPECT_EQ(e.state, ENEMY_FLYING);
    EXPECT_EQ(e.shots[0].state, 0);
    EXPECT_EQ(game.player.score, 50);
    EXPECT_EQ(getpixel(game.back_buffer, 290, 212),
              game.black);  // both shots erased
    EXPECT_EQ(getpixel(game.back_buffer, 324, 219), game.black);
    EXPECT_EQ(getpixel(game.back_buffer, 299, 199), white);
  } else {
    EXPECT_EQ(e.state, ENEMY_EXPLODING);
    EXPECT_EQ(e.shots[1].state, 1);
    EXPECT_EQ(game.player.score, 200);
    // The enemy's rectangle and a pixel more around it, and the shot's.
    EXPECT_EQ(getpixel(game.back_buffer, 299, 199), game.black);
    EXPECT_EQ(getpixel(game.back_buffer, 331, 231), game.black);
    EXPECT_EQ(getpixel(game.back_buffer, 332, 232), white);
  }
  EXPECT_EQ(game.player.life_points, game.player.score);
}

INSTANTIATE_TEST_SUITE_P(ShotIndex, ShotOverEnemyAndItsShot,
                         testing::Values(0, 1));

TEST_F(HitsTest, ShotOverTwoEnemiesDestroysLowerSlot) {
  place_enemy(game, game.enemies[8], 1, 300, 200);
  place_enemy(game, game.enemies[3], 1, 300, 200);
  place_ship_shot(game, 0, 290, 205);
  enemy_collisions(game);
  EXPECT_EQ(game.enemies[3].state, ENEMY_EXPLODING);
  EXPECT_EQ(game.enemies[8].state, ENEMY_FLYING);
  EXPECT_EQ(game.player.score, 400);
}

TEST_F(HitsTest, ExplodeEnemyCentresBlastOnCorner) {
  Enemy &e = game.enemies[0];
  place_enemy(game, e, 4, 400, 100, -2, 1);
  e.step = 10;  // at (380, 110)
  explode_enemy(game, e);
  EXPECT_EQ(e.state, ENEMY_EXPLODING);
  EXPECT_EQ(e.prev_x, 348);
  EXPECT_EQ(e.prev_y, 63);
  EXPECT_EQ(e.step, 0);
  EXPECT_EQ(e.path_x[59], 348);
  EXPECT_EQ(e.path_y[59], 63);
  EXPECT_EQ(e.path_x[60], 400 - 2 * 60);  // the rest of the path untouched
  EXPECT_EQ(e.width, 45);                 // until the next update
  EXPECT_EQ(e.sprite, dat_bitmap(game.explode_dat, 0));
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
  CombatWorld game;
};

TEST_P(Ramming, CostsLifeOnlyWhenAlive) {
  const RamCase &c = GetParam();
  game.player.state = static_cast<ShipState>(c.ship_state);
  place_enemy(game, game.enemies[0], 0, 40, 210, 0, 0, 3);
  place_enemy_shot(game, game.enemies[1], 0, 20, 220);
  place_enemy(game, game.enemies[1], 2, 500, 300);
  enemy_collisions(game);
  EXPECT_EQ(game.player.lives, c.lives_after);
  EXPECT_EQ(game.enemies[0].state, c.enemy_state_after);
  EXPECT_EQ(game.player.score, 0);
  EXPECT_EQ(game.bonuses[0].active, 0);  // rammed enemies drop nothing
  // The later slot's shot over the ship is released only if the ship is
  // still touchable after slot 0's ram.
  EXPECT_EQ(game.enemies[1].shots[0].state, c.enemy_shot_after);
}

INSTANTIATE_TEST_SUITE_P(
    States, Ramming,
    testing::Values(RamCase{"alive", SHIP_ALIVE, 2, ENEMY_EXPLODING, 1},
                    RamCase{"invulnerable", SHIP_INVULNERABLE, 3,
                            ENEMY_EXPLODING, 0},
                    RamCase{"exploding", SHIP_EXPLODING, 3, ENEMY_FLYING, 1}),
    test_support::CaseName());

TEST_F(HitsTest, EnemyShotHitsShipAndBlanksIt) {
  game.player.y = 200;
  place_enemy(game, game.enemies[2], 2, 500, 300);
  place_enemy_shot(game, game.enemies[2], 1, 40, 220);
  rectfill(game.back_buffer, 10, 200, 60, 250, makecol(255, 255, 255));
  enemy_collisions(game);
  EXPECT_EQ(game.player.lives, 2);
  EXPECT_EQ(game.player.state, SHIP_EXPLODING);
  EXPECT_EQ(game.enemies[2].shots[1].state, 0);
  EXPECT_EQ(getpixel(game.back_buffer, 10, 200), game.black);
  EXPECT_EQ(getpixel(game.back_buffer, 60, 250), game.black);
}

TEST_F(HitsTest, ExplodingShipsShotsPassThroughEnemyShots) {
  game.player.state = SHIP_EXPLODING;
  place_enemy(game, game.enemies[0], 2, 500, 300);
  place_enemy_shot(game, game.enemies[0], 0, 300, 100);
  place_ship_shot(game, 0, 295, 100);
  enemy_collisions(game);
  EXPECT_EQ(game.enemies[0].shots[0].state, 1);
  EXPECT_EQ(game.player.shots[0].state, 1);
  game.player.state = SHIP_ALIVE;
  enemy_collisions(game);
  EXPECT_EQ(game.enemies[0].shots[0].state, 0);
  EXPECT_EQ(game.player.shots[0].state, 0);
  EXPECT_EQ(game.player.score, 50);
}

TEST_F(HitsTest, StrayShotScoresOnEnemiesAndShots) {
  place_enemy(game, game.enemies[0], 5, 300, 200, 0, 0,
              1);  // 500 points, drops kind 0
  init_shot(game.stray_shot, 290, 203, 290, 203, 1, game.player.shot_sprite);
  place_enemy(game, game.enemies[1], 2, 500, 300);
  place_enemy_shot(game, game.enemies[1], 0, 100, 300);
  enemy_collisions(game);
  EXPECT_EQ(game.enemies[0].state, ENEMY_EXPLODING);
  EXPECT_EQ(game.stray_shot.state, 0);
  EXPECT_EQ(game.player.score, 500);
  EXPECT_EQ(game.bonuses[0].active, 1);
  EXPECT_EQ(game.bonuses[0].x, 300);
  EXPECT_EQ(game.bonuses[0].y, 200);
  EXPECT_EQ(game.bonuses[0].kind, BONUS_WEAPON);

  // It never hits an exploding enemy; it does hit an enemy shot.
  init_shot(game.stray_shot, 290, 203, 290, 203, 1, game.player.shot_sprite);
  game.enemies[0].step = 0;
  game.enemies[0].path_x[0] = 300;
  game.enemies[0].path_y[0] = 200;
  enemy_collisions(game);
  EXPECT_EQ(game.stray_shot.state, 1);
  init_shot(game.stray_shot, 95, 300, 95, 300, 1, game.player.shot_sprite);
  enemy_collisions(game);
  EXPECT_EQ(game.stray_shot.state, 0);
  EXPECT_EQ(game.enemies[1].shots[0].state, 0);
  EXPECT_EQ(game.player.score, 550);
}

// The blast of the special weapon destroys what it touches for no points
// and no bonus, for as long as it lasts.
TEST_F(HitsTest, SpecialBlastDestroysForNothing) {
  game.player.fire_special(30, dat_bitmap(game.level_dat, LEVEL_DAT_SPECIAL));
  game.player.special.x = 300;
  game.player.special.y = 200;
  detonate_special(game);  // blast 268..333 x 153..247
  place_enemy(game, game.enemies[0], 0, 320, 160, 0, 0, 2);
  place_enemy(game, game.enemies[1], 1, 100, 300);
  place_enemy_shot(game, game.enemies[1], 1, 280, 240);
  enemy_collisions(game);
  EXPECT_EQ(game.enemies[0].state, ENEMY_EXPLODING);
  EXPECT_EQ(game.enemies[1].state, ENEMY_FLYING);
  EXPECT_EQ(game.enemies[1].shots[1].state, 0);
  EXPECT_EQ(game.player.score, 0);
  EXPECT_EQ(game.bonuses[0].active, 0);
  EXPECT_EQ(game.player.special.timer, 0);  // not set off again

  // A flying weapon that touches an enemy is set off by it.
  game.player.special.state = SPECIAL_IDLE;
  game.player.fire_special(30, dat_bitmap(game.level_dat, LEVEL_DAT_SPECIAL));
  game.player.special.x = 110;
  game.player.special.y = 300;
  enemy_collisions(game);
  EXPECT_EQ(game.enemies[1].state, ENEMY_EXPLODING);
  EXPECT_EQ(game.player.special.state, SPECIAL_EXPLODING);
  EXPECT_EQ(game.player.special.x, 78);
}

// 4950 and a 400-point enemy make 5350; the next frame's check gives a
// life and drops the 350 over.
TEST_F(HitsTest, ExtraLifeAfterCrossing5000) {
  LevelState level;
  start_script_level(game, level, "1000000");
  game.player.life_points = 4950;
  place_enemy(game, game.enemies[0], 1, 300, 200);
  place_ship_shot(game, 0, 276, 205);  // drawn, then moved to 282: overlaps
  run_frame_headless(game, level);
  EXPECT_EQ(game.enemies[0].state, ENEMY_EXPLODING);
  EXPECT_EQ(game.player.life_points, 5350);
  EXPECT_EQ(game.player.lives, 3);
  run_frame_headless(game, level);
  EXPECT_EQ(game.player.life_points, 0);
  EXPECT_EQ(game.player.lives, 4);
  EXPECT_EQ(game.player.score, 400);
}

}  // namespace
