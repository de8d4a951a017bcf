// Enemies: spawning onto paths, the path step and its bounds, the type-3
// pull, the firing rule, enemy shots, the slot table and the explosion.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "play/hits.h"
#include "play/level.h"
#include "play/script.h"
#include "tests/support/case_names.h"
#include "tests/support/combat_fixture.h"

using namespace test_support;

namespace {

// Follows enemies from spawn to free slot: init_enemy or a script record fills a slot and its
// path, update_enemies steps along it, enemy_fire_check or enemy_fire starts shots, draw_enemies
// draws and moves those shots, and enemy_collisions settles hits and releases spent shots. The
// tests call these stages by hand on a CombatWorld, so the order of calls inside a test is part of
// what it checks. Tables of cases pin the exact limits, usually with one value on each side. Each
// test or row has its own world.
class EnemyTest : public testing::Test {
 protected:
  CombatWorld game;
};

struct TypeCase {
  const char *name;
  int type, score, width, height;
};

class EnemyTypes : public testing::TestWithParam<TypeCase> {
 protected:
  CombatWorld game;
};

// A type's enemy at (300, 200): a shot over its last column or row brings
// it down for the type's points, a shot just past it misses; it is drawn
// with its type's sprite.
TEST_P(EnemyTypes, HitBoxPointsAndSprite) {
  const TypeCase &c = GetParam();
  // Two shots probe the right edge and two the bottom edge. For type 4 (45x30) a shot at x 344
  // hits and one at 345 misses; with x 290 a shot reaches into the enemy's columns, so y 229 hits
  // and y 230 misses.
  const struct {
    int x, y;
    bool hits;
  } shots[] = {{300 + c.width - 1, 200, true},
               {300 + c.width, 200, false},
               {290, 200 + c.height - 1, true},
               {290, 200 + c.height, false}};
  for (const auto &shot : shots) {
    SCOPED_TRACE(testing::Message() << shot.x << "," << shot.y);
    // A hit leaves the slot exploding and uses up the shot, so enemy, shot and score are set again
    // for each probe.
    place_enemy(game, game.enemies[0], c.type, 300, 200);
    place_ship_shot(game, 0, shot.x, shot.y);
    game.player.score = 0;
    enemy_collisions(game);
    EXPECT_EQ(game.enemies[0].state,
              shot.hits ? ENEMY_EXPLODING : ENEMY_FLYING);
    EXPECT_EQ(game.player.score, shot.hits ? c.score : 0);
  }
  place_enemy(game, game.enemies[0], c.type, 300, 200);
  // Blanks what the collision pass left behind, so the two corner pixels below can only come from
  // this draw. Together they show that the sprite fills its type's full width and height.
  clear_bitmap(game.back_buffer);
  draw_enemies(game, game.back_buffer);
  EXPECT_EQ(getpixel(game.back_buffer, 300, 200),
            CombatWorld::enemy_colour(c.type));
  EXPECT_EQ(getpixel(game.back_buffer, 300 + c.width - 1, 200 + c.height - 1),
            CombatWorld::enemy_colour(c.type));
}

INSTANTIATE_TEST_SUITE_P(Types, EnemyTypes,
                         testing::Values(TypeCase{"type_0", 0, 200, 30, 30},
                                         TypeCase{"type_1", 1, 400, 20, 20},
                                         TypeCase{"type_2", 2, 300, 20, 20},
                                         TypeCase{"type_3", 3, 300, 30, 30},
                                         TypeCase{"type_4", 4, 300, 45, 30},
                                         TypeCase{"type_5", 5, 500, 10, 15},
                                         TypeCase{"type_6", 6, 250, 25, 20}),
                         test_support::CaseName());

TEST_F(EnemyTest, PathsStartAtFirstPointAndLeaveShotsAlone) {
  Enemy &e = game.enemies[0];
  // A shot left from the slot's earlier enemy. Shots belong to the slot, so spawning a new enemy
  // must not cancel one in flight, although last_shot goes back to 0.
  place_enemy_shot(game, e, 1, 333, 222);
  e.last_shot = 1;
  // Four x, y pairs, the control points of the curve: it starts at (700, 100) and ends at (-60,
  // 300).
  const int spline[8] = {700, 100, 500, 400, 200, -50, -60, 300};
  init_enemy(game, e, spline, 0, 1, 0);
  EXPECT_EQ(e.path_x[0], 700);
  EXPECT_EQ(e.path_y[0], 100);
  // calc_spline works in fixed point: the end lands within a pixel.
  EXPECT_NEAR(e.path_x[PATH_POINTS - 1], -60, 1);
  EXPECT_NEAR(e.path_y[PATH_POINTS - 1], 300, 1);
  EXPECT_EQ(e.prev_x, 700);
  EXPECT_EQ(e.prev_y, 100);
  EXPECT_EQ(e.last_shot, 0);
  EXPECT_EQ(e.step, 0);
  // The previous occupant's shot flies on.
  EXPECT_EQ(e.shots[1].state, 1);
  EXPECT_EQ(e.shots[1].x, 333);

  // A straight path adds the step to the start once per point: point 1 is (650 - 3, 300 + 2), and
  // point 235 is still filled even though it lies far outside the field.
  place_enemy(game, e, 1, 650, 300, -3, 2);
  EXPECT_EQ(e.path_x[1], 647);
  EXPECT_EQ(e.path_y[1], 302);
  EXPECT_EQ(e.path_x[235], 650 - 3 * 235);
  EXPECT_EQ(e.path_y[235], 300 + 2 * 235);
}

// A record the script reader would drop still gives a slot that is safe to
// draw, move and test.
TEST_F(EnemyTest, UnknownTypeAndPathKindStaySafe) {
  Enemy &e = game.enemies[0];
  // With an unknown path kind only the first pair counts: the enemy stands at (300, 200) for the
  // whole path and the wild values after it are never used.
  const int points[8] = {300, 200, 9999, -9999, 1, 2, 3, 4};
  init_enemy(game, e, points, 7, 42, 99);
  EXPECT_EQ(e.sprite, nullptr);
  EXPECT_EQ(e.width, 0);
  EXPECT_EQ(e.path_x[235], 300);
  EXPECT_EQ(e.path_y[235], 200);
  // Puts the ship over the enemy's point. With no sprite and no width the enemy must still not ram
  // it.
  game.player.x = 290;
  game.player.y = 190;
  // 240 rounds outlast the 236 updates a standing enemy lives, so the slot is also seen to free
  // itself.
  for (int f = 0; f < 240; f++) {
    erase_enemies(game, game.back_buffer);
    draw_enemies(game, game.back_buffer);
    update_enemies(game);
    enemy_collisions(game);
  }
  EXPECT_EQ(e.state, ENEMY_FREE);
  EXPECT_EQ(game.player.state, SHIP_ALIVE);
}

// An enemy flies on while its point has x from -39 to 699 and y from 1 to 449; one pixel further
// on any side frees the slot.
struct BoundsCase {
  const char *name;
  int x, y;
  bool freed;
};

class EnemyBounds : public testing::TestWithParam<BoundsCase> {
 protected:
  CombatWorld game;
};

TEST_P(EnemyBounds, FreedWhenPointLeavesPlayfield) {
  const BoundsCase &c = GetParam();
  // One step from a point inside to the point under test.
  place_enemy(game, game.enemies[0], 0, 300, 200, c.x - 300, c.y - 200);
  // Moves from path point 0 to point 1. For x = -40 the step is -340, and 300 - 340 lands on the
  // point under test.
  update_enemies(game);
  EXPECT_EQ(game.enemies[0].state, c.freed ? ENEMY_FREE : ENEMY_FLYING)
      << c.x << "," << c.y;
}

INSTANTIATE_TEST_SUITE_P(
    Points, EnemyBounds,
    testing::Values(BoundsCase{"left_out_at_minus_40", -40, 200, true},
                    BoundsCase{"left_in_at_minus_39", -39, 200, false},
                    BoundsCase{"right_in_at_699", 699, 200, false},
                    BoundsCase{"right_out_at_700", 700, 200, true},
                    BoundsCase{"top_out_at_0", 300, 0, true},
                    BoundsCase{"top_in_at_1", 300, 1, false},
                    BoundsCase{"bottom_in_at_449", 300, 449, false},
                    BoundsCase{"bottom_out_at_450", 300, 450, true}),
    test_support::CaseName());

TEST_F(EnemyTest, StandingStillForThePathThenFreed) {
  Enemy &e = game.enemies[3];
  place_enemy(game, e, 0, 400, 200);
  // The path's last index is 235. Reaching it keeps the enemy flying; only the update after that,
  // with no point left, frees the slot.
  for (int i = 0; i < 235; i++) update_enemies(game);
  EXPECT_EQ(e.state, ENEMY_FLYING);
  EXPECT_EQ(e.step, 235);
  update_enemies(game);
  EXPECT_EQ(e.state, ENEMY_FREE);
}

// One or two enemies and the ship's expected movement after a single update. enemy_count tells how
// many entries of the array are used; the rest are zero and are not placed.
struct PullCase {
  const char *name;
  int ship_x, ship_y, ship_state;
  struct {
    int type, x, y, dx, dy;
  } enemy[2];
  int enemy_count;
  int dx, dy;  // expected ship movement
};

class TypeThreePull : public testing::TestWithParam<PullCase> {
 protected:
  CombatWorld game;
};

TEST_P(TypeThreePull, MovesShip) {
  const PullCase &c = GetParam();
  game.player.x = c.ship_x;
  game.player.y = c.ship_y;
  // Set before the update because only a ship that is alive or invulnerable is pulled.
  game.player.state = static_cast<ShipState>(c.ship_state);
  for (int i = 0; i < c.enemy_count; i++)
    place_enemy(game, game.enemies[i + 4], c.enemy[i].type, c.enemy[i].x,
                c.enemy[i].y, c.enemy[i].dx, c.enemy[i].dy);
  update_enemies(game);
  EXPECT_EQ(game.player.x - c.ship_x, c.dx);
  EXPECT_EQ(game.player.y - c.ship_y, c.dy);
}

// A type-3 enemy pulls the ship 2 pixels right or 1 left, and 2 up or down. Pulls add up: two
// enemies on the right move it from 100 to 104. An enemy close to level with the ship on an axis
// gives no pull on that axis, and a ship at or past its movement limits (x 0 or 588, y 51) isn't
// moved.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeThreePull,
    testing::Values(
        PullCase{"right_of_ship",
                 100,
                 200,
                 SHIP_ALIVE,
                 {{3, 400, 210, 0, 0}},
                 1,
                 2,
                 0},
        PullCase{"left_of_ship",
                 300,
                 200,
                 SHIP_ALIVE,
                 {{3, 100, 210, 0, 0}},
                 1,
                 -1,
                 0},
        PullCase{"two_to_the_right_add_up",
                 100,
                 200,
                 SHIP_ALIVE,
                 {{3, 400, 210, 0, 0}, {3, 500, 210, 0, 0}},
                 2,
                 4,
                 0},
        PullCase{"below_and_right",
                 100,
                 100,
                 SHIP_ALIVE,
                 {{3, 400, 300, 0, 0}},
                 1,
                 2,
                 2},
        PullCase{
            "above", 100, 300, SHIP_ALIVE, {{3, 120, 100, 0, 0}}, 1, 0, -2},
        // The new point (150) decides: the old one (151) would pull.
        PullCase{"uses_new_point",
                 100,
                 200,
                 SHIP_ALIVE,
                 {{3, 151, 210, -1, 0}},
                 1,
                 0,
                 0},
        PullCase{"invulnerable_ship_pulled",
                 100,
                 200,
                 SHIP_INVULNERABLE,
                 {{3, 400, 210, 0, 0}},
                 1,
                 2,
                 0},
        PullCase{"exploding_ship_not_pulled",
                 100,
                 200,
                 SHIP_EXPLODING,
                 {{3, 400, 210, 0, 0}},
                 1,
                 0,
                 0},
        PullCase{"ship_at_left_edge_not_pulled",
                 0,
                 200,
                 SHIP_ALIVE,
                 {{3, 400, 210, 0, 0}},
                 1,
                 0,
                 0},
        PullCase{"ship_at_top_limit_not_pulled",
                 100,
                 51,
                 SHIP_ALIVE,
                 {{3, 400, 300, 0, 0}},
                 1,
                 0,
                 0},
        PullCase{"ship_past_right_limit_not_pulled",
                 588,
                 200,
                 SHIP_ALIVE,
                 {{3, 680, 210, 0, 0}},
                 1,
                 0,
                 0},
        PullCase{"other_types_do_not_pull",
                 100,
                 200,
                 SHIP_ALIVE,
                 {{0, 400, 210, 0, 0}},
                 1,
                 0,
                 0}),
    test_support::CaseName());

