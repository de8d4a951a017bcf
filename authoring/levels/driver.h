// The headless driver: plays levels or whole games through the game's own
// loop, frame by frame with no display and no wait for the timer, from held
// keys given per frame, and reports each frame.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "play/bonus.h"
#include "play/enemy.h"
#include "play/game_loop.h"
#include "play/level.h"
#include "play/state.h"

// A projectile's state and place in a frame report.
struct ShotReport {
  int state = 0;
  int x = 0;
  int y = 0;
};

// One enemy slot, free or not: a free slot's shots still steer when it fires.
struct EnemyReport {
  int type = 0;
  int step = 0;
  int x = 0;
  int y = 0;
  int last_shot = 0;
  ShotReport shots[2];
};

struct BonusReport {
  int kind = 0;
  int x = 0;
  int y = 0;
};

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
  // The rest of what the next frame, level or game starts from.
  int life_points = 0;
  int invulnerable_since = 0;
  int death_frame = 0;
  int special_ammo = 0;
  int shot_sprite_index = 0;
  int last_shot = 0;
  int ship_width = 0;
  int ship_height = 0;
  int music_track = 0;
  std::vector<ShotReport> ship_shots;
  ShotReport special;
  int special_timer = 0;
  ShotReport stray_shot;
  EnemyReport enemies[ENEMY_SLOTS];
  BonusReport bonuses[BONUS_SLOTS];
};

FrameReport take_frame_report(const Game &game, const LevelState &level,
                              int level_number);
// One line: "level frame result score lives state x y special E..E B..B".
std::string format_frame_report(const FrameReport &report);
// The whole report on one line: format_frame_report's fields, then the ship's
// other records, its shots, the special weapon, the stray shot, the enemy
// slots with their shots and the bonus slots.
std::string format_frame_detail(const FrameReport &report);

// The start of every headless run: the game's record as a fresh process has
// it, and the C runtime's random sequence and the timer counters from their
// start, so that a run plays the same however many ran before it. The sound
// settings are the caller's.
void start_fresh_run(Game &game);

// Sets key[] for the frame about to run (frame counts from 0 in each level).
using KeySource =
    std::function<void(const Game &game, int level_number, int frame)>;
// Sees every frame, with the game's records as they are after it; returning
// false stops the game.
using FrameSink =
    std::function<bool(const Game &game, const FrameReport &report)>;

// The game loop's host for a headless run: keys from a key source, each
// frame reported to a sink, no wait, no present, no intro, and the end of a
// game noted rather than shown.
class HeadlessHost : public GameHost {
 public:
  // `level_number` names the level in reports, or 0: a whole game, which
  // counts its levels from the level digits.
  HeadlessHost(KeySource keys, FrameSink sink, int max_frames_per_level,
               int level_number = 0);
  void before_frame(Game &game, const LevelState &level) override;
  void wait_and_present(Game &game) override;
  bool after_frame(Game &game, const LevelState &level) override;
  void show_intro(Game &game) override;
  void end_of_game(Game &game, LevelResult result) override;
  void rest_ms(int ms) override;

  int level_number(const Game &game) const;
  int intros = 0;                        // intros the game showed
  int last_intro = 0;                    // the level number of the last one
  LevelResult game_end = LEVEL_RUNNING;  // the result the game ended with
  int end_level = 0;                     // the level it ended in

 private:
  KeySource keys_;
  FrameSink sink_;
  int max_frames_;
  int level_number_;
};

// Plays one level from `script` (null: a script that did not open) on the
// game's records through play_level, headless. Returns play_level's value.
int play_level_headless(Game &game, std::unique_ptr<std::istream> script,
                        const KeySource &keys, const FrameSink &sink,
                        int level_number = 0, int max_frames = 1 << 30);

// Plays a whole game through run_game, headless, from the current working
// directory's level scripts, after load_game_resources (run_game releases
// them). Returns the result the game ended with: LEVEL_LOST, LEVEL_WON, or
// LEVEL_RUNNING when the sink or the frame limit stopped it.
LevelResult play_game_headless(Game &game, const KeySource &keys,
                               const FrameSink &sink,
                               int max_frames_per_level = 1 << 30);

// Key scripts: lines "first last KEY..." holding the named keys (UP, DOWN,
// LEFT, RIGHT, SPACE, LCONTROL, ESC, S, F, D) from frame first to last of
// every level; '#' starts a comment. Unknown names are errors. A line
// "level N" makes the lines after it hold only in level N of a game (N 1 and
// up; "level 0" goes back to every level).
struct KeyRange {
  int first;
  int last;
  std::vector<int> keys;
  int level = 0;  // the level number it holds in, or 0 for every level
};
bool parse_key_script(std::istream &in, std::vector<KeyRange> &ranges,
                      std::string &error);
KeySource key_script_source(std::vector<KeyRange> ranges);
// The key code of a key script's key name, or -1.
int key_script_code(const std::string &name);
