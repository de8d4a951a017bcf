// Frame composition: the erase pass, the starfield, the draw order and the HUD.
#include "play/draw.h"

#include <allegro/internal/aintern.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "play/bonus.h"
#include "play/enemy.h"
#include "play/game.h"
#include "play/ship.h"
#include "play/state.h"

// Paints a frame on back_buffer in stages: erase_pass blacks out where things last stood,
// update_stars moves the star pixels, draw_pass puts the sprites over them, and draw_hud lays the
// panel and numbers on top. The buffer is not cleared between frames, so erasing must come first,
// while the saved positions still match what is on it. The stars array must be allocated and
// filled before update_stars runs.
static const int star_shade[3] = {128, 220, 255};

void alloc_stars(Game &game) { game.stars.assign(STAR_COUNT, Star{}); }

void free_stars(Game &game) { std::vector<Star>().swap(game.stars); }

void init_stars(Game &game) {
  std::vector<Star> &stars = game.stars;
  for (int i = STAR_COUNT - 1; i >= 0; i--) {
    Star &s = stars[i];
    s.x = static_cast<float>(rand() % SCREEN_W_GAME);
    s.y = static_cast<float>(rand() % 345 + 55);
    s.layer = rand() % 3;
    s.red = s.green = s.blue = star_shade[s.layer];
  }
}

namespace {

// Whether the stars can be written straight into `bmp`'s lines: a 15- or
// 16-bit memory bitmap with no line hooks, drawn in the solid mode.
bool plain_pixels(BITMAP *bmp) {
  int depth = bitmap_color_depth(bmp);
  return is_memory_bitmap(bmp) && (depth == 15 || depth == 16) &&
         bmp->vtable->unwrite_bank ==
             reinterpret_cast<void *>(_stub_unbank_switch) &&
         _drawing_mode == DRAW_MODE_SOLID;
}

// putpixel, with its clipping; over the panel it goes through putpixel, so
// that the panel learns of it.
inline void plot(BITMAP *bmp, bool plain, int x, int y, int colour) {
  if (!plain || y < PANEL_H) {
    putpixel(bmp, x, y, colour);
    return;
  }
  if (bmp->clip && (x < bmp->cl || x >= bmp->cr || y < bmp->ct || y >= bmp->cb))
    return;
  reinterpret_cast<uint16_t *>(bmp->line[y])[x] = static_cast<uint16_t>(colour);
}

// makecol of a star's shade, computed once per shade and frame.
struct ShadeColours {
  int rgb[4];
  int colour[4];
  int count = 0;
  int of(const Star &s) {
    int key = (s.red & 255) << 16 | (s.green & 255) << 8 | (s.blue & 255);
    bool exact =
        (s.red & ~255) == 0 && (s.green & ~255) == 0 && (s.blue & ~255) == 0;
    if (!exact) return makecol(s.red, s.green, s.blue);
    for (int i = 0; i < count; i++)
      if (rgb[i] == key) return colour[i];
    int c = makecol(s.red, s.green, s.blue);
    if (count < 4) {
      rgb[count] = key;
      colour[count++] = c;
    }
    return c;
  }
};

}  // namespace

void update_stars(Game &game, BITMAP *bmp) {
  std::vector<Star> &stars = game.stars;
  int black = game.black;
  bool plain = plain_pixels(bmp);
  for (int i = STAR_COUNT - 1; i >= 0; i--)
    plot(bmp, plain, static_cast<int>(stars[i].x), static_cast<int>(stars[i].y),
         black);
  for (int i = STAR_COUNT - 1; i >= 0; i--) {
    if (stars[i].x < 0) {
      stars[i].x = static_cast<float>(SCREEN_W_GAME);
      stars[i].y = static_cast<float>(rand() % (SCREEN_H_GAME - 55) + 55);
    }
  }
  ShadeColours shades;
  for (int i = STAR_COUNT - 1; i >= 0; i--) {
    Star &s = stars[i];
    s.x = static_cast<float>(static_cast<double>(s.x) -
                             2 * ((s.layer + 1) * 0.15));
    plot(bmp, plain, static_cast<int>(s.x), static_cast<int>(s.y),
         shades.of(s));
  }
}

void erase_rect(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (bmp->clip) {
    if (x1 < bmp->cl) x1 = bmp->cl;
    if (x2 >= bmp->cr) x2 = bmp->cr - 1;
    if (y1 < bmp->ct) y1 = bmp->ct;
    if (y2 >= bmp->cb) y2 = bmp->cb - 1;
    if (x2 < x1 || y2 < y1) return;
  }
  if (y1 < PANEL_H || !plain_pixels(bmp)) {
    rectfill(bmp, x1, y1, x2, y2, colour);
    return;
  }
  for (int y = y1; y <= y2; y++)
    std::fill_n(reinterpret_cast<uint16_t *>(bmp->line[y]) + x1, x2 - x1 + 1,
                static_cast<uint16_t>(colour));
}

