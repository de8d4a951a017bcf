// Loads datafiles and sound effects the way the game does and reports what
// became of each and the process's peak resident memory, to show that
// hostile files are refused without the memory they ask for.
//
// Usage: load_probe [--repeat N] (--datafile PATH | --sample PATH)...
// Each file is loaded and released N times (default 1). One line per file:
// "loaded PATH" or "refused PATH: REASON", then "max_rss_kb KB".
// Status 0 when every file loaded, 2 when one was refused, 1 on bad usage.
#include <allegro.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "music/music.h"
#include "platform/datafile_check.h"
#include "platform/resource_load.h"

static int usage() {
  fprintf(stderr,
          "usage: load_probe [--repeat N] (--datafile PATH | --sample "
          "PATH)...\n");
  return 1;
}

// Loads and releases `path` `repeat` times; true when every load worked.
static bool probe(bool datafile, const char *path, int repeat) {
  std::string why;
  for (int i = 0; i < repeat; i++) {
    if (datafile) {
      DATAFILE *dat = load_checked_datafile(path, &why);
      if (!dat) break;
      unload_datafile(dat);
    } else {
      SAMPLE *sample = load_checked_sample(path, &why);
      if (!sample) break;
      destroy_sample(sample);
    }
    why.clear();
  }
  if (why.empty()) {
    printf("loaded %s\n", path);
    return true;
  }
  printf("refused %s: %s\n", path, why.c_str());
  return false;
}

int main(int argc, char **argv) {
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
    fprintf(stderr, "load_probe: install_allegro failed\n");
    return 1;
  }
  // Pictures convert to the game's depth as they load.
  set_color_depth(16);
  music_register_type();
  music_register_check();
  int repeat = 1;
  bool all_loaded = true;
  int files = 0;
  for (int i = 1; i < argc; i++) {
    bool datafile = !strcmp(argv[i], "--datafile");
    if (!strcmp(argv[i], "--repeat") && i + 1 < argc) {
      repeat = atoi(argv[++i]);
      if (repeat < 1) return usage();
    } else if ((datafile || !strcmp(argv[i], "--sample")) && i + 1 < argc) {
      all_loaded = probe(datafile, argv[++i], repeat) && all_loaded;
      files++;
    } else {
      return usage();
    }
  }
  if (files == 0) return usage();
  struct rusage usage_now;
  getrusage(RUSAGE_SELF, &usage_now);
  printf("max_rss_kb %ld\n", usage_now.ru_maxrss);
  return all_loaded ? 0 : 2;
}
