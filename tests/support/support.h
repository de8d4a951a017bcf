// Shared helpers of the unit tests.
#pragma once

#include <allegro.h>

#include <string>

namespace test_support {

// A fresh empty folder, made the working directory while the object lives.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  std::string old_cwd_;
};

// The game's working folder in the current directory: `bitmap` and `sound`
// linked to the build's run directory, and an empty `level` folder for the
// test's own scripts.
struct GameFolder {
  GameFolder();
};

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &contents);
bool file_exists(const std::string &path);

// Releases every key held in key[].
void release_all_keys();

// The run directory of the build, with the game's datafiles.
std::string run_dir();

// A memory bitmap of the given size in the current depth, filled with colour.
BITMAP *solid_bitmap(int w, int h, int colour);

}  // namespace test_support
