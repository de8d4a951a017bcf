// The end of a game: its message, then the name entry for a good score.
#include "ui/game_end.h"

#include <allegro.h>

#include "highscore/table.h"
#include "platform/display.h"
#include "play/game.h"
#include "play/state.h"
#include "ui/score_screens.h"

void end_of_game(Game &game, int result) {
  if (result != LEVEL_LOST && result != LEVEL_WON) return;
  FONT *big = static_cast<FONT *>(game.font_dat[1].dat);
  if (result == LEVEL_LOST)
    textprintf_centre_ex(screen, big, screen->w / 2, screen->h / 2,
                         makecol(0, 160, 255), 0, "%s", "L O S E R");
  else
    textprintf_centre_ex(screen, big, screen->w / 2, screen->h / 2,
                         makecol(255, 0, 0), 0, "%s", "You Win");
  rest_displayed(1000);
  HighScoreEntry table[HIGH_SCORE_ROWS];
  load_high_scores(table);
  // Equal to the fifth row is good enough.
  if (game.player.score < table[HIGH_SCORE_ROWS - 1].score) return;
  clear_bitmap(screen);
  char name[PLAYER_NAME_SIZE] = "_";  // the rest of the buffer is zeros
  rest(150);
  enter_player_name(name, game.player.score);
  insert_high_score(HighScoreEntry(game.player.score, name));
  clear_keybuf();
}
