// Fuzzes the datafile checker together with Allegro's loader: whatever the
// checker accepts, the game's loader must load whole, and its pictures and
// fonts must draw.
#include <allegro.h>

#include <cstdint>

#include "fuzz/support.h"
#include "platform/datafile_check.h"

static BITMAP *canvas;

// Draws every picture and font of `dat` (nested datafiles too).
static void use_objects(DATAFILE *dat) {
  for (int i = 0; dat[i].type != DAT_END; i++) {
    switch (dat[i].type) {
      case DAT_FILE:
        use_objects(static_cast<DATAFILE *>(dat[i].dat));
        break;
      case DAT_BITMAP:
        masked_blit(static_cast<BITMAP *>(dat[i].dat), canvas, 0, 0, 3, 3, 64,
                    64);
        break;
      case DAT_RLE_SPRITE:
        draw_rle_sprite(canvas, static_cast<RLE_SPRITE *>(dat[i].dat), -2, 5);
        draw_rle_sprite(canvas, static_cast<RLE_SPRITE *>(dat[i].dat), 10, 10);
        break;
      case DAT_FONT:
        textprintf_ex(canvas, static_cast<FONT *>(dat[i].dat), -4, 2,
                      makecol(255, 255, 255), 0, " Ion Tide 0123 ~");
        break;
    }
  }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_init();
  canvas = create_bitmap(64, 64);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_enter_work_dir();
  if (!check_datafile_bytes(data, size, nullptr)) return 0;
  // The game's own way in: one read of the file, and Allegro loading those
  // bytes from memory.
  fuzz_write_file("input.dat", data, size);
  DATAFILE *dat = load_checked_datafile("input.dat");
  if (!dat) fuzz_fail("a datafile the checker passed failed to load");
  use_objects(dat);
  unload_datafile(dat);
  return 0;
}
