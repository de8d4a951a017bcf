// Frame composition: the erase pass, the starfield, the draw order and the HUD.
#include "play/draw.h"

#include <cstdlib>

#include "play/bonus.h"
#include "play/enemy.h"
#include "play/game.h"
#include "play/ship.h"
#include "play/state.h"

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

void update_stars(Game &game, BITMAP *bmp) {
  std::vector<Star> &stars = game.stars;
  int black = game.black;
  for (int i = STAR_COUNT - 1; i >= 0; i--)
    putpixel(bmp, static_cast<int>(stars[i].x), static_cast<int>(stars[i].y),
             black);
  for (int i = STAR_COUNT - 1; i >= 0; i--) {
    if (stars[i].x < 0) {
      stars[i].x = static_cast<float>(SCREEN_W_GAME);
      stars[i].y = static_cast<float>(rand() % (SCREEN_H_GAME - 55) + 55);
    }
  }
  for (int i = STAR_COUNT - 1; i >= 0; i--) {
    Star &s = stars[i];
    s.x = static_cast<float>(static_cast<double>(s.x) -
                             2 * ((s.layer + 1) * 0.15));
    putpixel(bmp, static_cast<int>(s.x), static_cast<int>(s.y),
             makecol(s.red, s.green, s.blue));
  }
}

void erase_pass(Game &game) {
  BITMAP *back_buffer = game.back_buffer;
  const PlayerShip &player = game.player;
  const Shot &stray_shot = game.stray_shot;
  int black = game.black;
  erase_bonuses(game, back_buffer);
  erase_enemies(game, back_buffer);
  rectfill(back_buffer, player.prev_x, player.prev_y,
           player.prev_x + player.width, player.prev_y + player.height, black);
  const Shot &sp = player.special;
  rectfill(back_buffer, sp.prev_x, sp.prev_y, sp.prev_x + sp.width,
           sp.prev_y + sp.height, black);
  rectfill(back_buffer, stray_shot.x - 10, stray_shot.y, stray_shot.prev_x + 30,
           stray_shot.y + 10, black);
  for (const Shot &s : player.shots) {
    if (s.state == 1)
      rectfill(back_buffer, s.prev_x - 5, s.prev_y - 5, s.prev_x + s.width + 5,
               s.prev_y + s.height + 5, black);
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

void draw_hud(Game &game) {
  BITMAP *back_buffer = game.back_buffer;
  const PlayerShip &player = game.player;
  int white = makecol(255, 255, 255);
  masked_blit(dat_bitmap(game.level_dat, LEVEL_DAT_PANEL), back_buffer, 0, 0, 0,
              0, PANEL_W, PANEL_H);
  textprintf_ex(back_buffer, font, 605, 36, white, 0, " %i", player.lives);
  textprintf_centre_ex(back_buffer, font, SCREEN_W_GAME / 2, 33, white, 0,
                       "fps: %i", game.fps);
  textprintf_ex(back_buffer, font, 50, 36, white, 0, " %i", player.score);
  textprintf_centre_ex(back_buffer, font, 320, 42, makecol(255, 0, 0), 0, "%s",
                       player.state == SHIP_INVULNERABLE ? "I" : "   ");
}
