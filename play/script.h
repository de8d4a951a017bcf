// The level script reader: timed records that spawn enemies.
#pragma once

#include "play/level.h"

// The level scripts of a game, in order; an empty name ends the game (the
// script does not open, and that level ends as won).
enum { LEVEL_LIST_SIZE = 30 };
extern const char *const level_list[LEVEL_LIST_SIZE];

// One record of a level script, filled one record at a time.
struct LevelEvent {
  int kind;  // 0 spline, 1 line, -1 end of level
  int type;
  int bonus_drop;
  int points[8];
};

// Opens a level script, once, without blocking, and checks what it opened;
// null when it does not open or is no regular file (a pipe in its place
// would wait for a writer). Memory that runs out stops the game naming it.
std::unique_ptr<std::istream> open_level_script(const char *path);

// Reads the first record time at level start (a failed read leaves it 0).
void read_first_event_time(LevelState &level);
// Reads and spawns every record due at level.frame; an end record ends the
// level as passed.
void read_due_records(Game &game, LevelState &level);
// The largest path value a record may hold, either sign.
enum { LEVEL_MAX_PATH_VALUE = 32767 };

// Whether a record's values can be spawned: a known type, bonus and path
// kind, and path values within LEVEL_MAX_PATH_VALUE.
bool level_event_spawnable(const LevelEvent &event);
