// Replays: plays the kept key scripts of tests/replays/ headless and writes or
// checks a digest of every frame, so that any change of behaviour shows.
//
//   replay check  [--run-dir DIR] FILE.keys...  compare with FILE.digest
//   replay record [--run-dir DIR] FILE.keys...  write FILE.digest
//   replay show   [--run-dir DIR] [--from N] [--to N] FILE.keys
//                                  print each frame's state line (frames
//                                  counted from 0 over the whole replay)
//   replay keys   [--run-dir DIR] [--seeds N] OUT-DIR [NAME...]
//                                  the bot plays the standard replays (each
//                                  level on each difficulty, levelNN-easy
//                                  and so on, and two-games: two games in
//                                  one process), or the named ones, and
//                                  writes their key scripts: done once,
//                                  then kept as data
//
// A replay file holds one or more sections, each a line
//   replay level N difficulty D       level N of a fresh game
//   replay game difficulty D levels N a game from level 1 until level N or
//                                     the game ends
// (D is easy, normal or hard) followed by a key script as play/driver.h
// reads it. A file starts from the state of a fresh process; a game section
// after the first plays on in the same process, so the second game starts
// from what the first one left.
//
// A digest holds a 16-bit hash per frame, chained so that the first frame
// whose state differs and every frame after it differ; the check names the
// first differing frame. The run directory defaults to ../run beside the tool.
#include <allegro.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/levels/bot.h"
#include "authoring/levels/driver.h"
#include "play/bonus.h"
#include "play/enemy.h"
#include "play/game.h"
#include "play/resources.h"
#include "play/script.h"
#include "play/state.h"
#include "settings/sound_settings.h"
#include "tools/run_dir.h"

namespace {

const char *const difficulty_names[3] = {"easy", "normal", "hard"};
const int MAX_LEVEL_FRAMES = 200 * 50;  // far beyond the longest level

// One "replay ..." line and the key script under it.
struct Section {
  bool whole_game = false;  // false: one level of a fresh game
  int level = 1;            // the level played, or a game's last level
  int difficulty = 1;
  std::string keys;  // the key script's text
};

struct Replay {
  std::string path;
  std::vector<Section> sections;
};

int difficulty_number(const std::string &name) {
  for (int d = 0; d < 3; d++)
    if (name == difficulty_names[d]) return d;
  return -1;
}

bool parse_section_line(const std::string &line, Section &section) {
  std::istringstream words(line);
  std::string word, kind, name, rest;
  words >> word >> kind;
  if (kind == "level") {
    if (!(words >> section.level >> word >> name) || word != "difficulty")
      return false;
  } else if (kind == "game") {
    section.whole_game = true;
    if (!(words >> word >> name) || word != "difficulty") return false;
    if (!(words >> word >> section.level) || word != "levels") return false;
  } else {
    return false;
  }
  section.difficulty = difficulty_number(name);
  return section.difficulty >= 0 && section.level >= 1 &&
         section.level <= LEVEL_LIST_SIZE && !(words >> rest);
}

bool read_replay(const std::string &path, Replay &replay, std::string &error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": " + strerror(errno);
    return false;
  }
  replay.path = path;
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    std::istringstream words(line);
    std::string first;
    if (words >> first && first == "replay") {
      Section section;
      if (!parse_section_line(line, section)) {
        error = path + ":" + std::to_string(number) + ": bad replay line";
        return false;
      }
      replay.sections.push_back(section);
      continue;
    }
    // Comments and blank lines may stand before the first section.
    if (replay.sections.empty()) {
      size_t hash = line.find('#');
      if (line.substr(0, hash).find_first_not_of(" \t\r") !=
          std::string::npos) {
        error =
            path + ":" + std::to_string(number) + ": keys before a replay line";
        return false;
      }
      continue;
    }
    replay.sections.back().keys += line + "\n";
  }
  if (replay.sections.empty()) {
    error = path + ": no replay line";
    return false;
  }
  for (const Section &s : replay.sections) {
    std::istringstream keys(s.keys);
    std::vector<KeyRange> ranges;
    std::string why;
    if (!parse_key_script(keys, ranges, why)) {
      error = path + ": " + why + " (counted from its replay line)";
      return false;
    }
  }
  return true;
}

