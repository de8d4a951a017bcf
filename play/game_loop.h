// The one game loop: a game's levels in order, each level's frames, the
// result mapping and the end of the game. The real game and every headless
// run (replays, the balance tool, tests) go through it; what differs between
// them is the host it is given.
#pragma once

#include <istream>
#include <memory>

#include "play/game.h"
#include "play/level.h"

// What differs between the real game and a headless run.
class GameHost {
 public:
  virtual ~GameHost() = default;
  // Before each frame's steps: a headless run sets the keys held in it.
  virtual void before_frame(Game &game, const LevelState &level) = 0;
  // Between the frame's drawing and its timed updates: the real game waits
  // for the tick and shows the back buffer.
  virtual void wait_and_present(Game &game) = 0;
  // After each frame's last step; false stops the game at once, with no
  // end of level and no end of game.
  virtual bool after_frame(Game &game, const LevelState &level) = 0;
  // The intro of a level whose script opened.
  virtual void show_intro(Game &game) = 0;
  // A lost or won game: its message and the high-score check.
  virtual void end_of_game(Game &game, LevelResult result) = 0;
  // The game run's pauses (the real game rests, a headless run does not).
  virtual void rest_ms(int ms) = 0;
};

// What play_level returns: the game goes on only with PLAY_NEXT.
enum PlayOutcome {
  PLAY_STOPPED = -1,  // the host stopped the game
  PLAY_ENDED = 0,     // lost
  PLAY_WON = 1,
  PLAY_NEXT = 2
};

// The level's return value for its result: 2 next, 1 won, 0 otherwise.
int level_outcome(LevelResult result);

// Plays one level from `script` (null: a script that did not open) on the
// game's records until its result is set, then ends it: closes the script
// and, for a lost or won game, runs the host's end of game.
int play_level(Game &game, GameHost &host,
               std::unique_ptr<std::istream> script);

// The level list entry the game plays next, and the level number's digits
// advanced past it; the name is empty past the list's end.
void advance_level(Game &game);

// One new game after load_game_resources: starts the music, plays the
// levels in order with their intros until one is lost or won (or the host
// stops the game), releases the game's resources and stops the music.
// Returns 0.
int run_game(Game &game, GameHost &host);
