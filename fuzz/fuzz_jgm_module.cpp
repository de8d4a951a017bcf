// Fuzzes the 'JGM ' module reader through a memory packfile; a module it
// accepts is played for a few seconds by the sequencer and mixer.
#include <cstdint>
#include <vector>

#include "fuzz/support.h"
#include "music/jgmod.h"
#include "music/render.h"
#include "platform/memfile.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<unsigned char> bytes;
  bytes.reserve(size + 1);  // a buffer even for an empty input
  bytes.assign(data, data + size);
  PACKFILE *f = open_memory_reader(&bytes);
  JGMOD *module = read_jgm_module(f);
  pack_fclose(f);
  if (!module) return 0;
  // A low rate keeps each run short while every tick and row still plays.
  MusicRenderer renderer;
  renderer_start(&renderer, module, 1, 4000);
  static int16_t out[2 * 1000];
  for (int block = 0; block < 16 && !renderer.done; block++)
    renderer_render(&renderer, out, 1000, 255);
  renderer_free(&renderer);
  destroy_jgm_module(module);
  return 0;
}
