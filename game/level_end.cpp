// STUB: replaced by the end of game sequence.
#include "game/level_end.h"

void end_of_game(int) {}
