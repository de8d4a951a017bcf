// The top-level menu flow: the main menu and what each choice leads to.
#include "ui/menu_flow.h"

#include <allegro.h>

#include "platform/display.h"
#include "play/state.h"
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

const OptionMenus game_option_menus = {options_menu, difficulty_menu,
                                       sound_menu, save_sound_settings};

void options_loop(const OptionMenus &menus) {
  int option = 0;
  while (option != OPTION_BACK) {
    option = menus.options();
    // "Back" in the difficulty menu gives 3, kept as the difficulty.
    if (option == OPTION_DIFFICULTY) difficulty = menus.difficulty();
    if (option == OPTION_SOUND && menus.sound() == 1) menus.save();
    clear_keybuf();
    rest(100);
  }
  clear_keybuf();
  rest(100);
}

void run_menu_flow() {
  // The one game record of the process: what a game leaves (the stray shot,
  // the music rotation) carries into the next.
  static Game game;
  int choice = 0;
  while (choice != CHOICE_EXIT) {
    choice = main_menu();
    if (choice == CHOICE_NEW_GAME) {
      set_display_mode(DISPLAY_GAME);
      play_new_game(game, difficulty);
      set_display_mode(DISPLAY_MENU);
    } else if (choice == CHOICE_OPTIONS) {
      options_loop(game_option_menus);
    } else if (choice == CHOICE_HIGH_SCORE) {
      set_display_mode(DISPLAY_GAME);
      show_high_scores();
      set_display_mode(DISPLAY_MENU);
    }
  }
}