// What happened in one level of a replay, for the people reading the files
// and for choosing among the bot's runs.
struct LevelSummary {
  int section = 0;
  int level = 0;
  int frames = 0;
  int result = 0;
  int score = 0;
  int lives_before = 0;
  int lives = 0;
  int moves = 0;  // frames in which the ship moved
  int shots = 0;  // ship shots put in flight
  int launches = 0;
  int blasts = 0;  // special weapon explosions
  int bonuses = 0;
  int hits = 0;
  int kills = 0;
  // In flight when the level ended, carried into the next.
  int enemies_left = 0;
  int shots_left = 0;
  bool special_left = false;
  bool stray_left = false;
  bool stray_seen = false;
};

std::string describe(const LevelSummary &s) {
  static const char *const results[4] = {"running", "lost", "next", "won"};
  const char *result =
      s.result >= 0 && s.result < 4 ? results[s.result] : "ended";
  char text[400];
  snprintf(text, sizeof text,
           "level %d: %s after %d frames; score %d, lives %d -> %d; moved %d "
           "frames, %d shots, %d kills, %d specials launched, %d blasts, %d "
           "bonuses, %d hits%s; left in flight: %d enemies, %d shots%s%s",
           s.level, result, s.frames, s.score, s.lives_before, s.lives, s.moves,
           s.shots, s.kills, s.launches, s.blasts, s.bonuses, s.hits,
           s.stray_seen ? ", a stray shot" : "", s.enemies_left, s.shots_left,
           s.special_left ? ", the special" : "",
           s.stray_left ? ", the stray shot" : "");
  return text;
}

// Follows the records from frame to frame to fill the summaries.
class Watcher {
 public:
  std::vector<LevelSummary> levels;

  void begin_level(const Game &game, int section, int level) {
    LevelSummary s;
    s.section = section;
    s.level = level;
    s.lives_before = game.player.lives;
    levels.push_back(s);
    snapshot(game);
  }

  void frame(const Game &game, const FrameReport &r) {
    LevelSummary &s = levels.back();
    s.frames = r.frame;
    s.result = r.level_result;
    s.score = r.score;
    s.lives = r.lives;
    if (game.player.x != ship_x_ || game.player.y != ship_y_) s.moves++;
    for (size_t i = 0; i < game.player.shots.size(); i++)
      if (game.player.shots[i].state == 1 &&
          (i >= shot_state_.size() || shot_state_[i] != 1 ||
           game.player.shots[i].x < shot_x_[i]))
        s.shots++;
    if (game.player.special.state == SPECIAL_FLYING && special_ == SPECIAL_IDLE)
      s.launches++;
    if (game.player.special.state == SPECIAL_EXPLODING &&
        special_ != SPECIAL_EXPLODING)
      s.blasts++;
    if (game.player.state == SHIP_EXPLODING && ship_state_ != SHIP_EXPLODING)
      s.hits++;
    for (int i = 0; i < ENEMY_SLOTS; i++)
      if (game.enemies[i].state == ENEMY_EXPLODING &&
          enemy_state_[i] == ENEMY_FLYING)
        s.kills++;
    // A bonus that goes while still on the playfield was picked up.
    for (int i = 0; i < BONUS_SLOTS; i++)
      if (bonus_active_[i] && !game.bonuses[i].active && bonus_x_[i] - 4 >= -15)
        s.bonuses++;
    if (game.stray_shot.state == 1) s.stray_seen = true;
    s.enemies_left = 0;
    for (const Enemy &e : game.enemies) s.enemies_left += e.state != ENEMY_FREE;
    s.shots_left = 0;
    for (const Shot &shot : game.player.shots) s.shots_left += shot.state == 1;
    s.special_left = game.player.special.state != SPECIAL_IDLE;
    s.stray_left = game.stray_shot.state == 1;
    snapshot(game);
  }