// Describes the enemy, the ship's state and the shots already in flight, then whether
// enemy_fire_check should start a new one.
struct FireCase {
  const char *name;
  int type, x, y;
  int ship_state;
  int last_x, last_y;  // the slot's shot 0, in flight, or last_x = 0: free
  bool both_flying;
  bool fires;
};

class EnemyFiring : public testing::TestWithParam<FireCase> {
 protected:
  CombatWorld game;
};

TEST_P(EnemyFiring, FollowsFireRule) {
  const FireCase &c = GetParam();
  // The ship is 50 pixels high, so the band an enemy aims at is rows 200 to 249.
  game.player.x = 10;
  game.player.y = 200;
  game.player.state = static_cast<ShipState>(c.ship_state);
  Enemy &e = game.enemies[2];
  place_enemy(game, e, c.type, c.x, c.y);
  if (c.last_x != 0) place_enemy_shot(game, e, 0, c.last_x, c.last_y);
  // The second shot is parked far away, so being in flight is the only thing about it that can
  // matter.
  if (c.both_flying) place_enemy_shot(game, e, 1, 700, 700);
  enemy_fire_check(game);
  // With shot 0 in flight a new shot has to go into slot 1, otherwise into slot 0.
  int fired = c.last_x != 0 ? 1 : 0;
  EXPECT_EQ(e.shots[fired].state == 1 && !c.both_flying, c.fires);
  if (c.fires) {
    EXPECT_EQ(e.last_shot, fired);
    // The shot is 30 wide and starts 35 left of the enemy: from 300 it spans 265 to 295, clear of
    // the enemy by 5 pixels.
    EXPECT_EQ(e.shots[fired].x, c.x - 35);
    EXPECT_EQ(e.shots[fired].width, 30);
    EXPECT_EQ(e.shots[fired].height, 10);
    EXPECT_EQ(e.shots[fired].sprite, dat_bitmap(game.level_dat, 1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnemyFiring,
    testing::Values(
        FireCase{"top_in_band", 0, 300, 201, SHIP_ALIVE, 0, 0, false, true},
        FireCase{"top_on_ship_top", 0, 300, 200, SHIP_ALIVE, 0, 0, false, true},
        FireCase{"line_30_below_on_ship_top", 0, 300, 170, SHIP_ALIVE, 0, 0,
                 false, false},
        FireCase{"line_30_below_in_band", 0, 300, 171, SHIP_ALIVE, 0, 0, false,
                 true},
        FireCase{"top_on_band_bottom", 0, 300, 250, SHIP_ALIVE, 0, 0, false,
                 false},
        FireCase{"top_last_band_row", 0, 300, 249, SHIP_ALIVE, 0, 0, false,
                 true},
        FireCase{"level_with_ship", 0, 10, 210, SHIP_ALIVE, 0, 0, false, false},
        FireCase{"just_right_of_ship", 0, 11, 210, SHIP_ALIVE, 0, 0, false,
                 true},
        FireCase{"type_2_never_fires", 2, 300, 210, SHIP_ALIVE, 0, 0, false,
                 false},
        FireCase{"invulnerable_ship", 0, 300, 210, SHIP_INVULNERABLE, 0, 0,
                 false, false},
        FireCase{"exploding_ship", 0, 300, 210, SHIP_EXPLODING, 0, 0, false,
                 false},
        FireCase{"last_shot_70_ahead", 0, 300, 210, SHIP_ALIVE, 230, 210, false,
                 false},
        FireCase{"last_shot_71_ahead", 0, 300, 210, SHIP_ALIVE, 229, 210, false,
                 true},
        FireCase{"last_shot_10_above", 0, 300, 210, SHIP_ALIVE, 280, 200, false,
                 false},
        FireCase{"last_shot_11_above", 0, 300, 210, SHIP_ALIVE, 280, 199, false,
                 true},
        FireCase{"last_shot_30_below", 0, 300, 210, SHIP_ALIVE, 280, 240, false,
                 false},
        FireCase{"last_shot_31_below", 0, 300, 210, SHIP_ALIVE, 280, 241, false,
                 true},
        FireCase{"both_shots_flying", 0, 300, 210, SHIP_ALIVE, 100, 210, true,
                 false}),
    test_support::CaseName());

TEST_F(EnemyTest, ShotStartsAtHalfHeightAndIsReleasedPastLeftEdge) {
  game.player.y = 60;
  game.player.x = 300;
  Enemy &e = game.enemies[0];
  place_enemy(game, e, 5, 11, 300);  // 10x15
  // enemy_fire shoots without asking the firing rule. This enemy is left of the ship, where
  // enemy_fire_check would hold its fire.
  enemy_fire(game, e);
  EXPECT_EQ(e.shots[0].x, -24);
  // Half of the height of 15, rounded down, below the enemy's top: 300 + 7.
  EXPECT_EQ(e.shots[0].y, 307);
  draw_enemies(game, game.back_buffer);
  // Drawing shows the shot at its old place and then moves it 6 left, from -24 to -30. The
  // collision pass that follows releases a shot at -30, where its 30 columns have just left the
  // screen.
  EXPECT_EQ(e.shots[0].x, -30);
  EXPECT_EQ(e.shots[0].prev_x, 6);
  enemy_collisions(game);
  EXPECT_EQ(e.shots[0].state, 0);  // drawn once only

  // One pixel further right the shot starts at -23, and after one draw it stands at -29 with a
  // column still visible. It therefore lives for a second draw.
  place_enemy(game, e, 5, 12, 300);
  enemy_fire(game, e);
  draw_enemies(game, game.back_buffer);
  EXPECT_EQ(getpixel(game.back_buffer, 0, 307), CombatWorld::level_colour(1));
  enemy_collisions(game);
  EXPECT_EQ(e.shots[0].state, 1);  // at -29
  draw_enemies(game, game.back_buffer);
  enemy_collisions(game);
  EXPECT_EQ(e.shots[0].state, 0);
}

TEST_F(EnemyTest, FullTableDropsSpawnAndReadsOn) {
  std::ostringstream script;
  // The script opens with the time of its first record, and each record ends with the time of the
  // next. The zeros keep the run of spawns due in frame 0, so one call reads them until a later
  // time comes up.
  script << 0;
  for (int i = 0; i < ENEMY_SLOTS; i++)
    script << " 1 1 0 " << 100 + 20 * i << " 100 0 0 0";
  script << " 1 4 0 500 300 0 0 1";  // no slot: dropped
  script << " 1 6 0 500 300 0 0 5 -1 0 0";
  LevelState level;
  start_level(game, level, std::make_unique<std::istringstream>(script.str()));
  read_due_records(game, level);
  for (int i = 0; i < ENEMY_SLOTS; i++) {
    EXPECT_EQ(game.enemies[i].state, ENEMY_FLYING);
    EXPECT_EQ(game.enemies[i].type, 1);
  }
  // The record without a slot was still read to its end, including the time 1 of the record after
  // it. Leaving its fields unread would put the reader out of step with the script.
  EXPECT_EQ(level.next_event_time, 1);
  // Slot 5 is now the only free one, so the type-6 enemy due in frame 1 must land there.
  game.enemies[5].state = ENEMY_FREE;
  level.frame = 1;
  read_due_records(game, level);
  EXPECT_EQ(game.enemies[5].type, 6);
  EXPECT_EQ(game.enemies[5].path_x[0], 500);
}

// A type-5 enemy hit in frame N: its explosion is drawn from N + 1 to
// N + 49, cut to 10x15 in N + 1, image k in frames N + 3k + 2 .. N + 3k + 4.
TEST_F(EnemyTest, ExplosionShowsFortyNineFramesAtFixedPlace) {
  Enemy &e = game.enemies[7];
  place_enemy(game, e, 5, 300, 200);
  explode_enemy(game, e);
  // The blast is 65x94 and centred on the enemy's corner: 300 - 32 = 268 and 200 - 47 = 153.
  const int left = 268, top = 153;
  EXPECT_EQ(e.prev_x, left);
  EXPECT_EQ(e.prev_y, top);
  // Frame 50 runs only to check that the last image is wiped: the slot was freed at the end of
  // frame 49, yet erase_enemies must still clear its rectangle.
  for (int f = 1; f <= 50; f++) {
    SCOPED_TRACE(f);
    erase_enemies(game, game.back_buffer);
    draw_enemies(game, game.back_buffer);
    if (f == 50) {
      EXPECT_EQ(getpixel(game.back_buffer, left, top), game.black);
      break;
    }
    // Each image lasts three frames, and image 0 has the cut first frame as well. Frame 5 gives (5
    // - 2) / 3 = 1 and frame 49 gives image 15.
    int image = f == 1 ? 0 : (f - 2) / 3;
    EXPECT_EQ(getpixel(game.back_buffer, left, top),
              CombatWorld::explode_colour(image));
    // explode_enemy leaves the old 10x15 size in place until the next update, so in the first
    // frame the pixels just right of and below that size are still black.
    if (f == 1) {
      EXPECT_EQ(getpixel(game.back_buffer, left + 9, top + 14),
                CombatWorld::explode_colour(0));
      EXPECT_EQ(getpixel(game.back_buffer, left + 10, top), game.black);
      EXPECT_EQ(getpixel(game.back_buffer, left, top + 15), game.black);
    } else {
      EXPECT_EQ(getpixel(game.back_buffer, left + 64, top + 93),
                CombatWorld::explode_colour(image));
    }
    // The update comes after the draw, as it sets the image and size for the next frame and frees
    // the slot after the 49th.
    update_enemies(game);
    EXPECT_EQ(e.state, f == 49 ? ENEMY_FREE : ENEMY_EXPLODING);
  }
}

}  // namespace
