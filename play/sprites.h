// Sprites drawn whole: Allegro's run-length sprites skip the transparent
// runs that masked_blit tests pixel by pixel, with the same pixels. The
// BITMAPs stay: the collision test reads them and partial draws use them.
#pragma once

#include <allegro.h>

struct Game;

// Makes the run-length form of every bitmap of the loaded picture files.
void make_rle_sprites(Game &game);
void free_rle_sprites(Game &game);

// masked_blit(sprite, bmp, 0, 0, x, y, width, height): drawn from the
// run-length form when that rectangle holds the whole sprite.
void draw_masked(const Game &game, BITMAP *sprite, BITMAP *bmp, int x, int y,
                 int width, int height);
