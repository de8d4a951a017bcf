// The table screen and the name entry (640x400).
#pragma once

enum { PLAYER_NAME_SIZE = 10 };

void show_high_scores();
// Lets the player type a name into `name` (10 bytes); "No_name" if none.
void enter_player_name(char name[PLAYER_NAME_SIZE], int score);
