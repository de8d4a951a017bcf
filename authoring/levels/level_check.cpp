// The level script checker: the game's record loop replayed over the text.
#include "authoring/levels/level_check.h"

#include <allegro.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "play/script.h"

// The game reads past records with path values beyond its own limit.
enum { PATH_LENGTH = PATH_POINTS, PATH_VALUE_LIMIT = LEVEL_MAX_PATH_VALUE };

// Each issue is either an error or a warning, so the bool adds 1 for an error and 0 for a warning,
// and warning_count takes what is left.
int LevelCheck::error_count() const {
  int n = 0;
  for (const LevelIssue &i : issues) n += i.error;
  return n;
}

int LevelCheck::warning_count() const {
  return static_cast<int>(issues.size()) - error_count();
}

// Both limits are allowed. The whole points array is tested, also the entries that a line record,
// with only four values, does not read. The functions below test this before they build a path.
bool record_path_in_range(const LevelRecord &record) {
  for (int v : record.points)
    if (v < -PATH_VALUE_LIMIT || v > PATH_VALUE_LIMIT) return false;
  return true;
}

void build_record_path(const LevelRecord &record, int *path_x, int *path_y) {
  build_enemy_path(record.points, record.kind, path_x, path_y);
}

// An enemy is in flight for steps 0 to the result minus 1. Step 0 is not tested, so an enemy may
// start out of bounds and the result is at least 1. A path that stays within bounds gives
// PATH_LENGTH.
int path_free_step(const int *path_x, const int *path_y) {
  for (int i = 1; i < PATH_LENGTH; i++)
    if (enemy_leaves_playfield(path_x[i], path_y[i])) return i;
  return PATH_LENGTH;
}

// The type indexes enemy_types unchecked, so it must be 0..6; Checker::run sees to that before it
// calls check_path.
bool enemy_in_view(int type, int x, int y) {
  const EnemyType &size = enemy_types[type];
  return enemy_in_view(size.width, size.height, x, y);
}

// Gives the enemies still flying when the next level starts, with times counted from that level's
// frame 0. The times come out negative: with the end at frame 100, a record of time 90 and free
// step 20 flies through frame 109 and gets time -11. With free step 11 it is gone after frame 100
// and is left out. Without an end record there is no next level to count from, so the list is
// empty.
std::vector<LevelRecord> records_carried_over(const LevelCheck &check) {
  std::vector<LevelRecord> out;
  if (check.end_frame < 0) return out;
  // The last update of the level is in the end record's frame.
  int next_start = check.end_frame + 1;
  static int px[PATH_LENGTH], py[PATH_LENGTH];
  for (const LevelRecord &r : check.records) {
    if (r.kind < 0 || r.time > check.end_frame || !record_path_in_range(r))
      continue;
    build_record_path(r, px, py);
    // In flight from frame r.time to r.time + free step - 1.
    if (r.time + path_free_step(px, py) - 1 < next_start) continue;
    LevelRecord moved = r;
    moved.time = r.time - next_start;
    out.push_back(moved);
  }
  return out;
}

// Counts the pullers in flight in each frame from 0 to frames - 1 and returns the highest count;
// `at`, which may be null, gets the first frame that reaches it, or 0 if there is none. Negative
// times, as records_carried_over gives them, are fine.
int most_pullers_at_once(const std::vector<LevelRecord> &records, int frames,
                         int *at) {
  std::vector<int> count(frames > 0 ? frames : 0);
  static int px[PATH_LENGTH], py[PATH_LENGTH];
  for (const LevelRecord &r : records) {
    if (r.kind < 0 || r.type != LEVEL_PULLER_TYPE || !record_path_in_range(r))
      continue;
    build_record_path(r, px, py);
    int last = r.time + path_free_step(px, py) - 1;
    // Only the part of the flight inside the counted frames is added: time -11 with free step 20
    // counts for frames 0 to 8.
    for (int f = std::max(0, r.time); f <= last && f < frames; f++) count[f]++;
  }
  int most = 0;
  if (at) *at = 0;
  for (int f = 0; f < frames; f++)
    if (count[f] > most) {
      most = count[f];
      if (at) *at = f;
    }
  return most;
}

