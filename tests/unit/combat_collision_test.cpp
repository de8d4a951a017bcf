// The pixel-exact collision test: rectangle edges, the 2-pixel sampling grid,
// oversize rectangles, A/B symmetry, and where each object is placed.
#include <gtest/gtest.h>

#include "play/collision.h"
#include "tests/support/case_names.h"
#include "tests/support/combat_fixture.h"
#include "tests/support/support.h"

using namespace test_support;

namespace {

// A sprite bitmap: filled solid or with the mask colour, then the block
// [fx0, fx1) x [fy0, fy1) set to the other one.
struct SpriteSpec {
  int w, h;
  bool solid;
  int fx0 = 0, fy0 = 0, fx1 = 0, fy1 = 0;
};

struct Placement {
  SpriteSpec sprite;
  int left, top, right, bottom;
};

struct CollisionCase {
  const char *name;
  Placement a, b;
  int expected;
};

BITMAP *make_sprite(const SpriteSpec &s) {
  int solid = makecol(255, 255, 255), mask = makecol(255, 0, 255);
  BITMAP *bmp = solid_bitmap(s.w, s.h, s.solid ? solid : mask);
  if (s.fx1 > s.fx0 && s.fy1 > s.fy0)
    rectfill(bmp, s.fx0, s.fy0, s.fx1 - 1, s.fy1 - 1, s.solid ? mask : solid);
  return bmp;
}

const SpriteSpec kSolid10{10, 10, true};
const SpriteSpec kEmpty10{10, 10, false};

class PixelCollision : public testing::TestWithParam<CollisionCase> {};

TEST_P(PixelCollision, AnswersTheSameWhicheverSpriteIsA) {
  const CollisionCase &c = GetParam();
  BITMAP *a = make_sprite(c.a.sprite), *b = make_sprite(c.b.sprite);
  EXPECT_EQ(pixel_collision(a, c.a.left, c.a.top, c.a.right, c.a.bottom, b,
                            c.b.left, c.b.top, c.b.right, c.b.bottom),
            c.expected);
  EXPECT_EQ(pixel_collision(b, c.b.left, c.b.top, c.b.right, c.b.bottom, a,
                            c.a.left, c.a.top, c.a.right, c.a.bottom),
            c.expected);
  destroy_bitmap(a);
  destroy_bitmap(b);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PixelCollision,
    testing::Values(
        CollisionCase{"same_rectangle",
                      {kSolid10, 0, 0, 10, 10},
                      {kSolid10, 0, 0, 10, 10},
                      1},
        CollisionCase{"touching_left_right",
                      {kSolid10, 0, 0, 10, 10},
                      {kSolid10, 10, 0, 20, 10},
                      0},
        CollisionCase{"touching_top_bottom",
                      {kSolid10, 0, 0, 10, 10},
                      {kSolid10, 0, 10, 10, 20},
                      0},
        CollisionCase{"touching_corner",
                      {kSolid10, 0, 0, 10, 10},
                      {kSolid10, 10, 10, 20, 20},
                      0},
        CollisionCase{"far_apart",
                      {kSolid10, 0, 0, 10, 10},
                      {kSolid10, 100, 100, 110, 110},
                      0},
        CollisionCase{"left_right_edges_coincide",
                      {kSolid10, 0, 0, 10, 10},
                      {kSolid10, 0, 5, 10, 15},
                      1},
        CollisionCase{"top_bottom_edges_coincide",
                      {kSolid10, 0, 0, 10, 10},
                      {kSolid10, 5, 0, 15, 10},
                      1},
        CollisionCase{"one_inside_other",
                      {{20, 20, true}, 0, 0, 20, 20},
                      {kSolid10, 5, 5, 15, 15},
                      1},
        CollisionCase{"wider_on_both_sides",
                      {{30, 4, true}, 0, 5, 30, 9},
                      {{10, 20, true}, 10, 0, 20, 20},
                      1},
        CollisionCase{"one_pixel_wide_overlap",
                      {kSolid10, 0, 0, 10, 10},
                      {kSolid10, 9, 0, 19, 10},
                      1},
        // One common solid pixel at the same place of the intersection:
        // found only at even offsets from its top-left corner.
        CollisionCase{"common_pixel_at_corner",
                      {{10, 10, false, 0, 0, 1, 1}, 0, 0, 10, 10},
                      {{10, 10, false, 0, 0, 1, 1}, 0, 0, 10, 10},
                      1},
        CollisionCase{"common_pixel_one_column_right",
                      {{10, 10, false, 1, 0, 2, 1}, 0, 0, 10, 10},
                      {{10, 10, false, 1, 0, 2, 1}, 0, 0, 10, 10},
                      0},
        CollisionCase{"common_pixel_one_row_down",
                      {{10, 10, false, 0, 1, 1, 2}, 0, 0, 10, 10},
                      {{10, 10, false, 0, 1, 1, 2}, 0, 0, 10, 10},
                      0},
        CollisionCase{"common_pixel_two_right_two_down",
                      {{10, 10, false, 2, 2, 3, 3}, 0, 0, 10, 10},
                      {{10, 10, false, 2, 2, 3, 3}, 0, 0, 10, 10},
                      1},
        // The grid starts at the intersection, not at a bitmap's corner:
        // column 1 of A is the intersection's first column.
        CollisionCase{"grid_from_intersection_corner",
                      {{10, 10, false, 1, 0, 2, 1}, 0, 0, 10, 10},
                      {{10, 10, false, 0, 0, 1, 1}, 1, 0, 11, 10},
                      1},
        CollisionCase{"two_pixel_wide_overlap_reads_first_column_only",
                      {kSolid10, 0, 0, 10, 10},
                      {{10, 10, true, 0, 0, 1, 10}, 8, 0, 18, 10},
                      0},
        CollisionCase{"solid_pixels_outside_intersection",
                      {{20, 10, true, 10, 0, 20, 10}, 0, 0, 20, 10},
                      {kSolid10, 10, 0, 20, 10},
                      0},
        // Outside its bitmap a rectangle reads -1, which counts as solid.
        CollisionCase{"oversize_rectangle_strip_is_solid",
                      {kEmpty10, 0, 0, 20, 10},
                      {kSolid10, 12, 0, 22, 10},
                      1},
        CollisionCase{"masked_sprites_never_collide",
                      {kEmpty10, 0, 0, 10, 10},
                      {kSolid10, 0, 0, 10, 10},
                      0}),
    test_support::CaseName());

class CollidePlacement : public testing::Test {
 protected:
  CombatWorld game;
};

// An enemy is placed at its current path point with its own width and
// height, not at its first point or with the bitmap's size.
TEST_F(CollidePlacement, EnemyAtCurrentPathPoint) {
  Enemy &e = game.enemies[0];
  place_enemy(game, e, 2, 300, 200, 10, 0);  // 20x20, moving right
  Shot shot = {};
  init_shot(shot, 345, 205, 345, 205, 1, game.player.shot_sprite);
  EXPECT_EQ(collide(shot, e), 0);  // step 0: enemy spans 300..320
  e.step = 3;                      // enemy spans 330..350
  EXPECT_EQ(collide(shot, e), 1);
  e.width = 14;  // narrowed: 330..344 stops short of the shot
  EXPECT_EQ(collide(shot, e), 0);
}

TEST_F(CollidePlacement, ShipAndBonusUseRecordSize) {
  Bonus bonus;
  init_bonus(bonus, 62, 210, 15, 15, 1, 0, dat_bitmap(game.bonus_dat, 0));
  EXPECT_EQ(collide(game.player, bonus), 0);  // ship 10..60
  game.player.width = 65;                     // 10..75: past the 50x50 bitmap
  EXPECT_EQ(collide(game.player, bonus), 1);
  EXPECT_EQ(
      pixel_collision(game.player.sprite, game.player.x, game.player.y,
                      game.player.x + 50, game.player.y + 50, bonus.sprite,
                      bonus.x, bonus.y, bonus.x + 15, bonus.y + 15),
      0);
}

}  // namespace