 private:
  void snapshot(const Game &game) {
    ship_x_ = game.player.x;
    ship_y_ = game.player.y;
    ship_state_ = game.player.state;
    special_ = game.player.special.state;
    shot_state_.clear();
    shot_x_.clear();
    for (const Shot &shot : game.player.shots) {
      shot_state_.push_back(shot.state);
      shot_x_.push_back(shot.x);
    }
    for (int i = 0; i < ENEMY_SLOTS; i++)
      enemy_state_[i] = game.enemies[i].state;
    for (int i = 0; i < BONUS_SLOTS; i++) {
      bonus_active_[i] = game.bonuses[i].active;
      bonus_x_[i] = game.bonuses[i].x;
    }
  }
  int ship_x_ = 0, ship_y_ = 0, ship_state_ = 0, special_ = 0;
  std::vector<int> shot_state_, shot_x_;
  int enemy_state_[ENEMY_SLOTS] = {};
  int bonus_active_[BONUS_SLOTS] = {};
  int bonus_x_[BONUS_SLOTS] = {};
};

// Sees each frame of a replay; false stops its section.
using ReplaySink = std::function<bool(const Game &, const FrameReport &)>;
// Sets key[] for a frame of a section.
using SectionKeys = std::function<KeySource(size_t section)>;

std::string level_path(int level) {
  char name[32];
  snprintf(name, sizeof name, "level/level%02d.lvl", level);
  return name;
}

// Plays every section of `replay` in order from a fresh process's state,
// with sound and music on at volume 0 (no sound driver: nothing is heard).
void play_replay(const Replay &replay, const SectionKeys &section_keys,
                 const ReplaySink &sink, Watcher &watcher) {
  static Game game;
  start_fresh_run(game);
  sound_off = music_off = sfx_off = volume = 0;
  for (size_t i = 0; i < replay.sections.size(); i++) {
    const Section &s = replay.sections[i];
    load_game_resources(game, s.difficulty);
    KeySource keys = section_keys(i);
    int level_now = 0;
    FrameSink frames = [&](const Game &g, const FrameReport &r) {
      watcher.frame(g, r);
      if (!sink(g, r)) return false;
      // A game section ends with its last level.
      return !(s.whole_game && r.level >= s.level && r.level_result != 0);
    };
    // The keys come first in each frame: a new level number starts a summary.
    KeySource first_look = [&](const Game &g, int level, int frame) {
      if (level != level_now) {
        level_now = level;
        watcher.begin_level(g, static_cast<int>(i), level);
      }
      keys(g, level, frame);
    };
    if (s.whole_game) {
      // The game loop releases the game's resources at its end.
      play_game_headless(game, first_look, frames, MAX_LEVEL_FRAMES);
    } else {
      std::string path = level_path(s.level);
      play_level_headless(game, open_level_script(path.c_str()), first_look,
                          frames, s.level, MAX_LEVEL_FRAMES);
      release_game_resources(game);
    }
  }
}

KeySource script_keys(const Section &s) {
  std::istringstream in(s.keys);
  std::vector<KeyRange> ranges;
  std::string error;
  parse_key_script(in, ranges, error);  // read_replay checked it
  return key_script_source(ranges);
}

// The chained digest: a 64-bit FNV-1a over every frame's state line so far.
struct Digest {
  uint64_t chain = 1469598103934665603ull;
  std::vector<unsigned> frames;  // 16 bits of the chain after each frame

  void add(const std::string &line) {
    for (unsigned char c : line) {
      chain ^= c;
      chain *= 1099511628211ull;
    }
    chain ^= '\n';
    chain *= 1099511628211ull;
    frames.push_back(static_cast<unsigned>(
        (chain ^ (chain >> 16) ^ (chain >> 32) ^ (chain >> 48)) & 0xffff));
  }
};

std::string digest_path(const std::string &replay_path) {
  std::string base = replay_path;
  if (base.size() > 5 && base.compare(base.size() - 5, 5, ".keys") == 0)
    base.erase(base.size() - 5);
  return base + ".digest";
}

