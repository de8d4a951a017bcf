// The level loop: one level from its first frame to its end, as a list of
// named frame steps that tests and the headless driver can run one by one.
#pragma once

#include <istream>
#include <memory>

// What one call of play_level keeps for itself.
struct LevelState {
  int frame = 0;                         // frames since the level started
  int next_event_time = 0;               // frame the next script record is due
  std::unique_ptr<std::istream> script;  // null when the file did not open
};

// Runs the level named by level_file_name; 2 next, 1 won, 0 otherwise.
// A lost or won game leaves its level_result for the end of the game.
int play_level();

// Level start: clears the back buffer, opens `script` (null: it did not open),
// draws the panel and reads the first record time.
void start_level(LevelState &level, std::unique_ptr<std::istream> script);

// Frame steps before the wait for the tick (steps 2..12).
void run_frame_before_wait(LevelState &level);
// Frame steps after the present (steps 15..26).
void run_frame_after_present(LevelState &level);
// A whole frame with no wait and no present, as the headless driver runs it.
void run_frame_headless(LevelState &level);

// The end of a level (step 1): closes the script and gives play_level's
// return value; the caller runs the end of the game for lost and won.
int end_level(LevelState &level);

// Individual steps, in the order the frame calls them.
void music_rotation();                        // 2
void check_script_failed(LevelState &level);  // 3
void handle_level_keys(LevelState &level);    // 5
void update_fps();                            // 11
void wait_for_tick();                         // 13
void present_frame();                         // 14
void end_invulnerability(LevelState &level);  // 16
void check_ship_dead();                       // 21
void check_extra_life();                      // 22
