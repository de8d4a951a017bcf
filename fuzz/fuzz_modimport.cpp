// Fuzzes the tracker importer (MOD, S3M, XM) from bytes in memory; a module
// it makes is written, read back by the game's reader and played briefly.
#include <cstdint>
#include <vector>

#include "authoring/tracker/tracker_import.h"
#include "fuzz/support.h"
#include "music/jgmod.h"
#include "music/render.h"
#include "platform/memfile.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TrackerImport got = import_tracker_module(data, size);
  if (!got.module) {
    if (got.error.empty()) __builtin_trap();  // a failure always says why
    return 0;
  }
  std::vector<unsigned char> bytes;
  if (tracker_module_bytes(got.module, &bytes)) {
    PACKFILE *f = open_memory_reader(&bytes);
    JGMOD *back = read_jgm_module(f);
    pack_fclose(f);
    if (back) {
      MusicRenderer renderer;
      renderer_start(&renderer, back, 1, 4000);
      static int16_t out[2 * 1000];
      for (int block = 0; block < 8 && !renderer.done; block++)
        renderer_render(&renderer, out, 1000, 255);
      renderer_free(&renderer);
      destroy_jgm_module(back);
    }
  }
  destroy_jgm_module(got.module);
  return 0;
}
