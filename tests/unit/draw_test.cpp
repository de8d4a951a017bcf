// Frame composition: erase rectangles, HUD texts and the starfield.
#include "play/draw.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "play/game.h"
#include "tests/support/game_fixture.h"

namespace {

int white() { return makecol(255, 255, 255); }

// Whether (x, y) was blanked, on a buffer that was white before the pass.
bool blanked(int x, int y) { return getpixel(back_buffer, x, y) == 0; }

struct Rect {
  int l, t, r, b;
};

void expect_exact_rect(const Rect &r, const char *what) {
  EXPECT_TRUE(blanked(r.l, r.t)) << what << " top-left";
  EXPECT_TRUE(blanked(r.r, r.b)) << what << " bottom-right (inclusive)";
  EXPECT_FALSE(blanked(r.l - 1, r.t)) << what << " left of it";
  EXPECT_FALSE(blanked(r.r + 1, r.b)) << what << " right of it";
  EXPECT_FALSE(blanked(r.l, r.t - 1)) << what << " above it";
  EXPECT_FALSE(blanked(r.r, r.b + 1)) << what << " below it";
}

TEST(ErasePass, EachObjectsRectangle) {
  GameFixture game;
  // Objects spread apart so their rectangles do not touch.
  player.prev_x = 100;
  player.prev_y = 300;
  player.special.prev_x = 300;
  player.special.prev_y = 300;
  player.special.width = 20;
  player.special.height = 20;
  stray_shot.x = 420;
  stray_shot.y = 320;
  stray_shot.prev_x = 430;
  Shot &shot = player.shots[2];
  shot.state = 1;
  shot.prev_x = 500;
  shot.prev_y = 100;
  Shot &parked = player.shots[3];  // a free slot is not erased
  parked.state = 0;
  parked.prev_x = 500;
  parked.prev_y = 200;
  clear_to_color(back_buffer, white());
  erase_pass();
  expect_exact_rect({100, 300, 150, 350}, "ship");
  expect_exact_rect({300, 300, 320, 320}, "special weapon");
  expect_exact_rect({410, 320, 460, 330}, "stray shot");
  expect_exact_rect({495, 95, 535, 115}, "ship shot");
  EXPECT_FALSE(blanked(510, 205)) << "free ship shot slot";
}

TEST(Hud, TextsAtTheirPlaces) {
  GameFixture game;
  player.lives = 4;
  player.score = 12345;
  fps = 50;
  player.state = SHIP_INVULNERABLE;
  draw_hud();
  BITMAP *expect = create_bitmap(640, 400);
  clear_bitmap(expect);
  blit(back_buffer, expect, 0, 0, 0, 0, 640, 400);
  textprintf_ex(expect, font, 605, 36, white(), 0, " %i", 4);
  textprintf_ex(expect, font, 50, 36, white(), 0, " %i", 12345);
  textprintf_centre_ex(expect, font, 320, 33, white(), 0, "fps: %i", 50);
  textprintf_centre_ex(expect, font, 320, 42, makecol(255, 0, 0), 0, "I");
  int differing = 0;
  for (int y = 0; y < 60; y++)
    for (int x = 0; x < 640; x++)
      if (getpixel(expect, x, y) != getpixel(back_buffer, x, y)) differing++;
  EXPECT_EQ(differing, 0);
  // Some red pixel of the marker.
  bool red = false;
  for (int y = 42; y < 50; y++)
    for (int x = 316; x < 324; x++)
      red |= getpixel(back_buffer, x, y) == makecol(255, 0, 0);
  EXPECT_TRUE(red);
  // Three blanks cover the marker once the ship is no longer invulnerable.
  player.state = SHIP_ALIVE;
  draw_hud();
  for (int y = 42; y < 50; y++)
    for (int x = 308; x < 332; x++)
      EXPECT_NE(getpixel(back_buffer, x, y), makecol(255, 0, 0));
  destroy_bitmap(expect);
}

TEST(Stars, InitialPatternComesFromRandInOrder) {
  GameFixture game;
  srand(7);
  init_stars();
  srand(7);
  for (int i = STAR_COUNT - 1; i >= 0; i--) {
    float x = static_cast<float>(rand() % 640);
    float y = static_cast<float>(rand() % 345 + 55);
    int layer = rand() % 3;
    ASSERT_EQ(stars[i].x, x);
    ASSERT_EQ(stars[i].y, y);
    ASSERT_EQ(stars[i].layer, layer);
    static const int shade[3] = {128, 220, 255};
    ASSERT_EQ(stars[i].red, shade[layer]);
  }
}

TEST(Stars, MoveByLayerAndWrapToTheRightEdge) {
  GameFixture game;
  for (int i = 0; i < STAR_COUNT; i++) stars[i] = {300, 100, 0, 128, 128, 128};
  stars[5] = {100.0f, 200.0f, 2, 255, 255, 255};
  stars[9] = {-0.5f, 300.0f, 1, 220, 220, 220};
  clear_bitmap(back_buffer);
  update_stars(back_buffer);
  EXPECT_FLOAT_EQ(stars[5].x, static_cast<float>(100.0 - 0.9));
  EXPECT_EQ(getpixel(back_buffer, 99, 200), makecol(255, 255, 255));
  // The wrapped star is drawn in the same frame at the right edge's new row.
  EXPECT_FLOAT_EQ(stars[9].x, static_cast<float>(640.0 - 0.6));
  EXPECT_GE(stars[9].y, 55);
  EXPECT_LE(stars[9].y, 399);
  EXPECT_EQ(getpixel(back_buffer, 639, static_cast<int>(stars[9].y)),
            makecol(220, 220, 220));
  // Next frame: the old pixel is erased.
  update_stars(back_buffer);
  EXPECT_EQ(getpixel(back_buffer, 99, 200), 0);
  EXPECT_EQ(getpixel(back_buffer, 98, 200), makecol(255, 255, 255));  // 98.2
}

}  // namespace