std::string base_name(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool write_digest(const std::string &path, const std::string &replay_name,
                  const Digest &d, const Watcher &w) {
  std::ofstream out(path);
  out << "# The state of every frame of " << replay_name
      << ", hashed (tools/replay.cpp).\n"
         "# Re-record only in a commit that changes behaviour on purpose.\n";
  for (const LevelSummary &s : w.levels) out << "# " << describe(s) << "\n";
  char head[64];
  snprintf(head, sizeof head, "frames %zu chain %016llx\n", d.frames.size(),
           static_cast<unsigned long long>(d.chain));
  out << head;
  for (unsigned f : d.frames) {
    char hex[8];
    snprintf(hex, sizeof hex, "%04x\n", f);
    out << hex;
  }
  return static_cast<bool>(out);
}

bool read_digest(const std::string &path, Digest &d, std::string &error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": " + strerror(errno);
    return false;
  }
  std::string line;
  size_t count = 0;
  bool head = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (!head) {
      unsigned long long chain = 0;
      if (sscanf(line.c_str(), "frames %zu chain %llx", &count, &chain) != 2) {
        error = path + ": expected \"frames N chain HEX\"";
        return false;
      }
      d.chain = chain;
      head = true;
      continue;
    }
    unsigned value = 0;
    if (line.size() != 4 || sscanf(line.c_str(), "%4x", &value) != 1) {
      error = path + ": bad frame hash \"" + line + "\"";
      return false;
    }
    d.frames.push_back(value);
  }
  if (!head || d.frames.size() != count) {
    error = path + ": expected " + std::to_string(count) + " frame hashes";
    return false;
  }
  return true;
}

// The back buffer's pixels, hashed: what the frame drew.
std::string screen_hash(const Game &game) {
  uint64_t lanes[4] = {1, 2, 3, 4};
  for (int y = 0; y < game.back_buffer->h; y++) {
    const uint64_t *row =
        reinterpret_cast<const uint64_t *>(game.back_buffer->line[y]);
    int words = game.back_buffer->w *
                ((bitmap_color_depth(game.back_buffer) + 7) / 8) / 8;
    for (int i = 0; i + 3 < words; i += 4)
      for (int k = 0; k < 4; k++)
        lanes[k] = (lanes[k] ^ row[i + k]) * 0x9E3779B97F4A7C15ull;
  }
  char text[40];
  snprintf(text, sizeof text, " | screen %016llx",
           static_cast<unsigned long long>(lanes[0] ^ (lanes[1] << 1) ^
                                           (lanes[2] << 2) ^ (lanes[3] << 3)));
  return text;
}

// What the digest takes of a frame: its records and its picture.
std::string frame_line(const Game &game, const FrameReport &r) {
  return format_frame_detail(r) + screen_hash(game);
}

// A recorded run: the digest and where each frame was.
struct Run {
  Digest digest;
  std::vector<std::pair<int, int>> where;  // level, frame of each frame
  std::string line, previous;  // the state lines of the last two frames
  Watcher watcher;
};

// Adds each frame to `run`, then hands it to `also`. Frames are numbered
// from 0 in each level, as key scripts count them.
ReplaySink recording_sink(Run &run, const ReplaySink &also = nullptr) {
  return [&run, also](const Game &game, const FrameReport &r) {
    run.previous.swap(run.line);
    run.line = frame_line(game, r);
    run.digest.add(run.line);
    run.where.push_back({r.level, r.frame - 1});
    return !also || also(game, r);
  };
}

void run_replay(const Replay &replay, Run &run,
                const ReplaySink &also = nullptr) {
  SectionKeys keys = [&](size_t i) { return script_keys(replay.sections[i]); };
  play_replay(replay, keys, recording_sink(run, also), run.watcher);
}

