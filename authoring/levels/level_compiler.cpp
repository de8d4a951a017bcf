// Compiles level sources (waves of named formations) into .lvl records.
#include "authoring/levels/level_compiler.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

// Names a designer may use for enemy types and bonus drops.
const char *const type_names[7] = {"fighter", "ace",    "drone", "puller",
                                   "gunship", "needle", "raider"};
// The position in this table is the number written into a record's bonus_drop, and type_names
// works the same way for types, so reordering either table changes what existing sources compile
// to.
const char *const bonus_names[7] = {
    "none", "weapon", "points", "life", "invulnerable", "shot_up", "shot_down"};

// Where spline sweeps enter and leave when the source does not say.
const int SWEEP_ENTER_X = 660;
const int SWEEP_EXIT_X = -60;
// The playfield's middle row below the status panel: mirror line.
const int MIRROR_SUM = 450;
// The message in group() spells this limit out as "1 to 20", so the two have to change together.
const int MAX_MEMBERS = 20;
// No time of a level lies beyond an hour.
const int MAX_FRAMES = 3600 * LEVEL_FRAMES_PER_SECOND;

enum TokenKind { WORD, NUMBER, STRING };

// The sign, unit and decimal point are kept as flags because the grammar depends on how a number
// was written: "+2s" is relative while "2s" is absolute, and "3." is not a whole number although
// it equals 3.
struct Token {
  TokenKind kind;
  std::string text;  // the word, the string's contents, the number as written
  int column;
  double number = 0;
  bool integral = false;
  bool plus = false;  // written with a leading '+'
  char unit = 0;      // 's', 'f' or 0
};

// The column is a 1-based byte position; the line number is added by Compiler::line(), since
// neither the tokenizer nor the parser knows it.
struct ParseError {
  int column;
  std::string message;
};