void erase_pass(Game &game) {
  BITMAP *back_buffer = game.back_buffer;
  const PlayerShip &player = game.player;
  const Shot &stray_shot = game.stray_shot;
  int black = game.black;
  erase_bonuses(game, back_buffer);
  erase_enemies(game, back_buffer);
  erase_rect(back_buffer, player.prev_x, player.prev_y,
             player.prev_x + player.width, player.prev_y + player.height,
             black);
  const Shot &sp = player.special;
  erase_rect(back_buffer, sp.prev_x, sp.prev_y, sp.prev_x + sp.width,
             sp.prev_y + sp.height, black);
  erase_rect(back_buffer, stray_shot.x - 10, stray_shot.y,
             stray_shot.prev_x + 30, stray_shot.y + 10, black);
  for (const Shot &s : player.shots) {
    if (s.state == 1)
      erase_rect(back_buffer, s.prev_x - 5, s.prev_y - 5,
                 s.prev_x + s.width + 5, s.prev_y + s.height + 5, black);
  }
}

void draw_pass(Game &game) {
  BITMAP *back_buffer = game.back_buffer;
  move_and_draw_bonuses(game, back_buffer);
  draw_special(game, back_buffer);
  draw_enemies(game, back_buffer);
  draw_ship_shots(game, back_buffer);
  draw_stray_shot(game, back_buffer);
  draw_ship(game, back_buffer);
}

namespace {

// The panel rows (bit y) that anything wrote into since the HUD last drew
// them, on back buffers that watch_panel hooked. Shared by all of them: a
// row marked by another buffer only costs a redraw.
uint64_t panel_rows_written = ~uint64_t{0};

uintptr_t panel_watching_write_line(BITMAP *bmp, int line) {
  int row = line + bmp->y_ofs;
  if (row < PANEL_H) panel_rows_written |= uint64_t{1} << row;
  return reinterpret_cast<uintptr_t>(bmp->line[line]);
}

bool watched(BITMAP *bmp) {
  return bmp->write_bank == reinterpret_cast<void *>(panel_watching_write_line);
}

// The panel again over rows first..last, full width, as the whole panel's
// masked_blit leaves them.
void restore_panel_rows(BITMAP *panel, BITMAP *bmp, int first, int last) {
  masked_blit(panel, bmp, 0, first, 0, first, PANEL_W, last - first + 1);
}

// The panel again under a text printed at x, y (left edge), and under the
// text printed there before.
void restore_under(BITMAP *panel, BITMAP *bmp, int x, int y, const char *now,
                   const char *before, bool centred) {
  int w = text_length(font, now), old_w = text_length(font, before);
  int left = centred ? x - w / 2 : x, old_left = centred ? x - old_w / 2 : x;
  int x0 = left < old_left ? left : old_left;
  int x1 = left + w > old_left + old_w ? left + w : old_left + old_w;
  if (x1 > x0)
    masked_blit(panel, bmp, x0, y, x0, y, x1 - x0, text_height(font));
}

}  // namespace

void watch_panel(BITMAP *back_buffer) {
  back_buffer->write_bank = reinterpret_cast<void *>(panel_watching_write_line);
  panel_rows_written = ~uint64_t{0};
}

// The panel is redrawn where a frame wrote into it and where a text
// changed; elsewhere the back buffer still holds last frame's panel and
// texts, which are the pixels a whole redraw would give.
void draw_hud(Game &game) {
  BITMAP *back_buffer = game.back_buffer;
  BITMAP *panel = dat_bitmap(game.level_dat, LEVEL_DAT_PANEL);
  const PlayerShip &player = game.player;
  HudTexts now;
  snprintf(now.lives, sizeof now.lives, " %i", player.lives);
  snprintf(now.fps, sizeof now.fps, "fps: %i", game.fps);
  snprintf(now.score, sizeof now.score, " %i", player.score);
  snprintf(now.invulnerable, sizeof now.invulnerable, "%s",
           player.state == SHIP_INVULNERABLE ? "I" : "   ");
  HudTexts &before = game.hud;
  if (!before.shown || !watched(back_buffer)) {
    masked_blit(panel, back_buffer, 0, 0, 0, 0, PANEL_W, PANEL_H);
  } else {
    uint64_t rows = panel_rows_written;
    for (int y = 0; y < PANEL_H; y++) {
      if (!(rows >> y & 1)) continue;
      int last = y;
      while (last + 1 < PANEL_H && (rows >> (last + 1) & 1)) last++;
      restore_panel_rows(panel, back_buffer, y, last);
      y = last;
    }
    if (strcmp(now.lives, before.lives))
      restore_under(panel, back_buffer, 605, 36, now.lives, before.lives,
                    false);
    if (strcmp(now.fps, before.fps))
      restore_under(panel, back_buffer, SCREEN_W_GAME / 2, 33, now.fps,
                    before.fps, true);
    if (strcmp(now.score, before.score))
      restore_under(panel, back_buffer, 50, 36, now.score, before.score, false);
    if (strcmp(now.invulnerable, before.invulnerable))
      restore_under(panel, back_buffer, 320, 42, now.invulnerable,
                    before.invulnerable, true);
  }
  int white = makecol(255, 255, 255);
  textprintf_ex(back_buffer, font, 605, 36, white, 0, "%s", now.lives);
  textprintf_centre_ex(back_buffer, font, SCREEN_W_GAME / 2, 33, white, 0, "%s",
                       now.fps);
  textprintf_ex(back_buffer, font, 50, 36, white, 0, "%s", now.score);
  textprintf_centre_ex(back_buffer, font, 320, 42, makecol(255, 0, 0), 0, "%s",
                       now.invulnerable);
  now.shown = true;
  game.hud = now;
  panel_rows_written = 0;
}
