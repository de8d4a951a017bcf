// Benchmarks of the pixel-exact collision test on sprites of the game's sizes:
// disjoint, touching, overlapping and fully overlapping, and the full scan of
// an overlap with no common solid pixel (the test's slowest answer).
#include <allegro.h>
#include <benchmark/benchmark.h>

#include "play/collision.h"

namespace {

struct Placement {
  int w, h;    // sprite and rectangle size
  int x, y;    // top-left on the playfield
  bool solid;  // solid colour, or all mask colour
};

struct Case {
  const char *name;
  Placement a, b;
  int expected;  // what the test must answer
};

// Shot 30x10, enemy 30x30 and 45x30, ship 50x50, blast 65x94.
const Case cases[] = {
    {"disjoint/shot_enemy",
     {30, 10, 100, 100, true},
     {30, 30, 200, 95, true},
     0},
    {"touching/shot_enemy",
     {30, 10, 100, 100, true},
     {30, 30, 130, 95, true},
     0},
    {"overlapping/shot_enemy",
     {30, 10, 100, 100, true},
     {30, 30, 120, 95, true},
     1},
    {"overlapping/ship_enemy",
     {50, 50, 200, 200, true},
     {45, 30, 230, 230, true},
     1},
    {"full/ship_ship", {50, 50, 200, 200, true}, {50, 50, 200, 200, true}, 1},
    {"full/blast_ship", {65, 94, 180, 170, true}, {50, 50, 190, 190, true}, 1},
    {"overlap_miss/ship_enemy",
     {50, 50, 200, 200, true},
     {45, 30, 210, 210, false},
     0},
    {"overlap_miss/blast_blast",
     {65, 94, 180, 170, true},
     {65, 94, 180, 170, false},
     0},
};

BITMAP *sprite_for(const Placement &p) {
  BITMAP *bmp = create_bitmap(p.w, p.h);
  clear_to_color(bmp, p.solid ? makecol(200, 120, 40) : bitmap_mask_color(bmp));
  return bmp;
}

void BM_PixelCollision(benchmark::State &state, const Case &c) {
  BITMAP *a = sprite_for(c.a), *b = sprite_for(c.b);
  int answer = pixel_collision(a, c.a.x, c.a.y, c.a.x + c.a.w, c.a.y + c.a.h, b,
                               c.b.x, c.b.y, c.b.x + c.b.w, c.b.y + c.b.h);
  if (answer != c.expected) {
    state.SkipWithError("the collision test gave the wrong answer");
  } else {
    for (auto _ : state) {
      benchmark::DoNotOptimize(a);
      benchmark::DoNotOptimize(b);
      benchmark::DoNotOptimize(pixel_collision(a, c.a.x, c.a.y, c.a.x + c.a.w,
                                               c.a.y + c.a.h, b, c.b.x, c.b.y,
                                               c.b.x + c.b.w, c.b.y + c.b.h));
    }
  }
  destroy_bitmap(a);
  destroy_bitmap(b);
}

const bool registered = [] {
  for (const Case &c : cases)
    benchmark::RegisterBenchmark(
        (std::string("BM_PixelCollision/") + c.name).c_str(), BM_PixelCollision,
        c)
        ->Unit(benchmark::kNanosecond);
  return true;
}();

}  // namespace
