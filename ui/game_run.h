// One new game: the music and the level sequence, after load_game_resources.
#pragma once

// Plays the levels in order, runs the end of the game, and releases the
// resources; returns 0.
int run_game();
