// The top-level menu flow between start-up and shutdown.
#pragma once

enum Difficulty {
  DIFFICULTY_EASY = 0,
  DIFFICULTY_NORMAL = 1,
  DIFFICULTY_HARD = 2,
  DIFFICULTY_BACK = 3  // the difficulty menu's "Back"; plays like Normal
};

extern int difficulty;

// Shows the main menu and acts on each choice until "Exit".
void run_menu_flow();
