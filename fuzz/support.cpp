// Shared set-up of the fuzz targets.
#include "fuzz/support.h"

#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "music/music.h"

// The working folder, removed when the fuzzer exits.
static std::string work_dir;

static void remove_work_dir() {
  std::error_code ignored;
  if (!work_dir.empty()) std::filesystem::remove_all(work_dir, ignored);
}

void fuzz_init() {
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
    fuzz_fail("install_allegro");
  // create_bitmap uses the current colour depth, so the depth has to be set before the screen
  // bitmap is made.
  set_color_depth(16);
  screen = create_bitmap(640, 400);
  clear_bitmap(screen);
  music_register_type();
  music_register_check();
  // mkdtemp fills in the X's in place and returns the same buffer, so both templates are writable
  // local arrays and the result is copied into work_dir before they go out of scope.
  char shm[] = "/dev/shm/iontide-fuzz-XXXXXX";
  char tmp[] = "/tmp/iontide-fuzz-XXXXXX";
  const char *dir = mkdtemp(shm);
  if (!dir) dir = mkdtemp(tmp);
  if (!dir) fuzz_fail("no working folder");
  work_dir = dir;
  atexit(remove_work_dir);
}

void fuzz_enter_work_dir() {
  static bool entered = false;
  if (!entered && chdir(work_dir.c_str()) != 0) fuzz_fail("no working folder");
  entered = true;
}

void fuzz_write_file(const char *path, const unsigned char *data, size_t size) {
  FILE *f = fopen(path, "wb");
  if (!f) fuzz_fail("cannot write the input file");
  // With size 0 the write is skipped, which leaves an empty file and keeps a null data pointer
  // away from fwrite.
  if (size && fwrite(data, 1, size, f) != size) fuzz_fail("short write");
  fclose(f);
}

std::string fuzz_read_file(const char *path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void fuzz_fail(const char *what) {
  fprintf(stderr, "broken promise: %s\n", what);
  // abort runs no atexit handlers, so the working folder stays behind with the files of the
  // failing input.
  abort();
}
