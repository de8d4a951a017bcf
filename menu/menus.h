// The main, options and difficulty menus (320x200).
#pragma once

int main_menu();        // 0 new game, 1 options, 2 high score, 3 exit
int options_menu();     // 0 difficulty, 1 sound, 2 back
int difficulty_menu();  // 0 easy, 1 normal, 2 hard, 3 back
