// Fuzzes the song compiler: any text compiles or fails with a message, and
// every module it compiles passes the module reader after writing.
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/songs/notation.h"
#include "fuzz/support.h"
#include "music/jgmod.h"
#include "platform/memfile.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  std::string error;
  JGMOD *module = compile_song(text, "fuzz.song", &error);
  if (!module) {
    if (error.empty()) fuzz_fail("a song failed without a message");
    return 0;
  }
  song_seconds(module);
  std::vector<unsigned char> bytes;
  PACKFILE *out = open_memory_writer(&bytes);
  int written = write_jgm_module(out, module);
  pack_fclose(out);
  destroy_jgm_module(module);
  if (written != 0) fuzz_fail("a compiled song could not be written");
  PACKFILE *in = open_memory_reader(&bytes);
  JGMOD *again = read_jgm_module(in);
  pack_fclose(in);
  if (!again) fuzz_fail("a compiled song does not pass the module reader");
  destroy_jgm_module(again);
  return 0;
}
