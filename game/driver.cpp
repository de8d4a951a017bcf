// The headless driver: the level loop's steps with no timer and no screen.
#include "game/driver.h"

#include <allegro.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "game/game.h"
#include "game/run.h"
#include "game/script.h"

// Plays levels without a display and hands the caller a snapshot of each frame. play_game_headless
// opens the scripts in level_list order and gives each to play_level_headless, which lets the key
// source fill key[], runs one frame, then passes the sink a report copied from the level and the
// global game records. A key source can come from text, through parse_key_script and
// key_script_source. Since the ship, enemies, bonuses, key[] and level_result are globals, two
// games cannot run side by side.
FrameReport take_frame_report(const LevelState &level, int level_number) {
  FrameReport r;
  r.level = level_number;
  r.frame = level.frame;
  r.level_result = level_result;
  r.score = player.score;
  r.lives = player.lives;
  r.ship_state = player.state;
  r.ship_x = player.x;
  r.ship_y = player.y;
  r.special_state = player.special.state;
  for (int i = 0; i < ENEMY_SLOTS; i++) r.enemy_states[i] = enemies[i].state;
  for (int i = 0; i < BONUS_SLOTS; i++) r.bonus_active[i] = bonuses[i].active;
  return r;
}

std::string format_frame_report(const FrameReport &r) {
  char head[160];
  snprintf(head, sizeof head, "%d %d %d %d %d %d %d %d %d ", r.level, r.frame,
           r.level_result, r.score, r.lives, r.ship_state, r.ship_x, r.ship_y,
           r.special_state);
  std::string line = head;
  // Each state takes one character so that the columns stay aligned: 3 gives '3', while 10 would
  // give ':', the character after '9'.
  for (int s : r.enemy_states) line += static_cast<char>('0' + s);
  line += ' ';
  for (int b : r.bonus_active) line += static_cast<char>('0' + b);
  return line;
}

int play_level_headless(std::unique_ptr<std::istream> script,
                        const KeySource &keys, const FrameSink &sink,
                        int level_number, int max_frames) {
  LevelState level;
  start_level(level, std::move(script));
  while (level_result == LEVEL_RUNNING && level.frame < max_frames) {
    if (keys) keys(level_number, level.frame);
    run_frame_headless(level);
    // The report comes before the loop tests level_result again, so the frame that ends a level
    // also reaches the sink.
    if (sink && !sink(take_frame_report(level, level_number))) break;
  }
  level.script.reset();
  // A level cut short by the sink or by max_frames while still running falls through to 0, which
  // also ends the loop in play_game_headless.
  if (level_result == LEVEL_NEXT) return 2;
  if (level_result == LEVEL_WON) return 1;
  return 0;
}

int play_game_headless(const KeySource &keys, const FrameSink &sink,
                       int max_frames_per_level) {
  bool stopped = false;
  // The sink may stop on the very frame that sets LEVEL_NEXT. The level then returns 2, and only
  // the stopped flag keeps the next level from starting.
  FrameSink watch = [&](const FrameReport &r) {
    if (sink && !sink(r)) {
      stopped = true;
      return false;
    }
    return true;
  };
  int result = 2;
  for (int index = 0; result > 1 && !stopped; index++) {
    const char *name = index < LEVEL_LIST_SIZE ? level_list[index] : "";
    snprintf(level_file_name, sizeof level_file_name, "%s", name);
    result = play_level_headless(open_level_script(level_file_name), keys,
                                 watch, index + 1,
                                 max_frames_per_level);
  }
  return result;
}

static int key_code(const std::string &name) {
  static const struct {
    const char *name;
    int code;
  } names[] = {{"UP", KEY_UP},       {"DOWN", KEY_DOWN},
               {"LEFT", KEY_LEFT},   {"RIGHT", KEY_RIGHT},
               {"SPACE", KEY_SPACE}, {"LCONTROL", KEY_LCONTROL},
               {"ESC", KEY_ESC},     {"S", KEY_S},
               {"F", KEY_F},         {"D", KEY_D}};
  for (const auto &n : names)
    if (name == n.name) return n.code;
  return -1;
}

// Ranges are appended as lines are read, so after a false return the ones before the bad line are
// still in the vector.
bool parse_key_script(std::istream &in, std::vector<KeyRange> &ranges,
                      std::string &error) {
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    KeyRange range;
    if (!(words >> range.first)) {
      // Blank and comment-only lines are skipped but still counted, so error messages give the
      // real line number; '\r' is in the set for files with CRLF line ends.
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      error = "line " + std::to_string(number) + ": expected a frame number";
      return false;
    }
    if (!(words >> range.last) || range.last < range.first) {
      error = "line " + std::to_string(number) + ": expected a last frame";
      return false;
    }
    std::string name;
    while (words >> name) {
      int code = key_code(name);
      if (code < 0) {
        error = "line " + std::to_string(number) + ": unknown key " + name;
        return false;
      }
      range.keys.push_back(code);
    }
    ranges.push_back(range);
  }
  return true;
}

KeySource key_script_source(std::vector<KeyRange> ranges) {
  return [ranges](int, int frame) {
    // Clearing key[] first releases a key once its range is over, and overlapping ranges add up.
    // With "10 20 UP" and "15 30 SPACE", frame 15 holds both keys and frame 21 only SPACE.
    for (int i = 0; i < KEY_MAX; i++) key[i] = 0;
    for (const KeyRange &r : ranges)
      if (frame >= r.first && frame <= r.last)
        for (int k : r.keys) key[k] = 1;
  };
}
