// Compiles a level source (waves of formations) into the game's .lvl script.
//
//   levelc SOURCE.lvs OUT.lvl
//
// The script is then checked as levelcheck does, and each problem is shown at
// the source line that made the record; errors leave no output file.
#include <cstdio>
#include <fstream>
#include <string>

#include "authoring/levels/level_check.h"
#include "authoring/levels/level_compiler.h"
#include "platform/safe_write.h"
#include "tools/tool_info.h"

static void usage(FILE *out, const char *name) {
  fprintf(out,
          "usage: %s SOURCE.lvs OUT.lvl\n"
          "  Compiles a level source into the game's level script, checks the\n"
          "  script as the game reads it and shows each problem at its source\n"
          "  line; errors leave no output file.\n",
          name);
}

int main(int argc, char **argv) {
  if (answered_help_or_version(argc, argv, usage)) return 0;
  if (argc != 3) {
    usage(stderr, tool_name(argv));
    return 2;
  }
  std::string text;
  if (!read_whole_file(argv[1], text)) {
    fprintf(stderr, "%s: cannot open\n", argv[1]);
    return 2;
  }
  CompiledLevel level;
  std::vector<LevelSourceError> errors;
  if (!compile_level_source(text, level, errors)) {
    for (const LevelSourceError &e : errors)
      fprintf(stderr, "%s\n", format_source_error(argv[1], e).c_str());
    return 1;
  }
  std::string script = format_level_script(level.records);
  LevelCheck check = check_level_script(script);
  for (const LevelIssue &issue : check.issues) {
    int line = issue.record > 0 ? level.record_lines[issue.record - 1] : 1;
    fprintf(stderr, "%s:%d: %s: %s (record %d of %s)\n", argv[1], line,
            issue.error ? "error" : "warning", issue.message.c_str(),
            issue.record, argv[2]);
  }
  if (check.error_count() > 0) return 1;
  // Written beside the target and renamed, so a failed run leaves no half file.
  std::string temp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << script;
    if (!out.flush()) {
      fprintf(stderr, "%s: cannot write\n", temp.c_str());
      return 2;
    }
  }
  if (rename(temp.c_str(), argv[2]) != 0) {
    perror(argv[2]);
    return 2;
  }
  return 0;
}