// The result is indexed by the ship's top row: true where an enemy that is not a drone, flying to
// the right of ship_x, has one of its two heights level with the ship at some step before
// `frames`.
std::vector<bool> rows_fired_along(const std::vector<LevelRecord> &records,
                                   int frames, int ship_x) {
  std::vector<bool> rows(SCREEN_H_GAME);
  static int px[PATH_LENGTH], py[PATH_LENGTH];
  for (const LevelRecord &r : records) {
    if (r.kind < 0 || r.type == LEVEL_DRONE_TYPE || !record_path_in_range(r))
      continue;
    build_record_path(r, px, py);
    int steps = path_free_step(px, py);
    for (int s = 0; s < steps; s++) {
      int f = r.time + s;
      // A carried-over enemy has flown its first steps before frame 0, so these are skipped, while
      // a frame past the end stops the loop because later steps only come later.
      if (f < 0) continue;
      if (f >= frames) break;
      // An enemy not ahead of the ship is skipped for this step only, since its path may bring it
      // back in front.
      if (!(ship_x < px[s])) continue;
      // sy < ey < sy + 50 or sy < ey + 30 < sy + 50.
      for (int top : {py[s], py[s] + 30})
        for (int sy = std::max(0, top - 49); sy < top && sy < SCREEN_H_GAME;
             sy++)
          rows[sy] = true;
    }
  }
  return rows;
}

namespace {

// Whitespace-separated integers with their positions, as `>>` reads them.
class TokenReader {
 public:
  explicit TokenReader(const std::string &text) : text_(text) {}

  // Reads the next integer; false at the end of the text or on a token that
  // is not a whole number in range (then `bad` is set).
  bool next(int &value) {
    skip_space();
    // Set before the test for the end, so that last_at() names the end of the text when nothing is
    // left to read.
    at_ = here_;
    if (pos_ >= text_.size()) return false;
    size_t start = pos_;
    while (pos_ < text_.size() &&
           !isspace(static_cast<unsigned char>(text_[pos_])))
      advance();
    token_ = text_.substr(start, pos_ - start);
    char *end = nullptr;
    errno = 0;
    long v = strtol(token_.c_str(), &end, 10);
    // The whole token must be used up, so 12.5 and 12abc fail. ERANGE catches what does not fit a
    // long, and the INT limits catch the rest where long is wider than int.
    if (*end != '\0' || token_ == "+" || token_ == "-" || errno == ERANGE ||
        v < INT_MIN || v > INT_MAX) {
      bad = true;
      return false;
    }
    value = static_cast<int>(v);
    return true;
  }
  const LevelPosition &last_at() const { return at_; }  // the token just read
  const std::string &last_token() const { return token_; }
  // Tells the two failures of next() apart, and is never cleared.
  bool bad = false;

 private:
  // Every character passes through here, so line, column and offset stay in step. Columns count
  // bytes, and a tab is one column.
  void advance() {
    if (text_[pos_] == '\n') {
      here_.line++;
      here_.column = 1;
    } else {
      here_.column++;
    }
    pos_++;
    here_.offset = static_cast<long>(pos_);
  }
  void skip_space() {
    while (pos_ < text_.size() &&
           isspace(static_cast<unsigned char>(text_[pos_])))
      advance();
  }
  // A reference, not a copy: the text must outlive the reader.
  const std::string &text_;
  size_t pos_ = 0;
  LevelPosition here_;
  LevelPosition at_;
  std::string token_;
};

std::string seconds(int frame) {
  char text[32];
  snprintf(text, sizeof text, "%.2fs", frame / double(LEVEL_FRAMES_PER_SECOND));
  return text;
}

// Good for one run() only, which uses up the reader and fills check_ as it goes.
class Checker {
 public:
  Checker(const std::string &text, int max_alive)
      : in_(text), max_alive_(max_alive) {}
  LevelCheck run();

 private:
  void issue(bool error, const LevelPosition &at, const std::string &message) {
    LevelIssue i;
    i.error = error;
    // Record numbers count from 1; 0 marks an issue that belongs to no record, and
    // format_level_issue then leaves the record out.
    i.record = record_number_;
    i.at = at;
    i.message = message;
    check_.issues.push_back(i);
  }
  // Reads one value of the current record; reports why when it cannot.
  bool value(int &v, const char *what) {
    if (in_.next(v)) return true;
    report_failed_read(what);
    return false;
  }
  void report_failed_read(const char *what) {
    if (in_.bad)
      issue(true, in_.last_at(),
            "'" + in_.last_token() + "' is not a whole number (" + what +
                "); the game stops reading here");
    else
      issue(true, in_.last_at(),
            std::string("the script ends where ") + what +
                " is expected, without an end record");
  }
  void check_values(const LevelRecord &r, const LevelPosition value_at[3]);
  void check_path(const LevelRecord &r, int frame, const LevelPosition &at);

