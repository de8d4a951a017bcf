// The top-level menu flow between start-up and shutdown.
#pragma once

enum Difficulty {
  DIFFICULTY_EASY = 0,
  DIFFICULTY_NORMAL = 1,
  DIFFICULTY_HARD = 2,
  DIFFICULTY_BACK = 3  // the difficulty menu's "Back"; plays like Normal
};

extern int difficulty;

// The menus the options loop calls; the game gives the real ones, a test
// its own.
struct OptionMenus {
  int (*options)();     // 0 difficulty, 1 sound, 2 back
  int (*difficulty)();  // the difficulty chosen (3: "Back")
  int (*sound)();       // 1 left with "SAVE", 0 with "CANCEL"
  void (*save)();       // writes sound.opt
};
extern const OptionMenus game_option_menus;

// The options menu until "Back": the difficulty menu sets `difficulty`, and
// the sound menu's "SAVE" writes the sound settings.
void options_loop(const OptionMenus &menus);

// Shows the main menu and acts on each choice until "Exit".
void run_menu_flow();
