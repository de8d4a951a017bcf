// The headless driver: the game's own loop with no timer and no screen.
#include "authoring/levels/driver.h"

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/timers.h"
#include "play/game.h"
#include "play/script.h"

static ShotReport shot_report(const Shot &shot) {
  return {shot.state, shot.x, shot.y};
}

// Copies plain values out of the live records, so a report stays valid after the game moves on to
// later frames. The level number is passed in because the host may use a fixed one instead of the
// digits held in the game.
FrameReport take_frame_report(const Game &game, const LevelState &level,
                              int level_number) {
  const PlayerShip &player = game.player;
  const Enemy *enemies = game.enemies;
  const Bonus *bonuses = game.bonuses;
  FrameReport r;
  r.level = level_number;
  r.frame = level.frame;
  r.level_result = game.level_result;
  r.score = player.score;
  r.lives = player.lives;
  r.ship_state = player.state;
  r.ship_x = player.x;
  r.ship_y = player.y;
  r.special_state = player.special.state;
  for (int i = 0; i < ENEMY_SLOTS; i++) r.enemy_states[i] = enemies[i].state;
  for (int i = 0; i < BONUS_SLOTS; i++) r.bonus_active[i] = bonuses[i].active;
  r.life_points = player.life_points;
  r.invulnerable_since = player.invulnerable_since;
  r.death_frame = player.death_frame;
  r.special_ammo = player.special_ammo;
  r.shot_sprite_index = player.shot_sprite_index;
  r.last_shot = player.last_shot;
  r.ship_width = player.width;
  r.ship_height = player.height;
  r.music_track = game.music_track;
  for (const Shot &shot : player.shots)
    r.ship_shots.push_back(shot_report(shot));
  r.special = shot_report(player.special);
  r.special_timer = player.special.timer;
  r.stray_shot = shot_report(game.stray_shot);
  for (int i = 0; i < ENEMY_SLOTS; i++) {
    const Enemy &e = enemies[i];
    EnemyReport &out = r.enemies[i];
    out.type = e.type;
    out.step = e.step;
    // The position is worked out through enemy_x and enemy_y, the same helpers the bot steers by,
    // while step is copied as it stands.
    out.x = enemy_x(e);
    out.y = enemy_y(e);
    out.last_shot = e.last_shot;
    for (int s = 0; s < 2; s++) out.shots[s] = shot_report(e.shots[s]);
  }
  for (int i = 0; i < BONUS_SLOTS; i++)
    r.bonuses[i] = {bonuses[i].kind, bonuses[i].x, bonuses[i].y};
  return r;
}

// Builds the short form of a report on one line, with no newline at the end. Nine numbers come
// first, then a block of enemy states and a block of bonus flags.
std::string format_frame_report(const FrameReport &r) {
  char head[160];
  snprintf(head, sizeof head, "%d %d %d %d %d %d %d %d %d ", r.level, r.frame,
           r.level_result, r.score, r.lives, r.ship_state, r.ship_x, r.ship_y,
           r.special_state);
  std::string line = head;
  // Each slot becomes a single character, so the column gives the slot number. This reads as a
  // digit only while states stay within 0 to 9; state 2 in the third slot puts '2' in the third
  // column.
  for (int s : r.enemy_states) line += static_cast<char>('0' + s);
  line += ' ';
  for (int b : r.bonus_active) line += static_cast<char>('0' + b);
  return line;
}

// Appends " state,x,y".
static void add_shot(std::string &line, const ShotReport &s) {
  char text[48];
  snprintf(text, sizeof text, " %d,%d,%d", s.state, s.x, s.y);
  line += text;
}

// Begins with the exact text of format_frame_report and appends the remaining fields in sections
// split by " | ", so the short line is always a prefix of the detailed one.
std::string format_frame_detail(const FrameReport &r) {
  std::string line = format_frame_report(r);
  char text[200];
  snprintf(text, sizeof text,
           " | ship %d %d %d %d %d %d %d %d music %d | shots", r.life_points,
           r.invulnerable_since, r.death_frame, r.special_ammo,
           r.shot_sprite_index, r.last_shot, r.ship_width, r.ship_height,
           r.music_track);
  line += text;
  for (const ShotReport &s : r.ship_shots) add_shot(line, s);
  line += " | special";
  add_shot(line, r.special);
  snprintf(text, sizeof text, " %d | stray", r.special_timer);
  line += text;
  add_shot(line, r.stray_shot);
  line += " | enemies";
  for (const EnemyReport &e : r.enemies) {
    snprintf(text, sizeof text, " %d:%d:%d,%d:%d", e.type, e.step, e.x, e.y,
             e.last_shot);
    line += text;
    add_shot(line, e.shots[0]);
    add_shot(line, e.shots[1]);
  }
  line += " | bonuses";
  for (const BonusReport &b : r.bonuses) {
    snprintf(text, sizeof text, " %d:%d,%d", b.kind, b.x, b.y);
    line += text;
  }
  return line;
}

