// One new game: its resources, the music and the level sequence.
#pragma once

enum { LEVEL_LIST_SIZE = 30 };

extern const char *const level_list[LEVEL_LIST_SIZE];
extern int level_tens;
extern int level_units;

// Loads what a game needs for `difficulty`; a missing picture datafile stops
// the game with a message naming it, a missing sound effect leaves its
// sample null and the game plays without it.
void load_game_resources(int difficulty);
// Plays the levels in order and releases the resources; returns 0.
int run_game();
// Releases everything load_game_resources and run_game loaded.
void release_game_resources();
