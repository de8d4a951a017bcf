// Level scripts as data: read as the game reads them, checked, written out.
#pragma once

#include <string>
#include <vector>

#include "play/enemy.h"

enum { LEVEL_FRAMES_PER_SECOND = 50, LEVEL_MAX_ALIVE = 20 };

// One record of a script: the frame it is due, what it spawns, its path.
struct LevelRecord {
  int time = 0;  // frame the record is read in (as written in the file)
  int kind = 0;  // 0 spline, 1 line, -1 end of the level
  int type = 0;
  int bonus_drop = 0;
  int points[8] = {};  // a line uses the first four: x0 y0 dx dy
};

// Where a record or a value sits in the script text.
struct LevelPosition {
  int line = 1;
  int column = 1;
  long offset = 0;  // bytes from the start of the file
};

struct LevelIssue {
  bool error = true;  // false: a warning
  int record = 0;     // 1-based record number, 0 when not about one record
  LevelPosition at;
  std::string message;
};

// What the checker learned about one script.
struct LevelCheck {
  std::vector<LevelRecord> records;      // every record read, in file order
  std::vector<LevelPosition> record_at;  // where each record starts
  std::vector<LevelIssue> issues;
  int end_frame = -1;  // frame the end record is read in; -1 without one
  int peak_alive = 0;  // most enemies on their paths at once
  int error_count() const;
  int warning_count() const;
};

// Whether every path value lies within a million pixels, so that the path's
// points can be worked out without overflow.
bool record_path_in_range(const LevelRecord &record);
// The 236 points an enemy of `record` flies through (top-left corners); the
// values must be in range.
void build_record_path(const LevelRecord &record, int *path_x, int *path_y);
// The path index at which the enemy update frees the enemy: the first step
// whose point leaves the update's bounds, or 236 when the path runs out.
int path_free_step(const int *path_x, const int *path_y);
// Whether a sprite of `type` with its corner at (x, y) shows on the
// playfield below the status panel (0..640 x 50..400).
bool enemy_in_view(int type, int x, int y);

enum { LEVEL_DRONE_TYPE = 2, LEVEL_PULLER_TYPE = 3 };

// The records of `check` whose enemies are still on their paths when the
// level ends (the frame after its end record), with their times moved to
// count from the next level's first frame (so negative): in a game they fly
// on in the next level from the same point of their path.
std::vector<LevelRecord> records_carried_over(const LevelCheck &check);
// The most pullers (type 3) on their paths at once in frames 0 .. `frames` -
// 1 of a level with these records (carried-over ones included), each flying
// its whole path; `at` gets the first frame with that many.
int most_pullers_at_once(const std::vector<LevelRecord> &records, int frames,
                         int *at = nullptr);
// For each top row of the ship, 0..399: whether an enemy that fires comes
// into line with a ship there (at column `ship_x`) in frames 0 .. `frames` -
// 1, each enemy flying its whole path. Lined up is the game's firing test: the
// ship's 50 rows hold the enemy's top or the row 30 below it, and the enemy
// is right of the ship.
std::vector<bool> rows_fired_along(const std::vector<LevelRecord> &records,
                                   int frames, int ship_x = 10);

// Reads and checks a script's text. Never fails; problems become issues.
// Records that find `max_alive` enemies flying are reported as dropped: the
// game holds 20; fewer leave room for explosions, which keep a slot for 49
// frames after a kill.
LevelCheck check_level_script(const std::string &text,
                              int max_alive = LEVEL_MAX_ALIVE);

// "FILE:LINE:COLUMN: error: record N (byte B): message".
std::string format_level_issue(const std::string &file,
                               const LevelIssue &issue);

// The script text of `records` (the end record included by the caller).
std::string format_level_script(const std::vector<LevelRecord> &records);
