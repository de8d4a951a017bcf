// The frame's faster drawing gives Allegro's own pixels: run-length sprites
// against masked_blit, the direct erase against rectfill, the panel redrawn
// in part against the panel redrawn whole.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>

#include "play/draw.h"
#include "play/sprites.h"
#include "play/state.h"
#include "tests/support/game_fixture.h"

namespace {

// A picture of many colours, for telling pixels apart.
void noise(BITMAP *bmp, int seed) {
  for (int y = 0; y < bmp->h; y++)
    for (int x = 0; x < bmp->w; x++)
      putpixel(bmp, x, y,
               makecol((x * 37 + seed) & 255, (y * 11 + seed) & 255,
                       (x * y + seed) & 255));
}

bool same_pixels(BITMAP *a, BITMAP *b) {
  for (int y = 0; y < a->h; y++)
    if (memcmp(a->line[y], b->line[y], a->w * 2)) return false;
  return true;
}

TEST(DrawSpeed, EraseRectFillsWhatRectfillFills) {
  const struct {
    int x1, y1, x2, y2;
  } cases[] = {
      {100, 100, 150, 130},  // inside
      {150, 130, 100, 100},  // corners given the other way round
      {-20, 200, 10, 260},   // off the left edge
      {620, 380, 700, 450},  // off the bottom right
      {700, 100, 710, 120},  // wholly outside
      {300, 40, 340, 70},    // across the panel's bottom edge
  };
  BITMAP *fast = create_bitmap(640, 400), *slow = create_bitmap(640, 400);
  for (const auto &c : cases) {
    noise(fast, 1);
    noise(slow, 1);
    erase_rect(fast, c.x1, c.y1, c.x2, c.y2, makecol(10, 20, 30));
    rectfill(slow, c.x1, c.y1, c.x2, c.y2, makecol(10, 20, 30));
    EXPECT_TRUE(same_pixels(fast, slow))
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
  destroy_bitmap(fast);
  destroy_bitmap(slow);
}

TEST(DrawSpeed, WholeSpritesFromTheirRunLengthFormPartsByMaskedBlit) {
  GameFixture game;
  BITMAP *sprite = create_bitmap(30, 20);
  noise(sprite, 5);
  rectfill(sprite, 5, 5, 20, 12, bitmap_mask_color(sprite));
  game.rle_sprites.emplace_back(sprite, get_rle_sprite(sprite));
  BITMAP *fast = create_bitmap(640, 400), *slow = create_bitmap(640, 400);
  const struct {
    int x, y, w, h;
  } draws[] = {{100, 100, 30, 20},
               {-7, 390, 30, 20},
               {600, -5, 40, 25},
               {200, 200, 12, 9}};
  for (const auto &d : draws) {
    noise(fast, 2);
    noise(slow, 2);
    draw_masked(game, sprite, fast, d.x, d.y, d.w, d.h);
    masked_blit(sprite, slow, 0, 0, d.x, d.y, d.w, d.h);
    EXPECT_TRUE(same_pixels(fast, slow)) << d.x << "," << d.y;
  }
  free_rle_sprites(game);
  destroy_bitmap(sprite);
  destroy_bitmap(fast);
  destroy_bitmap(slow);
}

// Frames of changing texts and of objects over the panel, drawn on a
// watched buffer and on one whose panel is drawn whole each time.
TEST(DrawSpeed, PanelRedrawnInPartShowsTheWholePanelsPixels) {
  GameFixture watched_game, whole_game;
  watch_panel(watched_game.back_buffer);
  watched_game.hud = HudTexts();
  Game *games[] = {&watched_game, &whole_game};
  for (Game *g : games) {
    BITMAP *panel = dat_bitmap(g->level_dat, LEVEL_DAT_PANEL);
    noise(panel, 3);
    rectfill(panel, 200, 10, 420, 30, bitmap_mask_color(panel));
    noise(g->back_buffer, 4);
  }
  const struct {
    int lives, score, fps;
    ShipState state;
    int object_y;  // a rectangle drawn at this y before the HUD, or -1
  } frames[] = {
      {3, 0, 0, SHIP_ALIVE, -1},           {3, 0, 0, SHIP_ALIVE, -1},
      {3, 150, 50, SHIP_INVULNERABLE, -1}, {12, 150, 49, SHIP_ALIVE, 20},
      {9, 99999, 7, SHIP_ALIVE, -1},       {9, 99999, 7, SHIP_ALIVE, 45},
      {9, 100000, 100, SHIP_ALIVE, -1},
  };
  for (const auto &f : frames) {
    for (Game *g : games) {
      g->player.lives = f.lives;
      g->player.score = f.score;
      g->player.state = f.state;
      g->fps = static_cast<short>(f.fps);
      if (f.object_y >= 0)
        rectfill(g->back_buffer, 250, f.object_y, 290, f.object_y + 10,
                 makecol(200, 0, 0));
      draw_hud(*g);
    }
    EXPECT_TRUE(same_pixels(watched_game.back_buffer, whole_game.back_buffer))
        << "lives " << f.lives << " score " << f.score;
  }
}

}  // namespace