int check(const std::vector<Replay> &replays) {
  int failed = 0;
  for (const Replay &replay : replays) {
    Digest kept;
    std::string error;
    if (!read_digest(digest_path(replay.path), kept, error)) {
      fprintf(stderr, "%s\n", error.c_str());
      failed++;
      continue;
    }
    // The state lines of the frame that differs and the one before it.
    std::string before, at;
    size_t first = SIZE_MAX;
    Run run;
    ReplaySink watch = [&](const Game &, const FrameReport &) {
      size_t n = run.digest.frames.size() - 1;
      if (first != SIZE_MAX) return true;
      if (n >= kept.frames.size() || run.digest.frames[n] != kept.frames[n]) {
        first = n;
        at = run.line;
        before = run.previous;
      }
      return true;
    };
    run_replay(replay, run, watch);
    const std::vector<unsigned> &got = run.digest.frames;
    if (first == SIZE_MAX && got.size() < kept.frames.size())
      first = got.size();
    if (first == SIZE_MAX && run.digest.chain != kept.chain)
      first = got.size() - 1;  // its 16 bits agreed by chance
    std::string name = base_name(replay.path);
    if (first == SIZE_MAX) {
      printf("%s: %zu frames as recorded\n", name.c_str(), got.size());
      continue;
    }
    failed++;
    if (first < got.size()) {
      printf(
          "%s: FIRST DIFFERENCE at frame %zu of the replay (level %d, frame "
          "%d of the level, counted as in key scripts)\n",
          name.c_str(), first, run.where[first].first, run.where[first].second);
    } else {
      printf("%s: the replay ended after %zu frames, the digest has %zu\n",
             name.c_str(), got.size(), kept.frames.size());
    }
    if (!before.empty()) printf("  frame before, as now: %s\n", before.c_str());
    if (!at.empty()) printf("  this frame, as now:   %s\n", at.c_str());
  }
  return failed ? 1 : 0;
}

int record(const std::vector<Replay> &replays) {
  for (const Replay &replay : replays) {
    Run run;
    run_replay(replay, run);
    std::string path = digest_path(replay.path);
    if (!write_digest(path, base_name(replay.path), run.digest, run.watcher)) {
      fprintf(stderr, "%s: %s\n", path.c_str(), strerror(errno));
      return 2;
    }
    printf("%s: %zu frames\n", path.c_str(), run.digest.frames.size());
    for (const LevelSummary &s : run.watcher.levels)
      printf("  %s\n", describe(s).c_str());
  }
  return 0;
}

int show(const Replay &replay, long from, long to) {
  long n = 0;
  Run run;
  ReplaySink print = [&](const Game &game, const FrameReport &r) {
    if (n >= from && n <= to)
      printf("%ld %s\n", n, frame_line(game, r).c_str());
    n++;
    return true;
  };
  run_replay(replay, run, print);
  return 0;
}

// ---- Making the key scripts: the bot plays, the held keys are kept. ----

const struct {
  int code;
  const char *name;
} kept_keys[] = {{KEY_UP, "UP"},       {KEY_DOWN, "DOWN"},
                 {KEY_LEFT, "LEFT"},   {KEY_RIGHT, "RIGHT"},
                 {KEY_SPACE, "SPACE"}, {KEY_LCONTROL, "LCONTROL"},
                 {KEY_ESC, "ESC"}};

// The bot with a few habits added so that each replay shows more: every
// other special weapon is armed and set off by hand; one goes out a third
// into the level if none has; a ship not yet hit by three fifths of the
// level stops firing and flies into the next enemy; in a game, the special
// goes out just before each level's end record to fly on into the next
// level, and a game that another follows ends by Escape once a stray shot
// flies in its last level but one or its last, so that the shot carries
// into the next game.
class Player {
 public:
  Player(unsigned seed, bool whole_game, int last_level, bool escape_with_stray)
      : whole_game_(whole_game),
        escape_with_stray_(escape_with_stray),
        last_level_(last_level) {
    init_bot(bot_, seed);
  }

