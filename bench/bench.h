// Shared pieces of the benchmark program: where the game's files are, the
// loading of a game's resources, and the scratch folder for reference files.
#pragma once

#include <string>

struct Game;

// The game's run directory (bitmap/, sound/, level/); the program works there.
extern std::string bench_run_dir;
// A private temporary folder for generated files, removed at exit.
const std::string &bench_scratch_dir();

// The benchmarks' game record.
Game &bench_game();
// Whether every file load_game_resources needs is in the run directory.
bool game_files_present();
// Loads a Normal game's resources unless they are loaded; false when the
// run directory lacks them (the benchmark then reports an error and skips).
bool ensure_game_loaded();
// Releases them again if they are loaded.
void release_game_if_loaded();
