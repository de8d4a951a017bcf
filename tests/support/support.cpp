// Shared helpers of the unit tests.
#include "tests/support/support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace test_support {

ScratchDir::ScratchDir() {
  // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/iontide-test-XXXXXX";
  char *dir = mkdtemp(tmpl);
  if (!dir) abort();
  path_ = dir;
  char cwd[4096];
  // Taken before chdir, as the destructor needs the way back.
  if (!getcwd(cwd, sizeof cwd)) abort();
  old_cwd_ = cwd;
  if (chdir(path_.c_str()) != 0) abort();
}

ScratchDir::~ScratchDir() {
  // Leaves the folder before deleting it. remove_all does not follow symbolic links, so linked
  // game data survives, and the error_code form reports failure without throwing from a
  // destructor.
  if (chdir(old_cwd_.c_str()) != 0) abort();
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Links and folder are made in the current directory, and a name that already exists aborts the
// run.
GameFolder::GameFolder() {
  if (symlink((run_dir() + "/bitmap").c_str(), "bitmap") != 0 ||
      symlink((run_dir() + "/sound").c_str(), "sound") != 0 ||
      mkdir("level", 0755) != 0)
    abort();
}

// A file that cannot be opened reads as an empty string, just like an empty file; file_exists
// tells them apart.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string &path, const std::string &contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

bool file_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void release_all_keys() {
  for (int i = 0; i < KEY_MAX; i++) key[i] = 0;
}

std::string run_dir() { return IONTIDE_RUN_DIR; }

// The caller owns the bitmap.
BITMAP *solid_bitmap(int w, int h, int colour) {
  BITMAP *bmp = create_bitmap(w, h);
  clear_to_color(bmp, colour);
  return bmp;
}

}  // namespace test_support
