// The end of a game: the message, and the name entry for a qualifying score.
#pragma once

struct Game;

// Runs for level results LEVEL_LOST and LEVEL_WON only.
void end_of_game(Game &game, int result);
