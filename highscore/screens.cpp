// STUB: replaced by the high-score screens.
#include "highscore/screens.h"

#include <cstring>

void show_high_scores() {}
void enter_player_name(char name[PLAYER_NAME_SIZE], int) {
  strcpy(name, "No_name");
}
