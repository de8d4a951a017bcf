// One new game on the screen: the real host of the game loop, the level
// intro, and the new game that the menu's "New Game" starts.
#include "ui/game_run.h"

#include <allegro.h>

#include "platform/display.h"
#include "play/resources.h"
#include "play/state.h"
#include "ui/game_end.h"

// The keyboard is read where the key step reads it.
void ScreenHost::before_frame(Game &, const LevelState &) {}

void ScreenHost::wait_and_present(Game &game) {
  wait_for_tick();
  present_frame(game);
}

bool ScreenHost::after_frame(Game &, const LevelState &) { return true; }

// The intro of a level whose script opened, written over the last frame.
void ScreenHost::show_intro(Game &game) {
  FONT *big = static_cast<FONT *>(game.font_dat[1].dat);
  int colour = makecol(68, 130, 255);
  textprintf_centre_ex(screen, big, 320, 50, colour, 0, "Goto");
  textprintf_centre_ex(screen, big, 320, 170, colour, 0, "Level");
  textprintf_centre_ex(screen, big, 320, 290, colour, 0, "%i%i",
                       game.level_tens, game.level_units);
  rest_displayed(1500);
}

void ScreenHost::end_of_game(Game &game, LevelResult result) {
  ::end_of_game(game, result);
}

void ScreenHost::rest_ms(int ms) { rest(ms); }

void play_new_game(Game &game, int difficulty) {
  load_game_resources(game, difficulty);
  ScreenHost host;
  run_game(game, host);
}