  TokenReader in_;
  LevelCheck check_;
  int max_alive_;
  int record_number_ = 0;
  std::vector<long long> busy_until_;  // frame each flying enemy frees its slot
};

void Checker::check_values(const LevelRecord &r,
                           const LevelPosition value_at[3]) {
  if (r.type < 0 || r.type > 6)
    issue(true, value_at[1],
          "enemy type " + std::to_string(r.type) +
              " is not 0..6; the game reads past the record");
  if (r.bonus_drop < 0 || r.bonus_drop > 6)
    issue(true, value_at[2],
          "bonus " + std::to_string(r.bonus_drop) +
              " is not 0 (none) or 1..6; the game reads past the record");
}

// Takes a slot for the enemy first, then judges its path. Each fault found ends the check, so a
// record gets at most one issue from here.
void Checker::check_path(const LevelRecord &r, int frame,
                         const LevelPosition &at) {
  int px[PATH_LENGTH], py[PATH_LENGTH];
  build_record_path(r, px, py);
  int free_step = path_free_step(px, py);
  // Slots whose enemy has left by this frame are free again.
  std::vector<long long> still;
  // An enemy started at frame 100 with free step 20 holds its slot until 120: it counts at frame
  // 119 and no longer at 120.
  for (long long until : busy_until_)
    if (until > frame) still.push_back(until);
  busy_until_.swap(still);
  if (static_cast<int>(busy_until_.size()) >= max_alive_) {
    issue(true, at,
          "dropped: " + std::to_string(max_alive_) +
              " enemies are already flying at frame " + std::to_string(frame) +
              " (" + seconds(frame) + ")");
    // A dropped enemy takes no slot and its path is not judged, as it never flies.
    return;
  }
  // Widened before the addition, since a time near INT_MAX plus the free step would overflow an
  // int.
  busy_until_.push_back(static_cast<long long>(frame) + free_step);
  if (static_cast<int>(busy_until_.size()) > check_.peak_alive)
    check_.peak_alive = static_cast<int>(busy_until_.size());

  char where[64];
  if (enemy_in_view(r.type, px[0], py[0])) {
    snprintf(where, sizeof where, "(%d, %d)", px[0], py[0]);
    issue(true, at,
          std::string("the enemy appears in view at ") + where +
              "; start it off the playfield");
    return;
  }
  int seen = 0;
  // Stops before the step that leaves the bounds, as the enemy is gone by then.
  for (int i = 0; i < free_step; i++)
    seen += enemy_in_view(r.type, px[i], py[i]);
  if (seen == 0) {
    snprintf(where, sizeof where, "(%d, %d)", px[0], py[0]);
    issue(true, at,
          std::string("the path from ") + where +
              " never enters the playfield (0..640 x 50..400)");
    return;
  }
  // Leaving through the update's bounds happens at an edge; a path that
  // runs out in the open makes the enemy blink out.
  int last = free_step - 1;
  if (free_step == PATH_LENGTH && enemy_in_view(r.type, px[last], py[last])) {
    snprintf(where, sizeof where, "(%d, %d)", px[last], py[last]);
    issue(false, at,
          std::string("the enemy vanishes in view at ") + where +
              " when its path ends");
  }
}

LevelCheck Checker::run() {
  int time = 0;
  if (!in_.next(time)) {
    issue(true, in_.last_at(),
          in_.bad ? "'" + in_.last_token() + "' is not a whole number"
                  : std::string("the script is empty: no record is read"));
    return check_;
  }
  // The highest time so far: times 100, 80, 120 are read at frames 100, 100 and 120.
  int frame = time;  // the frame the next record is read in
  LevelPosition time_at = in_.last_at();
  if (time < 0)
    issue(true, time_at,
          "the first time " + std::to_string(time) +
              " is before the level starts");
  for (;;) {
    record_number_++;
    LevelRecord r;
    r.time = time;
    LevelPosition value_at[3];
    if (!in_.next(r.kind)) {
      if (in_.bad) {
        report_failed_read("a record kind");
      } else {
        // The text ended between records, so the issue is not put down to a record that was never
        // begun.
        record_number_ = 0;
        issue(true, in_.last_at(),
              "the script ends after record " +
                  std::to_string(check_.records.size()) +
                  " without an end record (-1)");
      }
      break;
    }
    value_at[0] = in_.last_at();
    // An end record needs these two values as well; a bare -1 is reported as a script that ends
    // too early.
    if (!value(r.type, "an enemy type")) break;
    value_at[1] = in_.last_at();
    if (!value(r.bonus_drop, "a bonus")) break;
    value_at[2] = in_.last_at();
    // An unknown kind has no path values, so whatever follows its bonus is read as the next time.
    int count = r.kind == 0 ? 8 : r.kind == 1 ? 4 : 0;
    bool complete = true;
    for (int i = 0; i < count && complete; i++)
      complete = value(r.points[i], "a path value");
    if (!complete) break;
    // Only records read in full are kept, unknown kinds and the end record among them. record_at
    // grows with records, so one index serves both.
    check_.records.push_back(r);
    check_.record_at.push_back(value_at[0]);

    if (r.kind == -1) {
      check_.end_frame = frame;
      // Nothing may follow but one time, which is never used.
      int after;
      // After the end record, nothing or a single 500 passes; 500 0 is reported at the 0, and a
      // token that is no number is reported where it stands.
      bool has_time = in_.next(after);
      if (!has_time && !in_.bad) break;
      if (has_time && !in_.next(after) && !in_.bad) break;
      issue(true, in_.last_at(),
            "values after the end record are never spawned");
      break;
    }
    if (r.kind != 0 && r.kind != 1) {
      issue(true, value_at[0],
            "unknown record kind " + std::to_string(r.kind) +
                " (0 spline, 1 line, -1 end); the game reads past it");
    } else {
      check_values(r, value_at);
      bool in_range = record_path_in_range(r);
      if (!in_range)
        issue(true, value_at[0],
              "a path value is beyond the 32767 pixels the game accepts");
      // check_path indexes the enemy types and builds the path, so it needs good values. A record
      // that fails here takes no slot and does not count towards peak_alive.
      if (in_range && r.type >= 0 && r.type <= 6 && r.bonus_drop >= 0 &&
          r.bonus_drop <= 6)
        check_path(r, frame, value_at[0]);
    }

    int next;
    if (!value(next, "the time of the next record")) break;
    if (next < time)
      issue(true, in_.last_at(),
            "time " + std::to_string(next) + " goes back before " +
                std::to_string(time) + "; the game reads it at frame " +
                std::to_string(frame));
    // The next time is compared with this one even if it went back: in 100, 80, 90 only the 80 is
    // reported, though the 90 is read at frame 100 too.
    time = next;
    if (next > frame) frame = next;
  }
  return check_;
}

}  // namespace

