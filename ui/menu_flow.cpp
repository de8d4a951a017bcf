// The top-level menu flow: the main menu and what each choice leads to.
#include "ui/menu_flow.h"

#include <allegro.h>

#include "platform/display.h"
#include "play/resources.h"
#include "settings/sound_settings.h"
#include "ui/game_run.h"
#include "ui/menus.h"
#include "ui/score_screens.h"
#include "ui/sound_menu.h"

// Blocking menus hand back item numbers, and the loops here turn them into actions until Exit is
// chosen. The difficulty reaches the game through load_game_resources, so a change counts from the
// next new game.
int difficulty = DIFFICULTY_NORMAL;

enum {
  CHOICE_NEW_GAME = 0,
  CHOICE_OPTIONS = 1,
  CHOICE_HIGH_SCORE = 2,
  CHOICE_EXIT = 3
};
enum { OPTION_DIFFICULTY = 0, OPTION_SOUND = 1, OPTION_BACK = 2 };

static void options_loop() {
  int option = 0;
  while (option != OPTION_BACK) {
    option = options_menu();
    // "Back" in the difficulty menu gives 3, kept as the difficulty.
    if (option == OPTION_DIFFICULTY) difficulty = difficulty_menu();
    if (option == OPTION_SOUND && sound_menu() == 1) save_sound_settings();
    // The sound menu returns with Enter still down and no pause of its own; without this rest the
    // reopened options menu could take it as a choice of item 0.
    clear_keybuf();
    rest(100);
  }
  clear_keybuf();
  rest(100);
}

void run_menu_flow() {
  int choice = 0;
  while (choice != CHOICE_EXIT) {
    choice = main_menu();
    if (choice == CHOICE_NEW_GAME) {
      set_display_mode(DISPLAY_GAME);
      // run_game releases these resources at its end, so each new game has to load them again.
      load_game_resources(difficulty);
      run_game();
      set_display_mode(DISPLAY_MENU);
    } else if (choice == CHOICE_OPTIONS) {
      options_loop();
    } else if (choice == CHOICE_HIGH_SCORE) {
      set_display_mode(DISPLAY_GAME);
      show_high_scores();
      set_display_mode(DISPLAY_MENU);
    }
  }
}