// Puts back the state that lives outside Game as well: the C library's random sequence and the two
// global counters. Without that, a second run in the same process could differ from the first.
void start_fresh_run(Game &game) {
  game = Game();
  srand(1);
  level_tick = 0;
  fps_counter = 0;
}

HeadlessHost::HeadlessHost(KeySource keys, FrameSink sink,
                           int max_frames_per_level, int level_number)
    : keys_(std::move(keys)),
      sink_(std::move(sink)),
      max_frames_(max_frames_per_level),
      level_number_(level_number) {}

// A positive number given to the constructor wins; otherwise the number comes from the game's two
// digits, so tens 1 and units 2 give 12.
int HeadlessHost::level_number(const Game &game) const {
  if (level_number_ > 0) return level_number_;
  return game.level_tens * 10 + game.level_units;
}

// With no key source, key[] is left as the caller set it.
void HeadlessHost::before_frame(Game &game, const LevelState &level) {
  if (keys_) keys_(game, level_number(game), level.frame);
}

void HeadlessHost::wait_and_present(Game &) {}

// Returning false asks the loop to stop. The sink runs before the frame limit is tested, so the
// last frame is reported too, and without a sink no report is built.
bool HeadlessHost::after_frame(Game &game, const LevelState &level) {
  if (sink_ && !sink_(game, take_frame_report(game, level, level_number(game))))
    return false;
  // A level that has its result is never cut off by the limit. With a limit of 100, a level still
  // running goes on after frame 99 and stops after frame 100.
  return game.level_result != LEVEL_RUNNING || level.frame < max_frames_;
}

void HeadlessHost::show_intro(Game &game) {
  intros++;
  last_intro = level_number(game);
}

void HeadlessHost::end_of_game(Game &game, LevelResult result) {
  game_end = result;
  end_level = level_number(game);
}

void HeadlessHost::rest_ms(int) {}

// Takes over the script stream, while the key source and sink are copied into the host. It does
// not call start_fresh_run, so the level begins from whatever state `game` holds.
int play_level_headless(Game &game, std::unique_ptr<std::istream> script,
                        const KeySource &keys, const FrameSink &sink,
                        int level_number, int max_frames) {
  HeadlessHost host(keys, sink, max_frames, level_number);
  int outcome = play_level(game, host, std::move(script));
  // A stop requested by after_frame is reported to the caller as an ended level; other outcomes
  // pass through unchanged.
  return outcome == PLAY_STOPPED ? PLAY_ENDED : outcome;
}

LevelResult play_game_headless(Game &game, const KeySource &keys,
                               const FrameSink &sink,
                               int max_frames_per_level) {
  HeadlessHost host(keys, sink, max_frames_per_level);
  run_game(game, host);
  return host.game_end;
}

// Names match exactly, capitals included. The result is an index into key[], so -1 must be caught
// before it is used there.
int key_script_code(const std::string &name) {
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

// Whether `line` starts with the word "level".
static bool is_level_line(const std::string &line) {
  std::istringstream words(line);
  std::string word;
  // The whole first word is compared, after any leading spaces: "  level 2" matches, "levels 2"
  // does not.
  return words >> word && word == "level";
}

// Appends to `ranges` without clearing it, so when a bad line makes it return false, the ranges
// read before that line remain.
bool parse_key_script(std::istream &in, std::vector<KeyRange> &ranges,
                      std::string &error) {
  std::string line;
  int section = 0;  // the level the lines hold in, 0 for every level
  for (int number = 1; std::getline(in, line); number++) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::string where = "line " + std::to_string(number) + ": ";
    std::istringstream words(line);
    if (is_level_line(line)) {
      std::string word, rest;
      // The section holds until the next level line, and "level 0" goes back to every level.
      // Anything after the number is an error.
      if (!(words >> word >> section) || section < 0 || words >> rest) {
        error = where + "expected a level number";
        return false;
      }
      continue;
    }
    KeyRange range;
    range.level = section;
    if (!(words >> range.first)) {
      // Reading the number fails both on blank lines and on bad text; only a line with nothing but
      // white space, perhaps after its remark was cut, is skipped.
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      error = where + "expected a frame number";
      return false;
    }
    if (!(words >> range.last) || range.last < range.first) {
      error = where + "expected a last frame";
      return false;
    }
    std::string name;
    // A range with no key names is accepted and presses nothing.
    while (words >> name) {
      int code = key_script_code(name);
      if (code < 0) {
        error = where + "unknown key " + name;
        return false;
      }
      range.keys.push_back(code);
    }
    ranges.push_back(range);
  }
  return true;
}

// The returned function keeps its own copy of the ranges. It clears key[] on each call, so a key
// is down only while some range covers the frame, both ends included: "10 12 UP" holds UP on
// frames 10, 11 and 12. Overlapping ranges add their keys together.
KeySource key_script_source(std::vector<KeyRange> ranges) {
  return [ranges](const Game &, int level_number, int frame) {
    for (int i = 0; i < KEY_MAX; i++) key[i] = 0;
    for (const KeyRange &r : ranges)
      if ((r.level == 0 || r.level == level_number) && frame >= r.first &&
          frame <= r.last)
        for (int k : r.keys) key[k] = 1;
  };
}