LevelCheck check_level_script(const std::string &text, int max_alive) {
  return Checker(text, max_alive).run();
}

std::string format_level_issue(const std::string &file,
                               const LevelIssue &issue) {
  std::string s = file + ":" + std::to_string(issue.at.line) + ":" +
                  std::to_string(issue.at.column) + ": " +
                  (issue.error ? "error: " : "warning: ");
  if (issue.record > 0)
    s += "record " + std::to_string(issue.record) + " (byte " +
         std::to_string(issue.at.offset) + "): ";
  return s + issue.message;
}

// Writes the order that Checker::run reads: the first time alone, then each record followed by the
// time of the next. A line at time 0 and an end at 300 give "0", "1 2 0 640 100 -50 100 300" and
// "-1 0 0" on three lines.
std::string format_level_script(const std::vector<LevelRecord> &records) {
  if (records.empty()) return "";
  std::string out = std::to_string(records[0].time) + "\n";
  for (size_t i = 0; i < records.size(); i++) {
    const LevelRecord &r = records[i];
    out += std::to_string(r.kind) + " " + std::to_string(r.type) + " " +
           std::to_string(r.bonus_drop);
    int count = r.kind == 0 ? 8 : r.kind == 1 ? 4 : 0;
    for (int v = 0; v < count; v++) out += " " + std::to_string(r.points[v]);
    if (i + 1 < records.size())
      out += " " + std::to_string(records[i + 1].time);
    out += "\n";
  }
  return out;
}
