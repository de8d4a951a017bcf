// Checks level scripts as the game reads them; reports problems and length.
//
//   levelcheck [--strict] [--quiet] [--length MIN:MAX] [--max-alive N] FILE...
//
// --strict counts warnings as errors; --length fails levels whose end record
// falls outside MIN..MAX seconds; --quiet leaves out the summary lines;
// --max-alive counts records as dropped from N enemies in flight (20, the
// game's table; fewer keep room for the slots that explosions hold). The
// exit status is 1 when any file fails.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "authoring/levels/level_check.h"
#include "platform/safe_write.h"
#include "tools/tool_info.h"

static void print_usage(FILE *out, const char *name) {
  fprintf(out,
          "usage: %s [--strict] [--quiet] [--length MIN:MAX] "
          "[--max-alive N] FILE...\n"
          "  Checks level scripts as the game reads them and prints one line\n"
          "  a file: enemies, length, most alive at once, types and bonuses.\n"
          "  --strict       count warnings as errors\n"
          "  --quiet        leave out the summary lines\n"
          "  --length A:B   fail a level that does not last A to B seconds\n"
          "  --max-alive N  drop records from N enemies in flight (1..20)\n"
          "  The exit status is 1 when any file fails.\n",
          name);
}

// The name the usage line shows, set first thing in main.
static const char *program = "levelcheck";

static void usage() {
  print_usage(stderr, program);
  exit(2);
}

int main(int argc, char **argv) {
  program = tool_name(argv);
  if (answered_help_or_version(argc, argv, print_usage)) return 0;
  bool strict = false, quiet = false;
  int max_alive = LEVEL_MAX_ALIVE;
  double min_seconds = -1, max_seconds = -1;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--strict") {
      strict = true;
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--max-alive" && i + 1 < argc) {
      max_alive = atoi(argv[++i]);
      if (max_alive < 1 || max_alive > LEVEL_MAX_ALIVE) usage();
    } else if (arg == "--length" && i + 1 < argc) {
      if (sscanf(argv[++i], "%lf:%lf", &min_seconds, &max_seconds) != 2)
        usage();
    } else if (!arg.empty() && arg[0] == '-') {
      usage();
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) usage();
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 2;
  int failed = 0;
  for (const std::string &file : files) {
    std::string text;
    if (!read_whole_file(file.c_str(), text)) {
      fprintf(stderr, "%s: cannot open\n", file.c_str());
      failed++;
      continue;
    }
    LevelCheck check = check_level_script(text, max_alive);
    for (const LevelIssue &issue : check.issues)
      fprintf(stderr, "%s\n", format_level_issue(file, issue).c_str());
    int errors = check.error_count() + (strict ? check.warning_count() : 0);
    std::set<int> types, drops;
    int enemies = 0;
    for (const LevelRecord &r : check.records) {
      if (r.kind != 0 && r.kind != 1) continue;
      enemies++;
      types.insert(r.type);
      if (r.bonus_drop > 0) drops.insert(r.bonus_drop);
    }
    double length = check.end_frame / double(LEVEL_FRAMES_PER_SECOND);
    if (check.end_frame >= 0 && min_seconds >= 0 &&
        (length < min_seconds || length > max_seconds)) {
      fprintf(stderr, "%s: error: the level lasts %.2fs, not %g..%gs\n",
              file.c_str(), length, min_seconds, max_seconds);
      errors++;
    }
    std::string type_list, drop_list;
    for (int t : types) type_list += " " + std::to_string(t);
    for (int d : drops) drop_list += " " + std::to_string(d);
    if (errors) failed++;
    if (quiet) continue;
    printf("%s: %d enemies, ", file.c_str(), enemies);
    if (check.end_frame >= 0)
      printf("length %.2fs, ", length);
    else
      printf("no end, ");
    printf("peak %d alive, types%s, bonuses%s, %d errors, %d warnings\n",
           check.peak_alive, type_list.c_str(),
           drop_list.empty() ? " none" : drop_list.c_str(), check.error_count(),
           check.warning_count());
  }
  return failed ? 1 : 0;
}
END_OF_MAIN()
