// The level source language of waves and formations, compiled to .lvl.
//
//   level "First Light"
//   wave "Scouts" at 2s                # or "at +4.5s" after the last wave
//     trail 4 every 0.5s type fighter line 660 120 step -3 0
//     +1s column 3 gap 60 type drone sweep 90 to 250 bend 60 bonus weapon
//     vee 5 gap 30 every 0.2s type raider sweep 200 to 200 mirror
//   end at +8s
//
// See docs/levels.md for the whole language.
#pragma once

#include <string>
#include <vector>

#include "authoring/levels/level_check.h"

struct LevelSourceError {
  int line;
  int column;
  std::string message;
};

struct LevelWave {
  std::string name;
  int time;  // frame
  int line;
};

struct CompiledLevel {
  std::string name;
  std::vector<LevelWave> waves;
  // In time order, the end record last.
  std::vector<LevelRecord> records;
  std::vector<int> record_lines;  // source line of each record
};

// Compiles `source`; false with every error found (one per line at most).
bool compile_level_source(const std::string &source, CompiledLevel &level,
                          std::vector<LevelSourceError> &errors);

// "FILE:LINE:COLUMN: error: message".
std::string format_source_error(const std::string &file,
                                const LevelSourceError &error);
