// One new game in the real game: the host of the one game loop that waits
// for the timer, shows each frame, the intros and the end of the game.
#pragma once

#include "play/game_loop.h"

// The real game's side of the game loop.
class ScreenHost : public GameHost {
 public:
  void before_frame(Game &game, const LevelState &level) override;
  void wait_and_present(Game &game) override;
  bool after_frame(Game &game, const LevelState &level) override;
  void show_intro(Game &game) override;
  void end_of_game(Game &game, LevelResult result) override;
  void rest_ms(int ms) override;
};

// Loads a new game for `difficulty` and plays it on the screen to its end.
void play_new_game(Game &game, int difficulty);
