// Fuzzes the modders' level script checker, which reads a .lvl file the way
// the game does and follows every enemy's path.
#include <cstdint>
#include <string>

#include "authoring/levels/level_check.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  LevelCheck check = check_level_script(text);
  for (const LevelIssue &issue : check.issues)
    format_level_issue("fuzz.lvl", issue);
  return 0;
}
