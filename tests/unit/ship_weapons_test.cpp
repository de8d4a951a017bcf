// The ship's weapons and lives: the fire-rate rule, the special weapon's
// flight, timers, blast and collisions, the ship's explosion and respawn.
#include <gtest/gtest.h>

#include "play/collision.h"
#include "play/ship.h"
#include "tests/support/case_names.h"
#include "tests/support/combat_fixture.h"

using namespace test_support;

namespace {

// A script whose first record is far away: the level just runs.
const char kQuietLevel[] = "1000000";

class ShipTest : public testing::Test {
 protected:
  CombatWorld game;
  LevelState level;
  void SetUp() override { start_script_level(game, level, kQuietLevel); }
};

struct FireRateCase {
  const char *name;
  int state, x, y;  // the last shot, ship at (100, 200)
  bool allowed;
};

class FireRate : public testing::TestWithParam<FireRateCase> {
 protected:
  CombatWorld game;
};

TEST_P(FireRate, LastShotMustBeOutOfTheWay) {
  const FireRateCase &c = GetParam();
  game.player.x = 100;
  game.player.y = 200;
  game.player.last_shot = 2;
  init_shot(game.player.shots[2], c.x, c.y, c.x, c.y, c.state,
            game.player.shot_sprite);
  EXPECT_EQ(fire_allowed(game.player), c.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FireRate,
    testing::Values(FireRateCase{"free", 0, 150, 220, true},
                    FireRateCase{"90_ahead", 1, 190, 220, false},
                    FireRateCase{"91_ahead", 1, 191, 220, true},
                    FireRateCase{"at_band_top", 1, 150, 210, false},
                    FireRateCase{"above_band", 1, 150, 209, true},
                    FireRateCase{"at_band_bottom", 1, 150, 230, false},
                    FireRateCase{"below_band", 1, 150, 231, true}),
    test_support::CaseName());

TEST_F(ShipTest, RemovedLastSlotAllowsFiring) {
  place_ship_shot(game, 4, 100, 220);
  game.player.last_shot = 5;  // the slot a bonus took away
  EXPECT_TRUE(fire_allowed(game.player));
}

// Held fire from a still ship: a shot every 7 frames until all 5 slots fly;
// slot 0 leaves the right edge in frame 96 and fires again in frame 97.
TEST_F(ShipTest, HeldFireStreamsAndRefillsFromTheRightEdge) {
  key[KEY_SPACE] = 1;
  for (int n = 0; n < 98; n++) {
    run_frame_headless(game, level);
    SCOPED_TRACE(n);
    int in_flight = 0;
    for (const Shot &s : game.player.shots) in_flight += s.state;
    int expected = n < 35 ? n / 7 + 1 : n < 96 ? 5 : n == 96 ? 4 : 5;
    ASSERT_EQ(in_flight, expected);
  }
  EXPECT_EQ(game.player.last_shot, 0);
  EXPECT_EQ(game.player.shots[0].x, 66);  // fired at 60 in frame 97, drawn once
  EXPECT_EQ(game.player.shots[0].y, 220);
  EXPECT_EQ(game.player.shots[0].sprite, dat_bitmap(game.level_dat, 6));
}

struct SpecialTimingCase {
  const char *name;
  bool held;
  int armed_after, exploding_after, idle_after;  // frame numbers
};

class SpecialTiming : public testing::TestWithParam<SpecialTimingCase> {
 protected:
  CombatWorld game;
  LevelState level;
};

// Launched in frame 0: with the key left alone it flies 150 frames and
// explodes 100 later; held, it stops and detonates 26 frames apart.
TEST_P(SpecialTiming, StopsAndDetonates) {
  const SpecialTimingCase &c = GetParam();
  start_script_level(game, level, kQuietLevel);
  int armed = -1, exploding = -1, idle = -1;
  for (int n = 0; n < 320 && idle < 0; n++) {
    key[KEY_LCONTROL] = n == 0 || (c.held && exploding < 0);
    run_frame_headless(game, level);
    int state = game.player.special.state;
    if (armed < 0 && state == SPECIAL_ARMED) armed = n;
    if (exploding < 0 && state == SPECIAL_EXPLODING) exploding = n;
    if (exploding >= 0 && idle < 0 && state == SPECIAL_IDLE) idle = n;
  }
  EXPECT_EQ(armed, c.armed_after);
  EXPECT_EQ(exploding, c.exploding_after);
  EXPECT_EQ(idle, c.idle_after);
  EXPECT_EQ(game.player.special_ammo, 4);
  EXPECT_EQ(game.player.state, SHIP_ALIVE);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SpecialTiming,
    testing::Values(SpecialTimingCase{"left_alone", false, 149, 249, 298},
                    // The key's detonation comes before the frame's timer
                    // step, which already advances the blast once.
                    SpecialTimingCase{"held", true, 26, 52, 100}),
    test_support::CaseName());

TEST_F(ShipTest, SpecialKeyWithoutAmmoDoesNothing) {
  game.player.special_ammo = 0;
  key[KEY_LCONTROL] = 1;
  run_to_frame(game, level, 5);
  EXPECT_EQ(game.player.special.state, SPECIAL_IDLE);
}

TEST_F(ShipTest, DetonationBlanksWeaponAndCentresBlast) {
  ASSERT_EQ(game.player.fire_special(
                30, dat_bitmap(game.level_dat, LEVEL_DAT_SPECIAL)),
            1);
  game.player.special.x = 200;
  game.player.special.y = 150;
  rectfill(game.back_buffer, 200, 150, 220, 170, makecol(255, 255, 255));
  detonate_special(game);
  const Shot &sp = game.player.special;
  EXPECT_EQ(sp.state, SPECIAL_EXPLODING);
  EXPECT_EQ(sp.x, 168);
  EXPECT_EQ(sp.y, 103);
  EXPECT_EQ(sp.prev_x, 168);
  EXPECT_EQ(sp.prev_y, 103);
  EXPECT_EQ(sp.width, 65);
  EXPECT_EQ(sp.height, 94);
  EXPECT_EQ(sp.timer, 0);
  EXPECT_EQ(sp.sprite, dat_bitmap(game.explode_dat, 0));
  EXPECT_EQ(getpixel(game.back_buffer, 200, 150), game.black);
  EXPECT_EQ(getpixel(game.back_buffer, 220, 170), game.black);
}

TEST_F(ShipTest, SpecialIdlesPastRightEdge) {
  game.player.fire_special(30, dat_bitmap(game.level_dat, LEVEL_DAT_SPECIAL));
  game.player.special.x = 640;
  special_leaving(game);
  EXPECT_EQ(game.player.special.state, SPECIAL_FLYING);
  game.player.special.x = 641;
  special_leaving(game);
  EXPECT_EQ(game.player.special.state, SPECIAL_IDLE);
}

// Launched and fired together, the shot overlaps the weapon at once: it
// sets it off silently and for no points.
TEST_F(ShipTest, OwnShotDetonatesSpecialForNoPoints) {
  key[KEY_SPACE] = 1;
  key[KEY_LCONTROL] = 1;
  run_frame_headless(game, level);
  EXPECT_EQ(game.player.special.state, SPECIAL_EXPLODING);
  EXPECT_EQ(game.player.shots[0].state, 0);
  EXPECT_EQ(game.player.score, 0);
  EXPECT_EQ(game.player.life_points, 0);
}

TEST_F(ShipTest, StrayShotDetonatesSpecialForPoints) {
  game.player.fire_special(30, dat_bitmap(game.level_dat, LEVEL_DAT_SPECIAL));
  init_shot(game.stray_shot, game.player.special.x, game.player.special.y + 5,
            0, 0, 1, game.player.shot_sprite);
  special_collisions(game);
  EXPECT_EQ(game.player.special.state, SPECIAL_EXPLODING);
  EXPECT_EQ(game.stray_shot.state, 0);
  EXPECT_EQ(game.player.score, 150);
  EXPECT_EQ(game.player.life_points, 150);
}

// Flying right at 4 pixels a frame the ship catches its weapon (3 a frame).
TEST_F(ShipTest, ShipFlyingIntoSpecialLosesLife) {
  key[KEY_LCONTROL] = 1;
  run_frame_headless(game, level);
  key[KEY_LCONTROL] = 0;
  key[KEY_RIGHT] = 1;
  while (game.player.state == SHIP_ALIVE && level.frame < 50)
    run_frame_headless(game, level);
  EXPECT_EQ(game.player.state, SHIP_EXPLODING);
  EXPECT_EQ(game.player.lives, 2);
  EXPECT_EQ(game.player.special.state, SPECIAL_EXPLODING);
  // The blast meets the exploding ship again and again: no more lives go.
  key[KEY_RIGHT] = 0;
  run_to_frame(game, level, level.frame + 10);
  EXPECT_EQ(game.player.lives, 2);
}

// Launched before the hit, the weapon flies on at 3 pixels a frame through
// the ship's 49 frames of explosion and its respawn, away from the ship.
TEST_F(ShipTest, SpecialFliesOnThroughTheShipsExplosionAndRespawn) {
  key[KEY_LCONTROL] = 1;
  run_frame_headless(game, level);  // from (60, 215), drawn and moved to 63
  key[KEY_LCONTROL] = 0;
  run_to_frame(game, level, 6);
  hit_ship(game.player);
  run_to_frame(game, level, 56);
  EXPECT_EQ(game.player.state, SHIP_INVULNERABLE);
  EXPECT_EQ(game.player.x, 10);
  EXPECT_EQ(game.player.y, 200);
  EXPECT_EQ(game.player.lives, 2);
  EXPECT_EQ(game.player.special.state, SPECIAL_FLYING);
  EXPECT_EQ(game.player.special.x, 60 + 3 * 56);
  EXPECT_EQ(game.player.special.y, 215);
}

// The special key works while the ship explodes: the weapon leaves from the
// ship's corner and, touching the ship's own blast, goes off at no cost.
TEST_F(ShipTest, SpecialLaunchedFromTheExplodingShipGoesOffInItsBlast) {
  game.player.x = 300;
  game.player.y = 120;
  hit_ship(game.player);
  run_frame_headless(game, level);
  ASSERT_EQ(game.player.state, SHIP_EXPLODING);
  key[KEY_LCONTROL] = 1;
  run_frame_headless(game, level);
  EXPECT_EQ(game.player.special_ammo, 4);
  EXPECT_EQ(game.player.special.state, SPECIAL_EXPLODING);
  // Launched at (350, 135), moved to 353, then the blast's corner 32 to the
  // left and 47 up.
  EXPECT_EQ(game.player.special.x, 321);
  EXPECT_EQ(game.player.special.y, 88);
  EXPECT_EQ(game.player.lives, 2);
}

TEST_F(ShipTest, ExplosionThenInvulnerableRespawnAtStart) {
  game.player.x = 300;
  game.player.y = 120;
  hit_ship(game.player);
  EXPECT_EQ(game.player.lives, 2);
  EXPECT_EQ(game.player.death_frame, 0);
  hit_ship(game.player);  // exploding: costs nothing
  EXPECT_EQ(game.player.lives, 2);
  for (int counter = 0; counter < 48; counter++) {
    update_ship_explosion(game, 10 + counter);
    ASSERT_EQ(game.player.state, SHIP_EXPLODING);
    EXPECT_EQ(game.player.width, 65);
    EXPECT_EQ(game.player.height, 94);
    EXPECT_EQ(game.player.sprite, dat_bitmap(game.explode_dat, counter / 3));
    EXPECT_EQ(game.player.x, 300);  // the explosion stays at the ship's corner
  }
  update_ship_explosion(game, 58);
  EXPECT_EQ(game.player.state, SHIP_INVULNERABLE);
  EXPECT_EQ(game.player.invulnerable_since, 58);
  EXPECT_EQ(game.player.width, 50);
  EXPECT_EQ(game.player.height, 50);
  EXPECT_EQ(game.player.x, 10);
  EXPECT_EQ(game.player.y, 200);
  EXPECT_EQ(game.player.sprite, dat_bitmap(game.level_dat, LEVEL_DAT_SHIP));
  hit_ship(game.player);  // invulnerable: costs nothing
  EXPECT_EQ(game.player.lives, 2);
}

TEST(ShipLastLife, HardGameEndsFortyNineFramesAfterTheHit) {
  CombatWorld game(1);
  LevelState level;
  start_script_level(game, level, kQuietLevel);
  EXPECT_EQ(game.player.shot_count, 3);
  run_to_frame(game, level, 3);
  hit_ship(game.player);
  EXPECT_EQ(game.player.lives, 0);
  run_to_frame(game, level, 3 + 48);
  EXPECT_EQ(game.player.state, SHIP_EXPLODING);
  EXPECT_EQ(game.level_result, LEVEL_RUNNING);
  run_frame_headless(game, level);
  EXPECT_EQ(game.player.state, SHIP_DEAD);
  EXPECT_EQ(game.level_result, LEVEL_LOST);
}

TEST_F(ShipTest, ShotsPastRightEdgeAreFreedAndBlanked) {
  place_ship_shot(game, 0, 639, 100);
  place_ship_shot(game, 1, 640, 200);
  rectfill(game.back_buffer, 632, 200, 639, 210, makecol(255, 255, 255));
  release_shots(game);
  EXPECT_EQ(game.player.shots[0].state, 1);
  EXPECT_EQ(game.player.shots[1].state, 0);
  EXPECT_EQ(getpixel(game.back_buffer, 632, 205), game.black);
  for (int i = 0; i < game.player.shot_count; i++)
    place_ship_shot(game, i, 100, 100);
  EXPECT_EQ(game.player.fire_shot(), -1);
}

}  // namespace
