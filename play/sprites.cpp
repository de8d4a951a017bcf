// The run-length forms of the game's sprites, found by their BITMAP.
#include "play/sprites.h"

#include <algorithm>

#include "play/state.h"

namespace {

// Compares the bitmap pointers alone, so a search pair needs no run-length sprite.
bool by_bitmap(const std::pair<BITMAP *, RLE_SPRITE *> &a,
               const std::pair<BITMAP *, RLE_SPRITE *> &b) {
  return a.first < b.first;
}

}  // namespace

void make_rle_sprites(Game &game) {
  // Frees the earlier set first, so a repeated call leaks nothing.
  free_rle_sprites(game);
  DATAFILE *files[] = {game.level_dat, game.bonus_dat, game.enemy_dat,
                       game.explode_dat};
  for (DATAFILE *dat : files) {
    for (int i = 0; dat && dat[i].type != DAT_END; i++) {
      if (dat[i].type != DAT_BITMAP || !dat[i].dat) continue;
      BITMAP *bmp = static_cast<BITMAP *>(dat[i].dat);
      RLE_SPRITE *rle = get_rle_sprite(bmp);
      // A bitmap whose run-length form could not be made is left out, and draw_masked falls back
      // to masked_blit for it.
      if (rle) game.rle_sprites.emplace_back(bmp, rle);
    }
  }
  // The binary search in draw_masked relies on this order.
  std::sort(game.rle_sprites.begin(), game.rle_sprites.end(), by_bitmap);
}

void free_rle_sprites(Game &game) {
  for (auto &entry : game.rle_sprites) destroy_rle_sprite(entry.second);
  game.rle_sprites.clear();
}

void draw_masked(const Game &game, BITMAP *sprite, BITMAP *bmp, int x, int y,
                 int width, int height) {
  // A run-length sprite is drawn whole, so a rectangle smaller than the sprite, such as 20 wide
  // for a sprite of 30, must go through masked_blit. The sprite must not be null.
  if (width >= sprite->w && height >= sprite->h) {
    auto at = std::lower_bound(game.rle_sprites.begin(), game.rle_sprites.end(),
                               std::make_pair(sprite, nullptr), by_bitmap);
    if (at != game.rle_sprites.end() && at->first == sprite) {
      draw_rle_sprite(bmp, at->second, x, y);
      return;
    }
  }
  masked_blit(sprite, bmp, 0, 0, x, y, width, height);
}
