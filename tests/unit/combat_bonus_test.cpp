// Bonuses: the drop, drift and release at the edges, the pickup and the
// effect of each kind, including the stray shot of the points bonus.
#include <gtest/gtest.h>

#include "play/bonus.h"
#include "play/hits.h"
#include "play/ship.h"
#include "tests/support/case_names.h"
#include "tests/support/combat_fixture.h"

using namespace test_support;

namespace {

// Drives the bonus code through its life in a CombatWorld: drop_bonus fills a slot from an enemy,
// move_and_draw_bonuses and release_bonuses carry it off the field, bonus_pickups hands it to the
// ship and apply_bonus gives the effect. The tests set up enemies, ship and slots directly, call
// one stage or a short loop of stages, then read the state back. GoogleTest builds a new fixture
// for each test and each table row, so slots, score and shots start afresh and no test depends on
// another.
class BonusTest : public testing::Test {
 protected:
  CombatWorld game;
};

TEST_F(BonusTest, DropAtEnemysCurrentPointIntoFirstFreeSlot) {
  Enemy &e = game.enemies[0];
  // The path moves by (-5, 2) a step, so step 3 is at (400 - 15, 100 + 6) = (385, 106). The bonus
  // must appear there, not at the path's first point.
  place_enemy(game, e, 4, 400, 100, -5, 2, 5);  // 45x30, carries kind 4
  e.step = 3;
  // Slot 0 is taken, which makes slot 1 the first free one.
  game.bonuses[0].active = 1;
  drop_bonus(game, e);
  const Bonus &b = game.bonuses[1];
  EXPECT_EQ(b.active, 1);
  EXPECT_EQ(b.kind, BONUS_SHOT_UP);
  EXPECT_EQ(b.x, 385);
  EXPECT_EQ(b.y, 106);
  EXPECT_EQ(b.prev_x, 385);
  EXPECT_EQ(b.prev_y, 106);
  EXPECT_EQ(b.width, 15);
  EXPECT_EQ(b.height, 15);
  EXPECT_EQ(b.sprite, dat_bitmap(game.bonus_dat, 4));
}

// Drops n > 0 give kind n - 1: the last kind drops, one past it nothing.
TEST_F(BonusTest, TheLastKindDropsAndOnePastItNothing) {
  place_enemy(game, game.enemies[0], 0, 300, 200, 0, 0, BONUS_KINDS);
  drop_bonus(game, game.enemies[0]);
  EXPECT_EQ(game.bonuses[0].active, 1);
  EXPECT_EQ(game.bonuses[0].kind, BONUS_SHOT_DOWN);
  // Slot 0 has to be free again, or the loop below would find the first drop still active.
  game.bonuses[0].active = 0;
  place_enemy(game, game.enemies[1], 0, 300, 200, 0, 0, BONUS_KINDS + 1);
  drop_bonus(game, game.enemies[1]);
  for (const Bonus &b : game.bonuses) EXPECT_EQ(b.active, 0);
}

TEST_F(BonusTest, NothingDroppedWithoutBonusOrFreeSlot) {
  for (int drop : {0, -3}) {
    place_enemy(game, game.enemies[0], 0, 300, 200, 0, 0, drop);
    drop_bonus(game, game.enemies[0]);
    for (const Bonus &b : game.bonuses) EXPECT_EQ(b.active, 0) << drop;
  }
  // Fills each slot with kind 0 (drop 1). The next enemy carries drop 3, so a slot wrongly reused
  // would show up as kind 2 instead of BONUS_WEAPON.
  for (int i = 0; i < BONUS_SLOTS; i++) {
    place_enemy(game, game.enemies[i], 0, 100 + 50 * i, 200, 0, 0, 1);
    drop_bonus(game, game.enemies[i]);
  }
  place_enemy(game, game.enemies[6], 0, 500, 300, 0, 0, 3);
  drop_bonus(game, game.enemies[6]);
  for (const Bonus &b : game.bonuses) {
    EXPECT_EQ(b.active, 1);
    EXPECT_EQ(b.kind, BONUS_WEAPON);
  }
}

// Rows 25 to 400 are kept; a bonus at 24 or 401 is released in its first pass.
struct DriftCase {
  const char *name;
  int y;
  int frames_on;  // move-and-release passes it stays active for
};

class BonusDrift : public testing::TestWithParam<DriftCase> {
 protected:
  CombatWorld game;
};

// Dropped at x 100: drawn first at 96, released once below -15 (at -16).
TEST_P(BonusDrift, ReleasedOffThePlayfield) {
  const DriftCase &c = GetParam();
  Bonus &b = game.bonuses[2];
  init_bonus(b, 100, c.y, 15, 15, 1, 0, dat_bitmap(game.bonus_dat, 0));
  int frames = 0;
  // The limit of 100 ends the loop if a bonus is never released; the frame count then fails the
  // check below.
  while (b.active && frames < 100) {
    move_and_draw_bonuses(game, game.back_buffer);
    if (frames == 0) {
      EXPECT_EQ(b.x, 96);
    }
    release_bonuses(game);
    frames++;
  }
  EXPECT_EQ(frames, c.frames_on);
  // A bonus moves 4 pixels left a pass: after 28 passes it is at -12 and stays, after 29 at 100 -
  // 4 * 29 = -16 and goes. The rows released at once never get that far, so x is checked for the
  // long runs only.
  if (c.frames_on == 29) {
    EXPECT_EQ(b.x, -16);
  }
  EXPECT_EQ(b.prev_y, c.y);
}

INSTANTIATE_TEST_SUITE_P(Rows, BonusDrift,
                         testing::Values(DriftCase{"mid_field", 200, 29},
                                         DriftCase{"lowest_top_row_kept", 25,
                                                   29},
                                         DriftCase{"above_the_field", 24, 1},
                                         DriftCase{"bottom_row_kept", 400, 29},
                                         DriftCase{"below_the_field", 401, 1}),
                         CaseName());

// The weapon bonus scores 100 points only when the score is already above 50. Special ammo goes up
// by one to at most 9, while the shot slot is added even when the ammo is full.
struct WeaponCase {
  const char *name;
  int score, ammo, shot_count;
  int score_after, ammo_after, shot_count_after;
};

class WeaponBonus : public testing::TestWithParam<WeaponCase> {
 protected:
  CombatWorld game;
};

TEST_P(WeaponBonus, PointsAndLimits) {
  const WeaponCase &c = GetParam();
  game.player.score = c.score;
  game.player.life_points = 10;
  game.player.special_ammo = c.ammo;
  while (game.player.shot_count < c.shot_count) game.player.add_shot();
  apply_bonus(game, BONUS_WEAPON, 0);
  EXPECT_EQ(game.player.score, c.score_after);
  // Life points rise by 100 whatever the score, so this is 110 even in the rows where the score
  // stays put.
  EXPECT_EQ(game.player.life_points, 110);
  EXPECT_EQ(game.player.special_ammo, c.ammo_after);
  EXPECT_EQ(game.player.shot_count, c.shot_count_after);
  EXPECT_EQ(static_cast<int>(game.player.shots.size()), c.shot_count_after);
  // The added slot must be free, ready for the next shot.
  EXPECT_EQ(game.player.shots.back().state, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WeaponBonus,
    testing::Values(WeaponCase{"no_score", 0, 5, 5, 0, 6, 6},
                    WeaponCase{"score_50_no_points", 50, 5, 5, 50, 6, 6},
                    WeaponCase{"score_51_points", 51, 5, 5, 151, 6, 6},
                    WeaponCase{"ammo_reaches_9", 60, 8, 9, 160, 9, 10},
                    WeaponCase{"ammo_stays_at_9", 60, 9, 10, 160, 9, 10}),
    CaseName());

// Each points bonus takes away one shot slot until a single one is left. From then on it still
// pays its 500 points but the last slot stays, so the ship can't lose its only shot.
TEST_F(BonusTest, PointsBonusWithOneSlotRemovesNothing) {
  while (game.player.shot_count > 1) apply_bonus(game, BONUS_POINTS, 0);
  int score = game.player.score;
  apply_bonus(game, BONUS_POINTS, 0);
  EXPECT_EQ(game.player.score, score + 500);
  EXPECT_EQ(game.player.shot_count, 1);
  EXPECT_EQ(game.player.shots.size(), 1u);
}

// The last slot, in flight, flies on as the stray shot and scores in full.
TEST_F(BonusTest, PointsBonusStrayShotStillScores) {
  place_ship_shot(game, 4, 200, 205);
  // Points last_shot at the slot about to be removed, leaving an index past the end of the
  // shortened list. fire_allowed has to cope with that index.
  game.player.last_shot = 4;
  apply_bonus(game, BONUS_POINTS, 0);
  EXPECT_EQ(game.player.shot_count, 4);
  EXPECT_EQ(game.player.shots.size(), 4u);
  EXPECT_EQ(game.stray_shot.state, 1);
  EXPECT_EQ(game.stray_shot.x, 200);
  EXPECT_EQ(game.stray_shot.sprite, game.player.shot_sprite);
  EXPECT_TRUE(fire_allowed(game.player));  // last_shot names the slot that went

  place_enemy(game, game.enemies[0], 5, 260, 200);  // 500 points
  // The shot moves when it is drawn, so drawing comes before the collision pass in each round. Ten
  // rounds bound the loop if it misses.
  for (int f = 0; f < 10 && game.enemies[0].state == ENEMY_FLYING; f++) {
    draw_stray_shot(game, game.back_buffer);
    enemy_collisions(game);
  }
  EXPECT_EQ(game.enemies[0].state, ENEMY_EXPLODING);
  EXPECT_EQ(game.stray_shot.state, 0);
  // 500 from the bonus and 500 from the type-5 enemy; life points grow by the same sums.
  EXPECT_EQ(game.player.score, 1000);
  EXPECT_EQ(game.player.life_points, 1000);
}

// The sprites form a ladder of level bitmaps 6, 7, 8, 0. Going up stops at 0 and going down stops
// at 6, so a bonus at either end changes nothing.
TEST_F(BonusTest, ShotSpriteLadder) {
  const int up[] = {7, 8, 0, 0};
  for (int expected : up) {
    apply_bonus(game, BONUS_SHOT_UP, 0);
    EXPECT_EQ(game.player.shot_sprite_index, expected);
    EXPECT_EQ(game.player.shot_sprite, dat_bitmap(game.level_dat, expected));
  }
  const int down[] = {8, 7, 6, 6};
  for (int expected : down) {
    apply_bonus(game, BONUS_SHOT_DOWN, 0);
    EXPECT_EQ(game.player.shot_sprite_index, expected);
    EXPECT_EQ(game.player.shot_sprite, dat_bitmap(game.level_dat, expected));
  }
  EXPECT_EQ(game.player.score, 0);
}

TEST_F(BonusTest, LifeInvulnerabilityAndUnknownKinds) {
  apply_bonus(game, BONUS_LIFE, 0);
  EXPECT_EQ(game.player.lives, 4);
  // The third argument is the current time, kept as the start of the invulnerability.
  apply_bonus(game, BONUS_INVULNERABLE, 77);
  EXPECT_EQ(game.player.state, SHIP_INVULNERABLE);
  EXPECT_EQ(game.player.invulnerable_since, 77);
  EXPECT_EQ(game.player.score, 200);
  EXPECT_EQ(game.player.life_points, 200);
  // Kinds outside the known ones are ignored: score and lives stay as they were.
  apply_bonus(game, 6, 0);
  apply_bonus(game, -1, 0);
  EXPECT_EQ(game.player.score, 200);
  EXPECT_EQ(game.player.lives, 4);
}

struct PickupCase {
  const char *name;
  int ship_state;
  bool picked;
};

class BonusPickup : public testing::TestWithParam<PickupCase> {
 protected:
  CombatWorld game;
};

TEST_P(BonusPickup, OnlyAliveOrInvulnerableShipTakesIt) {
  game.player.state = static_cast<ShipState>(GetParam().ship_state);
  // The bonus spans x 50 to 65 and the ship 10 to 60, so they overlap and only the ship's state
  // decides.
  init_bonus(game.bonuses[3], 50, 210, 15, 15, 1, BONUS_LIFE,
             dat_bitmap(game.bonus_dat, 2));
  bonus_pickups(game, 5);
  bool picked = GetParam().picked;
  EXPECT_EQ(game.bonuses[3].active, picked ? 0 : 1);
  EXPECT_EQ(game.player.lives, picked ? 4 : 3);
}

INSTANTIATE_TEST_SUITE_P(
    States, BonusPickup,
    testing::Values(PickupCase{"alive", SHIP_ALIVE, true},
                    PickupCase{"invulnerable", SHIP_INVULNERABLE, true},
                    PickupCase{"exploding", SHIP_EXPLODING, false},
                    PickupCase{"dead", SHIP_DEAD, false}),
    CaseName());

}  // namespace
