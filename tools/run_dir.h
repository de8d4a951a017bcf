// Where a tool finds the game's working directory when none is given.
#pragma once

#include <limits.h>
#include <unistd.h>

#include <string>

// The build's run/ folder beside the tools/ folder this program sits in.
inline std::string default_run_dir() {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "run";
  exe[n] = '\0';
  std::string dir = exe;
  dir = dir.substr(0, dir.rfind('/'));
  return dir + "/../run";
}
