// The headless driver: plays levels or whole games frame by frame with no
// display and no wait for the timer, from held keys given per frame.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "combat/bonus.h"
#include "combat/enemy.h"
#include "game/level.h"

// What a test or tool sees of one frame, taken after the frame's last step.
struct FrameReport {
  int level = 0;  // 1-based level number in a game; 0 for a single level
  int frame = 0;
  int level_result = 0;
  int score = 0;
  int lives = 0;
  int ship_state = 0;
  int ship_x = 0;
  int ship_y = 0;
  int special_state = 0;
  int enemy_states[ENEMY_SLOTS] = {};
  int bonus_active[BONUS_SLOTS] = {};
};

FrameReport take_frame_report(const LevelState &level, int level_number);
// One line: "level frame result score lives state x y special E..E B..B".
std::string format_frame_report(const FrameReport &report);

// Sets key[] for the frame about to run (frame counts from 0 in each level).
using KeySource = std::function<void(int level_number, int frame)>;
// Sees every frame; returning false stops the game.
using FrameSink = std::function<bool(const FrameReport &)>;

// Plays one level from `script` (null: a script that did not open) on the
// current game records, with the same steps as play_level but no wait, no
// present and no end-of-game screens. Returns play_level's value.
int play_level_headless(std::unique_ptr<std::istream> script,
                        const KeySource &keys, const FrameSink &sink,
                        int level_number = 0, int max_frames = 1 << 30);

// Plays a whole game as run_game does, from the current working directory's
// level scripts, after load_game_resources. Returns the last level's value.
int play_game_headless(const KeySource &keys, const FrameSink &sink,
                       int max_frames_per_level = 1 << 30);

// Key scripts: lines "first last KEY..." holding the named keys (UP, DOWN,
// LEFT, RIGHT, SPACE, LCONTROL, ESC, S, F, D) from frame first to last of
// every level; '#' starts a comment. Unknown names are errors.
struct KeyRange {
  int first;
  int last;
  std::vector<int> keys;
};
bool parse_key_script(std::istream &in, std::vector<KeyRange> &ranges,
                      std::string &error);
KeySource key_script_source(std::vector<KeyRange> ranges);
