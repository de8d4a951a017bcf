// Loading and releasing what a game needs (the records are in play/state.h).
#pragma once

#include <allegro.h>

struct Game;

// Loads what a game needs for `difficulty` and starts the game's state anew
// (start_new_game); a missing picture datafile stops the game with a
// message naming it, a missing sound effect leaves its sample null and the
// game plays without it.
void load_game_resources(Game &game, int difficulty);
// The music datafile: four 'JGM ' modules, or null (the game plays silent).
DATAFILE *load_music_datafile();
// Releases everything load_game_resources and load_music_datafile loaded.
void release_game_resources(Game &game);
