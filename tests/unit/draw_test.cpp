// Frame composition: erase rectangles, HUD texts and the starfield.
#include "play/draw.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "play/game.h"
#include "play/state.h"
#include "tests/support/game_fixture.h"

namespace {

int white() { return makecol(255, 255, 255); }

// Whether (x, y) was blanked, on a buffer that was white before the pass.
bool blanked(const Game &game, int x, int y) {
  return getpixel(game.back_buffer, x, y) == 0;
}

struct Rect {
  int l, t, r, b;
};

void expect_exact_rect(const Game &game, const Rect &r, const char *what) {
  EXPECT_TRUE(blanked(game, r.l, r.t)) << what << " top-left";
  EXPECT_TRUE(blanked(game, r.r, r.b)) << what << " bottom-right (inclusive)";
  EXPECT_FALSE(blanked(game, r.l - 1, r.t)) << what << " left of it";
  EXPECT_FALSE(blanked(game, r.r + 1, r.b)) << what << " right of it";
  EXPECT_FALSE(blanked(game, r.l, r.t - 1)) << what << " above it";
  EXPECT_FALSE(blanked(game, r.r, r.b + 1)) << what << " below it";
}

TEST(ErasePass, EachObjectsRectangle) {
  GameFixture game;
  // Objects spread apart so their rectangles do not touch.
  game.player.prev_x = 100;
  game.player.prev_y = 300;
  game.player.special.prev_x = 300;
  game.player.special.prev_y = 300;
  game.player.special.width = 20;
  game.player.special.height = 20;
  game.stray_shot.x = 420;
  game.stray_shot.y = 320;
  game.stray_shot.prev_x = 430;
  Shot &shot = game.player.shots[2];
  shot.state = 1;
  shot.prev_x = 500;
  shot.prev_y = 100;
  Shot &parked = game.player.shots[3];  // a free slot is not erased
  parked.state = 0;
  parked.prev_x = 500;
  parked.prev_y = 200;
  clear_to_color(game.back_buffer, white());
  erase_pass(game);
  expect_exact_rect(game, {100, 300, 150, 350}, "ship");
  expect_exact_rect(game, {300, 300, 320, 320}, "special weapon");
  expect_exact_rect(game, {410, 320, 460, 330}, "stray shot");
  expect_exact_rect(game, {495, 95, 535, 115}, "ship shot");
  EXPECT_FALSE(blanked(game, 510, 205)) << "free ship shot slot";
}

// One 8x8 character cell of the status panel as it must come out: its
// corner, its character (' ' for a blank) and the colour of its ink.
struct HudCell {
  int x, y;
  char c;
  int ink;
};

// Checks rows 25..55 of the back buffer, which held `untouched` before the
// HUD was drawn: each cell is its own glyph on black, each blank is all
// black, nothing outside the cells changed, and cells of one character are
// alike while cells of different characters differ.
void expect_hud(const Game &game, const std::vector<HudCell> &cells,
                int untouched) {
  int stray = 0, wrong_colour = 0;
  for (int y = 25; y <= 55; y++) {
    for (int x = 0; x < 640; x++) {
      int p = getpixel(game.back_buffer, x, y);
      const HudCell *in = nullptr;
      for (const HudCell &c : cells)
        if (x >= c.x && x < c.x + 8 && y >= c.y && y < c.y + 8) in = &c;
      if (!in)
        stray += p != untouched;
      else if (p != 0 && (in->c == ' ' || p != in->ink))
        wrong_colour++;
    }
  }
  EXPECT_EQ(stray, 0) << "pixels changed outside the texts";
  EXPECT_EQ(wrong_colour, 0) << "pixels neither ink nor black in the texts";
  auto same = [&](const HudCell &a, const HudCell &b) {
    for (int dy = 0; dy < 8; dy++)
      for (int dx = 0; dx < 8; dx++)
        if ((getpixel(game.back_buffer, a.x + dx, a.y + dy) != 0) !=
            (getpixel(game.back_buffer, b.x + dx, b.y + dy) != 0))
          return false;
    return true;
  };
  for (const HudCell &a : cells) {
    if (a.c == ' ') continue;
    int ink = 0;
    for (int dy = 0; dy < 8; dy++)
      for (int dx = 0; dx < 8; dx++)
        ink += getpixel(game.back_buffer, a.x + dx, a.y + dy) == a.ink;
    EXPECT_GT(ink, 0) << "no ink in '" << a.c << "' at " << a.x << "," << a.y;
    for (const HudCell &b : cells) {
      if (&a < &b && b.c != ' ') {
        EXPECT_EQ(same(a, b), a.c == b.c)
            << "'" << a.c << "' at " << a.x << "," << a.y << " and '" << b.c
            << "' at " << b.x << "," << b.y;
      }
    }
  }
}

// Lives 3, score 12345, fps 42, invulnerable: " 3" from (605, 36),
// " 12345" from (50, 36), "fps: 42" centred on 320 at y 33 (7 cells from
// 292), the red "I" centred on 320 at y 42 (from 316); once the ship is no
// longer invulnerable three blanks from 308 cover the marker.
TEST(Hud, TextsAtTheirPlaces) {
  GameFixture game;
  ASSERT_EQ(text_length(font, "I"), 8);
  ASSERT_EQ(text_height(font), 8);
  const int untouched = makecol(0, 0, 160), red = makecol(255, 0, 0);
  const int w = white();
  game.player.lives = 3;
  game.player.score = 12345;
  game.fps = 42;
  game.player.state = SHIP_INVULNERABLE;
  clear_to_color(game.back_buffer, untouched);
  draw_hud(game);
  std::vector<HudCell> cells = {
      {605, 36, ' ', w}, {613, 36, '3', w},                      // lives
      {50, 36, ' ', w},  {58, 36, '1', w},   {66, 36, '2', w},   // score
      {74, 36, '3', w},  {82, 36, '4', w},   {90, 36, '5', w},   //
      {292, 33, 'f', w}, {300, 33, 'p', w},  {308, 33, 's', w},  // fps
      {316, 33, ':', w}, {324, 33, ' ', w},  {332, 33, '4', w},  //
      {340, 33, '2', w}, {316, 42, 'I', red}};
  expect_hud(game, cells, untouched);

  game.player.state = SHIP_ALIVE;
  draw_hud(game);
  cells.back() = {308, 42, ' ', red};
  cells.push_back({316, 42, ' ', red});
  cells.push_back({324, 42, ' ', red});
  expect_hud(game, cells, untouched);
}

// The starfield the game never seeds: the C library's rand() from its
// start gives 1804289383, 846930886, 1681692777 for the last star (x, row,
// layer), then 1714636915, 1957747793, 424238335 and 719885386,
// 1649760492, 596516649 for the two before it.
TEST(Stars, FirstPatternOfARunFromTheUnseededRand) {
  GameFixture game;
  srand(1);  // the sequence of a generator that was never seeded
  init_stars(game);
  const struct {
    int index;
    float x, y;
    int layer, shade;
  } expected[] = {{STAR_COUNT - 1, 103, 101, 0, 128},
                  {STAR_COUNT - 2, 115, 153, 1, 220},
                  {STAR_COUNT - 3, 586, 217, 0, 128}};
  for (const auto &e : expected) {
    const Star &star = game.stars[e.index];
    SCOPED_TRACE(e.index);
    EXPECT_EQ(star.x, e.x);
    EXPECT_EQ(star.y, e.y);
    EXPECT_EQ(star.layer, e.layer);
    EXPECT_EQ(star.red, e.shade);
    EXPECT_EQ(star.green, e.shade);
    EXPECT_EQ(star.blue, e.shade);
  }
  // A second game in the same run goes on with the sequence.
  init_stars(game);
  EXPECT_NE(game.stars[STAR_COUNT - 1].x, 103);
}

TEST(Stars, MoveByLayerAndWrapToTheRightEdge) {
  GameFixture game;
  for (int i = 0; i < STAR_COUNT; i++)
    game.stars[i] = {300, 100, 0, 128, 128, 128};
  game.stars[5] = {100.0f, 200.0f, 2, 255, 255, 255};
  game.stars[9] = {-0.5f, 300.0f, 1, 220, 220, 220};
  clear_bitmap(game.back_buffer);
  update_stars(game, game.back_buffer);
  EXPECT_FLOAT_EQ(game.stars[5].x, static_cast<float>(100.0 - 0.9));
  EXPECT_EQ(getpixel(game.back_buffer, 99, 200), makecol(255, 255, 255));
  // The wrapped star is drawn in the same frame at the right edge's new row.
  EXPECT_FLOAT_EQ(game.stars[9].x, static_cast<float>(640.0 - 0.6));
  EXPECT_GE(game.stars[9].y, 55);
  EXPECT_LE(game.stars[9].y, 399);
  EXPECT_EQ(getpixel(game.back_buffer, 639, static_cast<int>(game.stars[9].y)),
            makecol(220, 220, 220));
  // Next frame: the old pixel is erased.
  update_stars(game, game.back_buffer);
  EXPECT_EQ(getpixel(game.back_buffer, 99, 200), 0);
  EXPECT_EQ(getpixel(game.back_buffer, 98, 200),
            makecol(255, 255, 255));  // 98.2
}

}  // namespace