  void keys(const Game &game, int level, int frame) {
    if (level != level_) {
      level_ = level;
      end_frame_ = end_record_frame(level);
      escape_at_ = -1;
      hit_ = false;
    }
    bot_keys(game, bot_, frame);
    const Shot &sp = game.player.special;
    if (sp.state == SPECIAL_FLYING && special_ == SPECIAL_IDLE) {
      launches_++;
      launch_frame_ = frame;
    }
    special_ = sp.state;
    bool by_hand = launches_ % 2 == 1;
    if (by_hand && sp.state == SPECIAL_FLYING && frame >= launch_frame_ + 40) {
      key[KEY_LCONTROL] = 1;
      armed_frame_ = frame;
    }
    if (by_hand && sp.state == SPECIAL_ARMED && frame >= armed_frame_ + 30)
      key[KEY_LCONTROL] = 1;
    if (game.player.state == SHIP_EXPLODING) hit_ = true;
    if (!hit_ && end_frame_ > 0 && frame >= end_frame_ * 3 / 5)
      steer_into_enemy(game);
    if (launches_ == 0 && end_frame_ > 0 && frame == end_frame_ / 3 &&
        sp.state == SPECIAL_IDLE)
      key[KEY_LCONTROL] = 1;
    if (whole_game_ && end_frame_ > 0 && frame == end_frame_ - 40 &&
        sp.state == SPECIAL_IDLE && game.player.special_ammo > 0)
      key[KEY_LCONTROL] = 1;
    if (escape_with_stray_ && level >= last_level_ - 1 &&
        game.stray_shot.state == 1 && escape_at_ < 0)
      escape_at_ = frame + 5;
    if (escape_at_ >= 0 && frame >= escape_at_) key[KEY_ESC] = 1;
  }

 private:
  // The frame of the level's end record, or -1: the script is a first
  // time, then records "kind type bonus points... next-time" (8 points for
  // a spline, 4 for a line), the end record being kind -1.
  static int end_record_frame(int level) {
    std::ifstream in(level_path(level));
    int time = -1, kind, type, bonus, point;
    if (!(in >> time)) return -1;
    while (in >> kind >> type >> bonus) {
      if (kind == -1) return time;
      for (int i = 0, n = kind == 0 ? 8 : kind == 1 ? 4 : 0; i < n; i++)
        in >> point;
      if (!(in >> time)) break;
    }
    return -1;
  }

  // A careless stretch: the ship heads for the row of the nearest enemy
  // ahead of it instead of dodging.
  static void steer_into_enemy(const Game &game) {
    const Enemy *nearest = nullptr;
    for (const Enemy &e : game.enemies)
      if (e.state == ENEMY_FLYING && enemy_x(e) > game.player.x &&
          (!nearest || enemy_x(e) < enemy_x(*nearest)))
        nearest = &e;
    if (!nearest) return;
    int row = enemy_y(*nearest) + nearest->height / 2 - game.player.height / 2;
    key[KEY_UP] = game.player.y > row + 1;
    key[KEY_DOWN] = game.player.y < row - 1;
    key[KEY_SPACE] = 0;  // or the shots would clear the way
  }

  Bot bot_;
  bool whole_game_;
  bool escape_with_stray_;  // a game that another follows
  bool hit_ = false;        // whether the ship was hit in this level
  int last_level_;
  int level_ = -1;
  int end_frame_ = -1;
  int escape_at_ = -1;
  int special_ = SPECIAL_IDLE;
  int launches_ = 0;
  int launch_frame_ = 0;
  int armed_frame_ = 0;
};

// The held keys of every frame of every level of a section, as a key script.
class KeyRecorder {
 public:
  void frame(int level, int frame) {
    std::vector<unsigned> &masks = levels_[level];
    if (static_cast<int>(masks.size()) <= frame) masks.resize(frame + 1);
    unsigned mask = 0;
    for (size_t k = 0; k < sizeof kept_keys / sizeof kept_keys[0]; k++)
      if (key[kept_keys[k].code]) mask |= 1u << k;
    masks[frame] = mask;
  }

  // Runs of each key, in order of their first frame; "level N" lines
  // between levels when `sections`.
  std::string script(bool sections) const {
    std::string out;
    for (const auto &entry : levels_) {
      if (sections) out += "level " + std::to_string(entry.first) + "\n";
      struct Run {
        int first, last;
        size_t key;
      };
      std::vector<Run> runs;
      const std::vector<unsigned> &masks = entry.second;
      for (size_t k = 0; k < sizeof kept_keys / sizeof kept_keys[0]; k++) {
        int start = -1;
        for (int f = 0; f <= static_cast<int>(masks.size()); f++) {
          bool held = f < static_cast<int>(masks.size()) && (masks[f] >> k & 1);
          if (held && start < 0) start = f;
          if (!held && start >= 0) {
            runs.push_back({start, f - 1, k});
            start = -1;
          }
        }
      }
      std::stable_sort(
          runs.begin(), runs.end(),
          [](const Run &a, const Run &b) { return a.first < b.first; });
      for (const Run &r : runs)
        out += std::to_string(r.first) + " " + std::to_string(r.last) + " " +
               kept_keys[r.key].name + "\n";
    }
    return out;
  }

