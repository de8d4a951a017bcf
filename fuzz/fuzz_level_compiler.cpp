// Fuzzes the level compiler: any source compiles or fails with errors, and
// the script it writes for a compiled level reads back without errors.
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/levels/level_check.h"
#include "authoring/levels/level_compiler.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string source(reinterpret_cast<const char *>(data), size);
  CompiledLevel level;
  std::vector<LevelSourceError> errors;
  if (!compile_level_source(source, level, errors)) {
    if (errors.empty()) fuzz_fail("a level failed without an error");
    for (const LevelSourceError &e : errors) format_source_error("fuzz.lvs", e);
    return 0;
  }
  check_level_script(format_level_script(level.records));
  return 0;
}
