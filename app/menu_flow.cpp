// STUB: until the menus exist, one game at Normal.
#include "app/menu_flow.h"

#include "app/display.h"
#include "game/run.h"

int difficulty = DIFFICULTY_NORMAL;

void run_menu_flow() {
  set_display_mode(DISPLAY_GAME);
  load_game_resources(difficulty);
  run_game();
  set_display_mode(DISPLAY_MENU);
}