 private:
  std::map<int, std::vector<unsigned>> levels_;
};

// One replay the bot plays: its name and sections (keys still empty).
struct Plan {
  std::string name;
  std::vector<Section> sections;
};

std::vector<Plan> standard_plans() {
  std::vector<Plan> plans;
  for (int level = 1; level <= 12; level++)
    for (int d = 0; d < 3; d++) {
      char name[32];
      snprintf(name, sizeof name, "level%02d-%s", level, difficulty_names[d]);
      Section s;
      s.level = level;
      s.difficulty = d;
      plans.push_back({name, {s}});
    }
  Section first, second;
  first.whole_game = second.whole_game = true;
  first.difficulty = 0;
  first.level = 4;
  second.difficulty = 1;
  second.level = 2;
  plans.push_back({"two-games", {first, second}});
  return plans;
}

// How well a run shows the game: each kind of event that happened, the
// level's end, and for a game what carried from level to level and into
// the second game.
long run_value(const Plan &plan, const Watcher &w) {
  long value = 0;
  if (!plan.sections[0].whole_game) {
    const LevelSummary &s = w.levels.back();
    int shown[] = {s.moves,  s.shots,   s.kills, s.launches,
                   s.blasts, s.bonuses, s.hits};
    for (int n : shown) value += n > 0 ? 1000 : 0;
    if (s.result == LEVEL_NEXT) value += 800;
    if (s.result != LEVEL_RUNNING) value += 2000;
    value += std::min(s.bonuses, 5) * 20 + std::min(s.hits, 3) * 20 +
             std::min(s.blasts, 3) * 20 + s.frames / 100;
    return value;
  }
  for (size_t i = 0; i < w.levels.size(); i++) {
    const LevelSummary &s = w.levels[i];
    bool last_of_section =
        i + 1 == w.levels.size() || w.levels[i + 1].section != s.section;
    if (last_of_section) {
      if (s.section == 0 && s.stray_left) value += 10000;
      continue;
    }
    value += (s.enemies_left > 0) * 1000 + (s.shots_left > 0) * 1000 +
             s.special_left * 1000 + s.stray_left * 1000;
  }
  int levels_of_first = 0;
  for (const LevelSummary &s : w.levels) levels_of_first += s.section == 0;
  return value + levels_of_first * 100;
}

// The bot plays `plan` with `seed`; its keys become the replay's key script.
void bot_run(const Plan &plan, unsigned seed, Replay &replay, Run &run) {
  replay.sections = plan.sections;
  std::vector<std::unique_ptr<Player>> players;
  std::vector<KeyRecorder> recorders(plan.sections.size());
  SectionKeys keys = [&](size_t i) -> KeySource {
    const Section &s = plan.sections[i];
    bool followed = s.whole_game && i + 1 < plan.sections.size();
    players.emplace_back(new Player(seed * 16 + static_cast<unsigned>(i),
                                    s.whole_game, s.level, followed));
    Player *p = players.back().get();
    KeyRecorder *rec = &recorders[i];
    return [p, rec](const Game &game, int level, int frame) {
      p->keys(game, level, frame);
      rec->frame(level, frame);
    };
  };
  play_replay(replay, keys, recording_sink(run), run.watcher);
  for (size_t i = 0; i < plan.sections.size(); i++)
    replay.sections[i].keys = recorders[i].script(plan.sections[i].whole_game);
}

std::string section_line(const Section &s) {
  char line[80];
  if (s.whole_game)
    snprintf(line, sizeof line, "replay game difficulty %s levels %d",
             difficulty_names[s.difficulty], s.level);
  else
    snprintf(line, sizeof line, "replay level %d difficulty %s", s.level,
             difficulty_names[s.difficulty]);
  return line;
}