// Splits one line into tokens; '#' starts a comment, commas separate.
bool tokenize(const std::string &line, std::vector<Token> &tokens,
              ParseError &error) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    int column = static_cast<int>(i) + 1;
    // The cast to unsigned char matters: the ctype functions have undefined behaviour for negative
    // values, which a non-ASCII byte gives where char is signed.
    if (isspace(static_cast<unsigned char>(c)) || c == ',') {
      i++;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      // A string runs to the very next quote, with no escapes, so a name cannot contain one. A '#'
      // inside the quotes belongs to the name, because this branch consumes it before the comment
      // test can see it.
      size_t close = line.find('"', i + 1);
      if (close == std::string::npos) {
        error = {column, "the name has no closing quote"};
        return false;
      }
      tokens.push_back({STRING, line.substr(i + 1, close - i - 1), column});
      i = close + 1;
    } else if (isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = i;
      while (i < line.size() &&
             (isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_'))
        i++;
      tokens.push_back({WORD, line.substr(start, i - start), column});
    } else if (isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' ||
               c == '.') {
      size_t start = i;
      // The sign is skipped here and applied after conversion, so `body` holds digits and dots
      // alone. Exponents and hexadecimal never reach strtod: "1e5" stops after the 1 and is
      // refused by the unit check below.
      if (c == '-' || c == '+') i++;
      size_t digits = i;
      while (i < line.size() &&
             (isdigit(static_cast<unsigned char>(line[i])) || line[i] == '.'))
        i++;
      std::string body = line.substr(digits, i - digits);
      Token t{NUMBER, "", column};
      char *end = nullptr;
      t.number = strtod(body.c_str(), &end);
      // An empty body is a lone sign. A lone "." converts nothing, so `end` stays on the dot, and
      // "1.2.3" stops at the second dot; both leave *end non-zero.
      if (body.empty() || *end != '\0' ||
          std::count(body.begin(), body.end(), '.') > 1) {
        error = {column, "expected a number"};
        return false;
      }
      if (c == '-') t.number = -t.number;
      t.plus = c == '+';
      t.integral = body.find('.') == std::string::npos;
      if (i < line.size() && (line[i] == 's' || line[i] == 'f')) {
        t.unit = line[i];
        i++;
      }
      // Catches text glued to a number, such as "5px" or "5fx", which would otherwise split into
      // two tokens and give a confusing message later.
      if (i < line.size() &&
          (isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_')) {
        error = {static_cast<int>(i) + 1,
                 "a time takes the unit s (seconds) or f (frames)"};
        return false;
      }
      t.text = line.substr(start, i - start);
      // This bound is what lets integer() cast to int, and lets path() compute terms such as 4 *
      // reach (at most 40,000,000), without overflow.
      if (std::fabs(t.number) > 1e7) {
        error = {column, "the number " + t.text + " is too large"};
        return false;
      }
      tokens.push_back(t);
    } else {
      error = {column, std::string("unexpected character '") + c + "'"};
      return false;
    }
  }
  return true;
}

// One formation line before it becomes records.
struct Group {
  int time = 0;
  int count = 1;
  // SINGLE keeps count at 1, so gap and every have no effect on it; the other shapes read their
  // count from the source.
  enum { TRAIL, COLUMN, VEE, SINGLE } shape = SINGLE;
  int gap = 0;
  int every = 0;  // frames between members
  // -1 here and in `kind` means not given yet; group() uses that to report a missing type or path
  // and to refuse a second path.
  int type = -1;
  int bonus = 0;
  int bonus_on = -1;  // member index, -1 the last, -2 all
  int kind = -1;      // 0 spline, 1 line
  int points[8] = {};
  bool mirror = false;  // add a mirrored copy (carrying no bonus)
  bool flip = false;    // mirror this group itself
};

// A cursor over the tokens of one line. The reading methods advance only past a token they accept,
// so after a failure column() still points at the offending token. The token vector is held by
// reference and must outlive the parser.
class LineParser {
 public:
  LineParser(const std::vector<Token> &tokens, int line_length)
      : tokens_(tokens), end_column_(line_length + 1) {}

  bool done() const { return pos_ >= tokens_.size(); }
  const Token *peek() const { return done() ? nullptr : &tokens_[pos_]; }
  bool peek_word(const char *word) const {
    return !done() && tokens_[pos_].kind == WORD && tokens_[pos_].text == word;
  }
  // Once the tokens run out, errors point one column past the end of the line, where the missing
  // word would have gone.
  int column() const { return done() ? end_column_ : tokens_[pos_].column; }

  void fail(const std::string &message) { fail_at(column(), message); }
  void fail_at(int column, const std::string &message) {
    // Only the first failure is kept. Callers may therefore carry on for a moment after one
    // without replacing the message that names the real cause.
    if (!failed) error = {column, message};
    failed = true;
  }

  bool word(std::string &w, const char *what) {
    if (done() || tokens_[pos_].kind != WORD) {
      fail(std::string("expected ") + what);
      return false;
    }
    w = tokens_[pos_++].text;
    return true;
  }
  bool expect(const char *keyword) {
    if (peek_word(keyword)) {
      pos_++;
      return true;
    }
    fail(std::string("expected '") + keyword + "'");
    return false;
  }
  bool string(std::string &s, const char *what) {
    if (done() || tokens_[pos_].kind != STRING) {
      fail(std::string("expected ") + what + " in double quotes");
      return false;
    }
    s = tokens_[pos_++].text;
    return true;
  }
  // A whole number without a unit.
  bool integer(int &v, const char *what) {
    if (done() || tokens_[pos_].kind != NUMBER || !tokens_[pos_].integral ||
        tokens_[pos_].unit) {
      fail(std::string("expected a whole number for ") + what);
      return false;
    }
    v = static_cast<int>(tokens_[pos_++].number);
    return true;
  }
  // A time in seconds ("1.5s") or frames ("75f"), in frames; `relative` is
  // set when it was written with '+'.
  bool time(int &frames, bool &relative, bool allow_relative) {
    if (done() || tokens_[pos_].kind != NUMBER) {
      fail("expected a time such as 2.5s or 120f");
      return false;
    }
    const Token &t = tokens_[pos_];
    if (!t.unit) {
      fail("a time takes the unit s (seconds) or f (frames)");
      return false;
    }
    if (t.plus && !allow_relative) {
      fail("a relative time (+) is not allowed here");
      return false;
    }
    if (t.unit == 'f' && !t.integral) {
      fail("a time in frames is a whole number");
      return false;
    }
    if (t.number < 0) {
      fail("a time cannot be negative");
      return false;
    }
    // Seconds may be fractional and are rounded to the nearest frame: 1.5s is 75 frames and 0.33s
    // is 16.5, which becomes 17. The limit is tested on the double, before rounding, and exactly
    // 3600s (180000 frames) is accepted.
    double f = t.unit == 's' ? t.number * LEVEL_FRAMES_PER_SECOND : t.number;
    if (f > MAX_FRAMES) {
      fail("a time is at most an hour (3600s)");
      return false;
    }
    frames = static_cast<int>(std::lround(f));
    relative = t.plus;
    pos_++;
    return true;
  }
  // A type or bonus: one of `names`, or its number.
  bool named(int &v, const char *const *names, int count, const char *what) {
    if (!done() && tokens_[pos_].kind == WORD) {
      for (int i = 0; i < count; i++)
        if (tokens_[pos_].text == names[i]) {
          v = i;
          pos_++;
          return true;
        }
      fail("unknown " + std::string(what) + " '" + tokens_[pos_].text + "'");
      return false;
    }
    // Saved before integer() moves on, so that a number out of range is reported at its own column
    // and not at the next token's.
    int column_at = column();
    if (!integer(v, what)) return false;
    if (v < 0 || v >= count) {
      fail_at(column_at, std::string(what) + " " + std::to_string(v) +
                             " is not 0.." + std::to_string(count - 1));
      return false;
    }
    return true;
  }

  bool failed = false;
  ParseError error;

 private:
  const std::vector<Token> &tokens_;
  size_t pos_ = 0;
  int end_column_;
};

// Takes a source line by line, then finish() once. Formations are expanded into records_ as they
// are read and reach the level only in finish(), because a later wave may start earlier than one
// before it and the end time is known last.
class Compiler {
 public:
  Compiler(CompiledLevel &level, std::vector<LevelSourceError> &errors)
      : level_(level), errors_(errors) {}
  void line(const std::string &text, int number);
  void finish(int last_line);

 private:
  void statement(LineParser &p, int number);
  void group(LineParser &p, int number);
  bool path(LineParser &p, Group &g, const std::string &word);
  void emit(const Group &g, int number);
  void error(int line, int column, const std::string &message) {
    errors_.push_back({line, column, message});
  }

  CompiledLevel &level_;
  std::vector<LevelSourceError> &errors_;
  bool in_wave_ = false;
  // Start of the latest wave, 0 before the first. Formation offsets, a following "wave ... at +T"
  // and "end at +T" all count from it.
  int wave_time_ = 0;
  bool ended_ = false;
  int end_time_ = 0;
  int end_line_ = 0;
  // The source line travels with its record through the sort, so a record past the end can still
  // be reported at the line that produced it.
  std::vector<std::pair<LevelRecord, int>> records_;  // with source lines
};

void Compiler::line(const std::string &text, int number) {
  std::vector<Token> tokens;
  ParseError e;
  if (!tokenize(text, tokens, e)) {
    error(number, e.column, e.message);
    return;
  }
  // Blank and comment-only lines stop here, which also guarantees group() a first token to look
  // at.
  if (tokens.empty()) return;
  LineParser p(tokens, static_cast<int>(text.size()));
  statement(p, number);
  // Statements with a fixed form, such as 'level', 'wave' and 'end', stop reading when complete;
  // whatever is left over is reported here.
  if (!p.failed && !p.done()) p.fail("unexpected '" + p.peek()->text + "'");
  if (p.failed) error(number, p.error.column, p.error.message);
}

void Compiler::statement(LineParser &p, int number) {
  // Tested before anything else, so even a second 'end' is refused.
  if (ended_) {
    p.fail("nothing may follow 'end'");
    return;
  }
  if (p.peek_word("level")) {
    p.expect("level");
    p.string(level_.name, "the level's name");
    return;
  }
  if (p.peek_word("wave")) {
    p.expect("wave");
    LevelWave wave;
    wave.line = number;
    if (!p.string(wave.name, "the wave's name") || !p.expect("at")) return;
    int t;
    bool relative;
    if (!p.time(t, relative, true)) return;
    // With the previous wave at frame 500, "at +2s" gives 600 and "at 2s" gives 100. An absolute
    // time may go back before an earlier wave, since finish() sorts the records.
    wave.time = relative ? wave_time_ + t : t;
    if (wave.time > MAX_FRAMES) {
      p.fail("the wave starts more than an hour into the level");
      return;
    }
    wave_time_ = wave.time;
    in_wave_ = true;
    level_.waves.push_back(wave);
    return;
  }
  if (p.peek_word("end")) {
    p.expect("end");
    int t;
    bool relative;
    if (!p.expect("at") || !p.time(t, relative, true)) return;
    // Set before the range check, so lines after an 'end' with a bad time are still reported as
    // following it.
    ended_ = true;
    end_time_ = relative ? wave_time_ + t : t;
    if (end_time_ > MAX_FRAMES) {
      p.fail("the level ends more than an hour after it starts");
      return;
    }
    end_line_ = number;
    return;
  }
  group(p, number);
}

void Compiler::group(LineParser &p, int number) {
  Group g;
  int offset = 0;
  const Token *first = p.peek();
  // The offset is optional and defaults to 0, the wave's own start. The plus sign is required so
  // that the time cannot be mistaken for an absolute one.
  if (first->kind == NUMBER) {
    bool relative;
    if (!first->plus) {
      p.fail("a formation's time is written +T, after its wave's start");
      return;
    }
    if (!p.time(offset, relative, true)) return;
  }
  if (!in_wave_) {
    p.fail("a formation needs a 'wave' line above it");
    return;
  }
  g.time = wave_time_ + offset;
  std::string shape;
  int shape_column = p.column();
  if (!p.word(shape, "a formation: single, trail, column or vee")) return;
  if (shape == "single") {
    g.shape = Group::SINGLE;
  } else if (shape == "trail" || shape == "column" || shape == "vee") {
    g.shape = shape == "trail"    ? Group::TRAIL
              : shape == "column" ? Group::COLUMN
                                  : Group::VEE;
    // The count is read before any clause because "bonus ... on N" is checked against it.
    int at = p.column();
    if (!p.integer(g.count, "the number of enemies")) return;
    if (g.count < 1 || g.count > MAX_MEMBERS) {
      p.fail_at(at, "a formation has 1 to 20 enemies");
      return;
    }
  } else {
    p.fail_at(shape_column, "unknown formation '" + shape +
                                "' (single, trail, column or vee)");
    return;
  }
  bool has_gap = false, has_every = false;
  // Clauses may come in any order. Repeating one replaces its earlier value, except for the path,
  // which may be given once. A failed clause ends the loop through p.failed, so the results of
  // named() and path() need not be tested here.
  while (!p.done() && !p.failed) {
    std::string w;
    int at = p.column();
    if (!p.word(w, "a clause: type, bonus, a path, gap, every, mirror, flip"))
      return;
    bool relative;
    if (w == "type") {
      p.named(g.type, type_names, 7, "enemy type");
    } else if (w == "bonus") {
      if (!p.named(g.bonus, bonus_names, 7, "bonus")) return;
      if (p.peek_word("on")) {
        p.expect("on");
        int on_at = p.column();
        if (p.peek_word("first")) {
          p.expect("first");
          g.bonus_on = 0;
        } else if (p.peek_word("last")) {
          p.expect("last");
          g.bonus_on = -1;
        } else if (p.peek_word("all")) {
          p.expect("all");
          g.bonus_on = -2;
        } else if (p.integer(g.bonus_on, "the enemy that carries it")) {
          // The source counts enemies from 1 and the Group from 0. The decrement must stay after
          // the range check, or 0 would become -1, the mark for the last enemy.
          if (g.bonus_on < 1 || g.bonus_on > g.count)
            p.fail_at(on_at, "no enemy " + std::to_string(g.bonus_on) +
                                 " in a formation of " +
                                 std::to_string(g.count));
          g.bonus_on--;
        }
      }
    } else if (w == "gap") {
      has_gap = p.integer(g.gap, "the gap in pixels");
    } else if (w == "every") {
      has_every = p.time(g.every, relative, false);
    } else if (w == "mirror") {
      g.mirror = true;
    } else if (w == "flip") {
      g.flip = true;
    } else if (w == "line" || w == "spline" || w == "sweep" || w == "arc" ||
               w == "uturn") {
      if (g.kind >= 0) {
        p.fail_at(at, "a formation has one path");
        return;
      }
      path(p, g, w);
    } else {
      p.fail_at(at, "unknown word '" + w + "'");
    }
  }
  if (p.failed) return;
  if (g.type < 0) return p.fail("the formation needs 'type'");
  if (g.kind < 0)
    return p.fail(
        "the formation needs a path: line, spline, sweep, arc or uturn");
  // These checks wait until the whole line is read because clause order is free. A column may
  // leave out 'every', and its enemies then all come in the same frame.
  if ((g.shape == Group::TRAIL || g.shape == Group::VEE) && !has_every)
    return p.fail(shape + " needs 'every' (the time between its enemies)");
  if ((g.shape == Group::COLUMN || g.shape == Group::VEE) && !has_gap)
    return p.fail(shape + " needs 'gap' (pixels between its rows)");
  if (g.shape == Group::TRAIL && has_gap)
    return p.fail("a trail follows one path: use column for a gap");
  emit(g, number);
}

// Reads the path after its keyword into g.kind and g.points.
bool Compiler::path(LineParser &p, Group &g, const std::string &word) {
  // Writes straight into g.points. A line fills the first four values and leaves the rest at zero,
  // while the curves fill all eight as four x, y pairs.
  int *v = g.points;
  if (word == "line") {
    g.kind = 1;
    return p.integer(v[0], "x") && p.integer(v[1], "y") && p.expect("step") &&
           p.integer(v[2], "dx") && p.integer(v[3], "dy");
  }
  if (word == "spline") {
    g.kind = 0;
    static const char *const names[8] = {"x0", "y0", "x1", "y1",
                                         "x2", "y2", "x3", "y3"};
    for (int i = 0; i < 8; i++)
      if (!p.integer(v[i], names[i])) return false;
    return true;
  }
  g.kind = 0;
  if (word == "uturn") {
    // In from the right edge at row Y0, round at x `reach`, back out at Y3:
    // the curve's leftmost point lies a quarter of the way from the ends'
    // x to the middle control points' x.
    int y0, y3, reach = 200;
    if (!p.integer(y0, "the entry row") || !p.expect("to") ||
        !p.integer(y3, "the exit row"))
      return false;
    if (p.peek_word("reach")) {
      p.expect("reach");
      if (!p.integer(reach, "the x it turns at")) return false;
    }
    // Solves reach = enter / 4 + 3 * turn / 4 for `turn`. With the default reach of 200 that is
    // (800 - 660) / 3 = 46 after truncation, and the curve turns at 165 + 34.5 = 199.5.
    int turn = (4 * reach - SWEEP_ENTER_X) / 3;
    int pts[8] = {SWEEP_ENTER_X, y0, turn, y0, turn, y3, SWEEP_ENTER_X, y3};
    std::copy(pts, pts + 8, v);
    return true;
  }
  // sweep: an S-bend from row Y0 to row Y3; arc: a bow between them.
  int y0, y3, bend = 0, enter = SWEEP_ENTER_X, exit = SWEEP_EXIT_X;
  if (!p.integer(y0, "the entry row") || !p.expect("to") ||
      !p.integer(y3, "the exit row"))
    return false;
  // The options may come in any order, and the first word that is none of them is left for group()
  // to read as the next clause.
  for (;;) {
    if (p.peek_word("bend")) {
      p.expect("bend");
      if (!p.integer(bend, "the bend in pixels")) return false;
    } else if (p.peek_word("enter")) {
      p.expect("enter");
      if (!p.integer(enter, "the entry x")) return false;
    } else if (p.peek_word("exit")) {
      p.expect("exit");
      if (!p.integer(exit, "the exit x")) return false;
    } else {
      break;
    }
  }
  // The control points sit on the chord at its thirds, pushed off it so
  // that the curve strays `bend` pixels at most: a Bezier's S-bend reaches
  // 0.289 of its push (at t = 0.21), a bow 0.75 of it (at t = 0.5).
  bool s_curve = word == "sweep";
  // The factors are the inverses of those reaches. A bend of 60 pushes a sweep's control points by
  // 208 and an arc's by 80. A bend of 0 leaves a straight path, and a negative one bows the other
  // way.
  int push = static_cast<int>(std::lround(bend * (s_curve ? 3.4641 : 4.0 / 3)));
  // With the default ends the step is (-60 - 660) / 3 = -240, which puts the control points at x
  // 660, 420, 180 and -60.
  int x_third = (exit - enter) / 3, y_third = (y3 - y0) / 3;
  int pts[8] = {enter,
                y0,
                enter + x_third,
                y0 + y_third + push,
                enter + 2 * x_third,
                y0 + 2 * y_third + (s_curve ? -push : push),
                exit,
                y3};
  std::copy(pts, pts + 8, v);
  return true;
}

void Compiler::emit(const Group &g, int number) {
  // g.type indexes the table directly. group() has refused a missing type by now, and named()
  // keeps a given one within 0..6.
  int height = enemy_types[g.type].height;
  for (int copy = 0; copy < (g.mirror ? 2 : 1); copy++) {
    // The mirrored copy takes the opposite orientation to the first, so 'flip' and 'mirror'
    // together give the flipped group first and the plain one second.
    bool flipped = g.flip != (copy == 1);
    for (int i = 0; i < g.count; i++) {
      int dy = 0, dt = 0;
      if (g.shape == Group::VEE) {
        // Enemy 0 leads and the others follow in pairs, one on each side. Five enemies with gap 40
        // and every 10 get row offsets 0, -40, 40, -80, 80 and delays 0, 10, 10, 20, 20.
        int rank = (i + 1) / 2;
        dy = (i % 2 ? -1 : 1) * rank * g.gap;
        dt = rank * g.every;
      } else {
        dy = i * g.gap;
        dt = i * g.every;
      }
      LevelRecord r;
      r.time = g.time + dt;
      r.kind = g.kind;
      r.type = g.type;
      // Without an 'on' clause bonus_on is still -1, so the last enemy carries the bonus. In a vee
      // that is one of the rearmost.
      bool carries = g.bonus_on == -2 || g.bonus_on == i ||
                     (g.bonus_on == -1 && i == g.count - 1);
      r.bonus_drop = copy == 0 && carries ? g.bonus : 0;
      std::copy(g.points, g.points + 8, r.points);
      // Offsets move every y of the path; a line's step stays.
      int ys = g.kind == 0 ? 4 : 1;
      for (int k = 0; k < ys; k++) r.points[2 * k + 1] += dy;
      // Runs after the offsets, so the whole formation is mirrored and not just its base path. The
      // height is subtracted because y is the sprite's top: at height 40, rows 100 to 140 become
      // 310 to 350, equally far from the middle row 225. A line's dy changes sign as well, so that
      // it climbs where the original descends.
      if (flipped) {
        for (int k = 0; k < ys; k++)
          r.points[2 * k + 1] = MIRROR_SUM - r.points[2 * k + 1] - height;
        if (g.kind == 1) r.points[3] = -r.points[3];
      }
      records_.push_back({r, number});
    }
  }
}

void Compiler::finish(int last_line) {
  if (!ended_) {
    error(last_line, 1, "the level needs an 'end at' line");
    return;
  }
  // The sort has to be stable so that records due in the same frame keep the order of the source.
  std::stable_sort(
      records_.begin(), records_.end(),
      [](const auto &a, const auto &b) { return a.first.time < b.first.time; });
  for (const auto &[record, line] : records_) {
    // An enemy due exactly on the end frame is kept and precedes the end record, which is appended
    // last. One that is later gets an error, and the loop goes on so that each such record is
    // reported.
    if (record.time > end_time_) {
      error(line, 1,
            "an enemy of this line comes at frame " +
                std::to_string(record.time) + ", after the end at frame " +
                std::to_string(end_time_));
      continue;
    }
    level_.records.push_back(record);
    level_.record_lines.push_back(line);
  }
  LevelRecord end;
  end.time = end_time_;
  end.kind = -1;
  level_.records.push_back(end);
  // Both vectors grow together, so record_lines[i] is the source line of records[i], the end
  // record included.
  level_.record_lines.push_back(end_line_);
}

}  // namespace

bool compile_level_source(const std::string &source, CompiledLevel &level,
                          std::vector<LevelSourceError> &errors) {
  level = CompiledLevel();
  // The caller's vector may already hold errors from elsewhere. Success is judged by whether it
  // grew, not by whether it is empty.
  size_t before = errors.size();
  Compiler compiler(level, errors);
  int number = 0;
  size_t start = 0;
  // The <= gives an empty source one empty line and counts one more after a final newline, so a
  // missing 'end' is reported there. It also ends the loop: the last line sets `start` to size +
  // 1.
  while (start <= source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    std::string text = source.substr(start, end - start);
    // Drops the carriage return of a CRLF ending, so that it does not count towards the line's
    // length when an error points past its end.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    compiler.line(text, ++number);
    start = end + 1;
  }
  // Skipped after any line error, since a rejected 'wave' or 'end' would make the time checks
  // report false problems. The level then has no records, though its name and waves may be filled
  // in.
  if (errors.size() == before) compiler.finish(number);
  return errors.size() == before;
}

std::string format_source_error(const std::string &file,
                                const LevelSourceError &error) {
  return file + ":" + std::to_string(error.line) + ":" +
         std::to_string(error.column) + ": error: " + error.message;
}
