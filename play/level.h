// The level loop's frame: level start and the frame's steps, each a named
// function in the order the frame calls them, so that tests and headless
// runs can run one step or a whole frame on real records.
#pragma once

#include <istream>
#include <memory>

#include "platform/pad.h"
#include "play/game.h"

// What one call of play_level keeps for itself.
struct LevelState {
  int frame = 0;                         // frames since the level started
  int next_event_time = 0;               // frame the next script record is due
  std::unique_ptr<std::istream> script;  // null when the file did not open
  PadPresses pad;  // Start pauses only when pressed after the start or resume
};

// Raises the level's result by what happened in this frame. Whatever else
// happened in it, an unreadable script ends the level as won (after the last
// level the game is complete), otherwise giving up or the loss of the last
// life ends it as lost, otherwise an end record passes it. The result is
// therefore always one of LevelResult's values.
void raise_level_result(Game &game, LevelResult raised);

// Level start: clears the back buffer, takes `script` (null: it did not
// open), draws the panel and reads the first record time.
void start_level(Game &game, LevelState &level,
                 std::unique_ptr<std::istream> script);

// The frame's steps before the wait for the tick, from the music rotation
// to the status panel.
void run_frame_before_wait(Game &game, LevelState &level);
// The frame's steps after the present: timers, movement, collisions.
void run_frame_after_present(Game &game, LevelState &level);
// A whole frame with no wait and no present.
void run_frame_headless(Game &game, LevelState &level);

// The individual steps, in the order the frame calls them.
void music_rotation(Game &game);
void check_script_failed(Game &game, LevelState &level);
// The keys and the pad's inputs held in `pad`, combined as held keys.
void handle_level_keys(Game &game, LevelState &level,
                       unsigned pad = pad_held());
void update_fps(Game &game);
void wait_for_tick();
void present_frame(Game &game);
void end_invulnerability(Game &game, LevelState &level);
void check_ship_dead(Game &game);
void check_extra_life(Game &game);