int make_keys(const std::string &out_dir, int seeds,
              const std::vector<std::string> &only) {
  for (const Plan &plan : standard_plans()) {
    if (!only.empty() &&
        std::find(only.begin(), only.end(), plan.name) == only.end())
      continue;
    long best_value = -1;
    unsigned best_seed = 0;
    for (int k = 1; k <= seeds; k++) {
      Replay replay;
      Run run;
      bot_run(plan, static_cast<unsigned>(k), replay, run);
      long value = run_value(plan, run.watcher);
      if (value > best_value) {
        best_value = value;
        best_seed = static_cast<unsigned>(k);
      }
    }
    Replay replay;
    Run bot;
    bot_run(plan, best_seed, replay, bot);
    // The kept keys must play exactly as the bot did.
    Run again;
    run_replay(replay, again);
    if (again.digest.frames != bot.digest.frames ||
        again.digest.chain != bot.digest.chain) {
      fprintf(stderr, "%s: the key script does not replay the bot's game\n",
              plan.name.c_str());
      return 1;
    }
    std::string path = out_dir + "/" + plan.name + ".keys";
    std::ofstream out(path);
    out << "# Key script of the replay " << plan.name
        << ", played once by the bot (tools/replay.cpp, seed " << best_seed
        << ") and kept as data.\n";
    for (const LevelSummary &s : bot.watcher.levels)
      out << "# " << describe(s) << "\n";
    for (const Section &s : replay.sections)
      out << section_line(s) << "\n" << s.keys;
    if (!out) {
      fprintf(stderr, "%s: %s\n", path.c_str(), strerror(errno));
      return 2;
    }
    printf("%s: seed %u\n", path.c_str(), best_seed);
    for (const LevelSummary &s : bot.watcher.levels)
      printf("  %s\n", describe(s).c_str());
    fflush(stdout);
  }
  return 0;
}

void usage() {
  fprintf(stderr,
          "usage: replay check|record [--run-dir DIR] FILE.keys...\n"
          "       replay show [--run-dir DIR] [--from N] [--to N] FILE.keys\n"
          "       replay keys [--run-dir DIR] [--seeds N] OUT-DIR "
          "[NAME...]\n");
  exit(2);
}

// A path named relative to where the tool was started, made absolute.
std::string absolute(const std::string &path, const std::string &cwd) {
  return path.empty() || path[0] == '/' ? path : cwd + "/" + path;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) usage();
  std::string mode = argv[1];
  if (mode != "check" && mode != "record" && mode != "show" && mode != "keys")
    usage();
  std::string run_dir = default_run_dir();
  long from = 0, to = LONG_MAX;
  int seeds = 40;
  std::vector<std::string> files;
  for (int i = 2; i < argc; i++) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--run-dir" && has_value) {
      run_dir = argv[++i];
    } else if (arg == "--from" && has_value) {
      from = atol(argv[++i]);
    } else if (arg == "--to" && has_value) {
      to = atol(argv[++i]);
    } else if (arg == "--seeds" && has_value) {
      seeds = atoi(argv[++i]);
    } else if (arg.compare(0, 2, "--") == 0) {
      usage();
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty() || (mode == "show" && files.size() != 1) ||
      (mode == "keys" && seeds < 1))
    usage();
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return 2;
  for (size_t i = 0; i < files.size(); i++)
    if (mode != "keys" || i == 0) files[i] = absolute(files[i], cwd);
  std::vector<Replay> replays;
  if (mode != "keys") {
    for (const std::string &f : files) {
      Replay replay;
      std::string error;
      if (!read_replay(f, replay, error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 2;
      }
      replays.push_back(replay);
    }
  }
  if (chdir(run_dir.c_str()) != 0) {
    fprintf(stderr, "%s: %s\n", run_dir.c_str(), strerror(errno));
    return 2;
  }
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 2;
  set_color_depth(16);
  screen = create_bitmap(640, 400);
  int status;
  if (mode == "check")
    status = check(replays);
  else if (mode == "record")
    status = record(replays);
  else if (mode == "show")
    status = show(replays[0], from, to);
  else
    status =
        make_keys(files[0], seeds,
                  std::vector<std::string>(files.begin() + 1, files.end()));
  destroy_bitmap(screen);
  screen = nullptr;
  return status;
}
END_OF_MAIN()
