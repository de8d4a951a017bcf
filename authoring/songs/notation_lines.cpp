// The song notation's channel lines: notes, lengths, loops, definitions and
// effects played into note events, then placed into a section's rows.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "authoring/songs/notation_internal.h"

namespace notation {
namespace {

// ---------------------------------------------------------------------------
// Playing channel lines into note events.

class LineRunner {
 public:
  // The starting length is a quarter note in rows: a grid of 16 gives 4. The floor of 1 covers
  // grids below 4, where the division yields 0.
  LineRunner(Song &song, ChannelRun *out)
      : song_(song), out_(out), length_(std::max(1, song.grid / 4)) {}

  // Only the text position starts afresh here; octave, length, volume, instrument, transpose, gate
  // and a pending tie all carry over. That is how settings made in a channel's prelude reach its
  // lines, and how those made in a definition outlast it.
  void run(const Fragment &f) { run_range(f, 0, f.text.size()); }

 private:
  Song &song_;
  ChannelRun *out_;
  int length_;  // rows of a note written without a length
  // -1 in volume_ means the instrument's own volume, and -1 in instrument_ means none chosen yet,
  // which add_note refuses. gate_ counts eighths of a note's length.
  int octave_ = 4, volume_ = -1, instrument_ = -1, transpose_ = 0, gate_ = 8;
  bool tie_pending_ = false;
  long steps_ = 0;  // tokens run, against loops that run on without rows
  // Names of the definitions now being played, outermost first. play_definition searches it to
  // stop a definition from reaching itself.
  std::vector<std::string> macro_stack_;

  int col(const Fragment &f, size_t i) const { return f.column_at(i); }

  [[noreturn]] void error(const Fragment &f, size_t i,
                          const std::string &m) const {
    fail(f.line_at(i), f.column_at(i), m);
  }

  void skip_space(const Fragment &f, size_t &i, size_t end) const {
    while (i < end && isspace(static_cast<unsigned char>(f.text[i]))) i++;
  }

  bool digit_at(const Fragment &f, size_t i, size_t end) const {
    return i < end && isdigit(static_cast<unsigned char>(f.text[i]));
  }

  // Reads digits from `i` and leaves `i` after them. Errors point at the start of the number, sign
  // included.
  long number(const Fragment &f, size_t &i, size_t end, bool sign) const {
    size_t start = i;
    bool negative = false;
    if (sign && i < end && (f.text[i] == '-' || f.text[i] == '+'))
      negative = f.text[i++] == '-';
    if (!digit_at(f, i, end)) error(f, start, "expected a number");
    long v = 0;
    while (digit_at(f, i, end)) {
      v = v * 10 + (f.text[i++] - '0');
      // Checked after each digit, so v is at most 100000 before the next multiplication and cannot
      // overflow, however many digits follow.
      if (v > 100000) error(f, start, "number too large");
    }
    return negative ? -v : v;
  }

  // A length: a note value (4 = quarter), or %ROWS, then dots.
  int length(const Fragment &f, size_t &i, size_t end, int fallback) const {
    size_t start = i;
    int rows = fallback;
    if (i < end && f.text[i] == '%') {
      i++;
      rows = static_cast<int>(number(f, i, end, false));
      if (rows < 1) error(f, start, "a length is at least one row");
    } else if (digit_at(f, i, end)) {
      long v = number(f, i, end, false);
      // The test for v < 1 must come first, since it keeps a length of 0 out of the modulo. With a
      // grid of 16, 8 gives 2 rows, while 3 is refused.
      if (v < 1 || song_.grid % v != 0) {
        std::ostringstream m;
        m << "length " << v << " is not a whole number of rows (grid "
          << song_.grid << ")";
        error(f, start, m.str());
      }
      rows = static_cast<int>(song_.grid / v);
    }
    // Each dot adds half of what was added before. With a grid of 16, "4." is 4 + 2 = 6 rows and
    // "4.." is 7; a third dot would have to halve 1 and fails. Dots also work on the fallback, so
    // a bare "c." lengthens the current default.
    int add = rows;
    while (i < end && f.text[i] == '.') {
      if (add % 2) error(f, i, "this dot does not give a whole number of rows");
      add /= 2;
      rows += add;
      i++;
    }
    return rows;
  }

  // Expects `i` on the '{' and leaves it after the '}'. The closing brace must lie before `end`,
  // so an effect cannot reach out of the loop body being run.
  Effect effect(const Fragment &f, size_t &i, size_t end) const {
    size_t open = i++;
    size_t close = f.text.find('}', i);
    if (close == std::string::npos || close >= end)
      error(f, open, "'{' without '}'");
    std::string body = f.text.substr(i, close - i);
    std::replace(body.begin(), body.end(), ',', ' ');
    std::vector<Word> w = split_words(body);
    // split_words counts columns within the body, so they are moved to the body's place in the
    // source. Commas were swapped one for one with spaces, which keeps the columns true.
    for (Word &x : w) x.column += col(f, i) - 1;
    i = close + 1;
    if (w.empty()) error(f, open, "empty effect");
    const int line = f.line_at(open);
    Effect e;
    e.set = true;
    e.line = line;
    e.column = col(f, open);
    const std::string &name = w[0].text;
    // Fetches value k of the effect, where word 0 is the name. The size check has to precede w[k],
    // and a missing value is reported at the last word present.
    auto arg = [&](size_t k, long lo, long hi) {
      if (w.size() <= k)
        fail(line, w.back().column, "effect '" + name + "' needs more values");
      return static_cast<int>(parse_int(w[k], line, lo, hi));
    };
    bool xm = song_.xm;
    if (name == "arp") {
      e.command = FX_ARPEGGIO;
      // Two values share one byte, the first in the high four bits: "arp 4,7" becomes 0x47. This
      // is why each is limited to 15.
      e.parameter = arg(1, 0, 15) << 4 | arg(2, 0, 15);
      if (!e.parameter) fail(line, w[1].column, "arp 0,0 is no effect");
      e.hold = true;
    } else if (name == "vib") {
      e.command = FX_VIBRATO;
      e.parameter = arg(1, 1, 15) << 4 | arg(2, 1, 15);
      e.hold = true;
    } else if (name == "trem") {
      e.command = FX_TREMOLO;
      e.parameter = arg(1, 1, 15) << 4 | arg(2, 1, 15);
      e.hold = true;
    } else if (name == "porta") {
      e.command = FX_TONE_PORTA;
      e.parameter = arg(1, 1, 255);
      e.hold = true;
    } else if (name == "up" || name == "down") {
      e.command = name == "up" ? (xm ? FX_XM_PORTA_UP : FX_PORTA_UP)
                               : (xm ? FX_XM_PORTA_DOWN : FX_PORTA_DOWN);
      e.parameter = arg(1, 1, 255);
      e.hold = true;
    } else if (name == "slide") {
      int v = arg(1, -15, 15);
      if (!v) fail(line, w[1].column, "slide 0 is no effect");
      e.command = xm ? FX_XM_VOL_SLIDE : FX_VOL_SLIDE;
      // The direction picks the half of the byte: "slide 3" gives 0x30 and "slide -3" gives 0x03.
      e.parameter = v > 0 ? v << 4 : -v;
      e.hold = true;
    } else if (name == "cut" || name == "delay") {
      e.command = FX_EXTENDED;
      // The high four bits select the extended command and the low four hold the tick, so "cut 3"
      // is 0xC3. Neither effect is held, so it lands on the note's first row alone.
      e.parameter = (name == "cut" ? 0xC0 : 0xD0) + arg(1, 0, 15);
    } else if (name == "retrig") {
      e.command = FX_EXTENDED;
      e.parameter = 0x90 + arg(1, 1, 15);
      e.hold = true;
    } else if (name == "pan") {
      e.command = FX_PAN;
      e.parameter = arg(1, 0, 255);
    } else if (name == "speed") {
      e.command = FX_SPEED_TEMPO;
      // Speed and tempo share one command and are told apart by value alone: 1..31 is a speed,
      // 32..255 a tempo. The two ranges must therefore not overlap.
      e.parameter = arg(1, 1, 31);
    } else if (name == "tempo") {
      e.command = FX_SPEED_TEMPO;
      e.parameter = arg(1, 32, 255);
    } else if (name == "gvol") {
      e.command = FX_GLOBAL_VOLUME;
      e.parameter = arg(1, 0, 64);
    } else if (name == "off") {
      if (!xm) fail(line, w[0].column, "effect 'off' needs style xm");
      e.command = FX_KEY_OFF;
      e.parameter = arg(1, 0, 31);
    } else {
      fail(line, w[0].column, "unknown effect '" + name + "'");
    }
    // The word count includes the effect's name, so the two-value effects allow 3 words and the
    // others 2.
    if (w.size() > (name == "arp" || name == "vib" || name == "trem" ? 3u : 2u))
      fail(line, w.back().column, "effect '" + name + "' has too many values");
    return e;
  }

  // Called after every step and every loop pass, so nested loops are stopped soon after passing
  // the limit instead of first filling memory with events.
  void check_rows(const Fragment &f, size_t i) {
    if (out_->rows > kMaxSectionRows)
      error(f, i, "this line runs past the longest section");
    // Catches what the row limit cannot: nested loops whose bodies add no rows, such as ones that
    // only change the octave.
    if (++steps_ > 4000000) error(f, i, "this line runs too long");
  }

  // Adds a note at the line's current row, or, when a tie is pending, extends the previous event
  // without a new attack. The extended note keeps the volume, gate and effect it started with.
  void add_note(const Fragment &f, size_t at, int pitch, int instrument,
                int rows, const Effect &fx) {
    if (tie_pending_) {
      tie_pending_ = false;
      if (out_->notes.empty() || out_->notes.back().rest ||
          out_->notes.back().pitch != pitch ||
          out_->notes.back().instrument != instrument)
        error(f, at, "a tie joins two notes of the same pitch");
      if (fx.set) error(f, at, "a tied note cannot start an effect");
      out_->notes.back().rows += rows;
      out_->rows += rows;
      return;
    }
    if (instrument < 0) error(f, at, "no instrument chosen (use @name)");
    // The limits keep note numbers in range: place_run adds 49 for xm, so -48..47 becomes 1..96.
    int low = song_.xm ? -48 : -36, high = 47;
    if (pitch < low || pitch > high) error(f, at, "note out of range");
    NoteEvent e;
    e.row = out_->rows;
    e.rows = rows;
    e.pitch = pitch;
    e.instrument = instrument;
    e.volume = volume_;
    e.gate = gate_;
    e.effect = fx;
    e.line = f.line_at(at);
    e.column = col(f, at);
    out_->notes.push_back(e);
    out_->rows += rows;
    InstrumentDef &ins = song_.instruments[instrument];
    // Records the highest pitch for build_sample, which derives the tone's top_ratio from it.
    // Sections must therefore be played before any sample is built.
    ins.top = std::max(ins.top, pitch);
  }

  // The position after the ']' that closes the '[' at `open`, and the '|'.
  size_t loop_end(const Fragment &f, size_t open, size_t end,
                  size_t *bar) const {
    // Only a '|' at depth 1 belongs to this loop; one inside a nested loop is at depth 2 or more
    // and is left for that loop's own scan.
    int depth = 0;
    *bar = std::string::npos;
    for (size_t i = open; i < end; i++) {
      char c = f.text[i];
      // Effect bodies are jumped over whole, so brackets or bars inside them do not count.
      if (c == '{') {
        size_t close = f.text.find('}', i);
        if (close == std::string::npos || close >= end)
          error(f, i, "'{' without '}'");
        i = close;
      } else if (c == '[') {
        depth++;
      } else if (c == '|' && depth == 1) {
        if (*bar != std::string::npos) error(f, i, "a loop has one '|'");
        *bar = i;
      } else if (c == ']' && --depth == 0) {
        // This is the index of the ']' itself; loop() uses it as the end of the body and adds one
        // to go past it.
        return i;
      }
    }
    error(f, open, "'[' without ']'");
  }

  // Each notation character's step. It starts with `i` just past the
  // character at `at` and leaves `i` after what it read.
  using Step = void (LineRunner::*)(const Fragment &f, size_t at, size_t &i,
                                    size_t end);

  // Builds a table indexed by character. Entries not set stay null, which run_range reports as an
  // unexpected character. The cast to unsigned char keeps the index within 0..255 where char is
  // signed.
  static std::array<Step, 256> make_steps() {
    std::array<Step, 256> steps{};
    auto set = [&](char c, Step step) {
      steps[static_cast<unsigned char>(c)] = step;
    };
    for (char c = 'a'; c <= 'g'; c++) set(c, &LineRunner::note);
    for (char c = 'A'; c <= 'Z'; c++) set(c, &LineRunner::kit_hit);
    set('r', &LineRunner::rest_or_wait);
    set('w', &LineRunner::rest_or_wait);
    set('^', &LineRunner::lengthen);
    set('&', &LineRunner::tie);
    set('o', &LineRunner::set_octave);
    set('<', &LineRunner::step_octave);
    set('>', &LineRunner::step_octave);
    set('l', &LineRunner::set_length);
    set('v', &LineRunner::set_volume);
    set('k', &LineRunner::set_transpose);
    set('q', &LineRunner::set_gate);
    set('@', &LineRunner::choose_instrument);
    set('$', &LineRunner::play_definition);
    set('[', &LineRunner::loop);
    set(']', &LineRunner::stray_loop_end);
    set('|', &LineRunner::stray_bar);
    set('{', &LineRunner::row_effect);
    return steps;
  }

  // Runs the characters from `i` up to `end`, one step at a time. loop() and play_definition come
  // back here, so calls nest, and a step must not read past the `end` it is given.
  void run_range(const Fragment &f, size_t i, size_t end) {
    // Built on the first call and shared by all runners afterwards.
    static const std::array<Step, 256> steps = make_steps();
    while (true) {
      skip_space(f, i, end);
      if (i >= end) return;
      size_t at = i;
      char c = f.text[i++];
      Step step = steps[static_cast<unsigned char>(c)];
      if (!step) error(f, at, std::string("unexpected '") + c + "'");
      (this->*step)(f, at, i, end);
      check_rows(f, at);
    }
  }

  // A note letter a..g, its accidentals, length and effect.
  void note(const Fragment &f, size_t at, size_t &i, size_t end) {
    // Pitch counts semitones from o4 c. In o5, "e-" is 4 - 1 + 12 = 15 before transposing. Signs
    // are taken before the length, so "c-8" is a lowered c of length 8, not a negative number.
    int pitch = semitone_of(f.text[at]);
    while (i < end &&
           (f.text[i] == '+' || f.text[i] == '#' || f.text[i] == '-'))
      pitch += f.text[i++] == '-' ? -1 : 1;
    pitch += 12 * (octave_ - 4) + transpose_;
    int rows = length(f, i, end, length_);
    Effect fx;
    if (i < end && f.text[i] == '{') fx = effect(f, i, end);
    add_note(f, at, pitch, instrument_, rows, fx);
  }

  // A capital letter: the kit's instrument at its root.
  void kit_hit(const Fragment &f, size_t at, size_t &i, size_t end) {
    char c = f.text[at];
    auto hit = song_.kit.find(c);
    if (hit == song_.kit.end())
      error(f, at, std::string("no kit hit '") + c + "'");
    int rows = length(f, i, end, length_);
    Effect fx;
    if (i < end && f.text[i] == '{') fx = effect(f, i, end);
    // The pitch is the instrument's root, so octave, transpose and the chosen instrument have no
    // bearing on a hit. The line's volume and gate still apply, through add_note.
    add_note(f, at, song_.instruments[hit->second].root, hit->second, rows, fx);
  }

  // 'r' keys the note off; 'w' lets it ring on.
  void rest_or_wait(const Fragment &f, size_t at, size_t &i, size_t end) {
    int rows = length(f, i, end, length_);
    if (tie_pending_) error(f, at, "a tie joins two notes");
    if (f.text[at] == 'r') {
      NoteEvent e;
      e.row = out_->rows;
      e.rows = rows;
      e.rest = true;
      e.line = f.line_at(at);
      e.column = col(f, at);
      out_->notes.push_back(e);
    }
    // A wait moves the line on without adding rows to the previous note, so that note's gate and
    // held effects are still worked out from its own length.
    out_->rows += rows;
  }

  // Adds rows to the latest event, a rest included. With a grid of 16, "c4^8" is one event of 4 +
  // 2 = 6 rows.
  void lengthen(const Fragment &f, size_t at, size_t &i, size_t end) {
    int rows = length(f, i, end, length_);
    if (out_->notes.empty()) error(f, at, "'^' with nothing to lengthen");
    out_->notes.back().rows += rows;
    out_->rows += rows;
  }

  // Sets a flag for the next note or kit hit, where add_note checks that it matches. A rest or
  // wait in between is an error.
  void tie(const Fragment &, size_t, size_t &, size_t) { tie_pending_ = true; }

  void set_octave(const Fragment &f, size_t at, size_t &i, size_t end) {
    octave_ = static_cast<int>(number(f, i, end, false));
    // Only the upper bound needs a test, because number() was told to accept no sign.
    if (octave_ > 8) error(f, at, "octave 0..8");
  }

  void step_octave(const Fragment &f, size_t at, size_t &, size_t) {
    octave_ += f.text[at] == '>' ? 1 : -1;
    if (octave_ < 0 || octave_ > 8) error(f, at, "octave out of range");
  }

  // length() would quietly return the fallback when nothing is written, so a bare 'l' has to be
  // refused first. The default is kept in rows with its dots applied: "l8." on a grid of 16 makes
  // it 3.
  void set_length(const Fragment &f, size_t, size_t &i, size_t end) {
    if (!digit_at(f, i, end) && !(i < end && f.text[i] == '%'))
      error(f, i, "expected a length");
    length_ = length(f, i, end, length_);
  }

  // 'v' and a volume, or 'v-' for the instrument's own.
  void set_volume(const Fragment &f, size_t at, size_t &i, size_t end) {
    if (i < end && f.text[i] == '-') {
      i++;
      volume_ = -1;
    } else {
      volume_ = static_cast<int>(number(f, i, end, false));
      if (volume_ > 64) error(f, at, "volume 0..64");
    }
  }

  void set_transpose(const Fragment &f, size_t at, size_t &i, size_t end) {
    // The new value replaces the old one and does not add to it, so "k0" ends a transposition.
    transpose_ = static_cast<int>(number(f, i, end, true));
    if (std::abs(transpose_) > 48) error(f, at, "transpose -48..48");
  }

  void set_gate(const Fragment &f, size_t at, size_t &i, size_t end) {
    gate_ = static_cast<int>(number(f, i, end, false));
    if (gate_ < 1 || gate_ > 8) error(f, at, "gate 1..8");
  }

  // Takes as many name characters as follow, so a note written straight after a name would be read
  // as part of it; a space ends the name.
  std::string name_at(const Fragment &f, size_t &i, size_t end) const {
    size_t start = i;
    while (i < end && is_name_char(f.text[i])) i++;
    return f.text.substr(start, i - start);
  }

  void choose_instrument(const Fragment &f, size_t at, size_t &i, size_t end) {
    std::string name = name_at(f, i, end);
    int ins = find_instrument(song_, name);
    if (ins < 0) error(f, at, "no instrument named '" + name + "'");
    instrument_ = ins;
    // Choosing an instrument drops the line's volume, so a 'v' meant for it has to come after the
    // '@'.
    volume_ = -1;
  }

  void play_definition(const Fragment &f, size_t at, size_t &i, size_t end) {
    std::string name = name_at(f, i, end);
    auto m = song_.macros.find(name);
    if (m == song_.macros.end())
      error(f, at, "no definition named '" + name + "'");
    // Finding the name on the stack catches both direct and indirect self-use. The depth limit
    // also ends long chains of different definitions, with the same message.
    if (std::find(macro_stack_.begin(), macro_stack_.end(), name) !=
            macro_stack_.end() ||
        macro_stack_.size() >= kMaxMacroDepth)
      error(f, at, "'" + name + "' uses itself");
    macro_stack_.push_back(name);
    run(m->second);
    macro_stack_.pop_back();
  }

  // '[' ... [ '|' ... ] ']' COUNT: the body COUNT times (twice by default).
  void loop(const Fragment &f, size_t at, size_t &i, size_t end) {
    size_t bar;
    size_t close = loop_end(f, at, end, &bar);
    size_t after = close + 1;
    int count = 2;
    if (digit_at(f, after, end)) {
      count = static_cast<int>(number(f, after, end, false));
      if (count < 1 || count > 256) error(f, close, "loop count 1..256");
    }
    // With a '|', "[a|b]3" plays a b a b a. A count of 1 plays only the part before the bar.
    for (int k = 0; k < count; k++) {
      // The part after '|' is left out of the last pass.
      run_range(f, i, bar != std::string::npos ? bar : close);
      if (k < count - 1 && bar != std::string::npos)
        run_range(f, bar + 1, close);
      // Counts the pass itself, so a loop with an empty body still uses up steps.
      check_rows(f, at);
    }
    i = after;
  }

  // loop() runs its body only up to the matching ']' and then jumps past it, so a ']' that arrives
  // as a step of its own has no opening bracket.
  void stray_loop_end(const Fragment &f, size_t at, size_t &, size_t) {
    error(f, at, "']' without '['");
  }

  void stray_bar(const Fragment &f, size_t at, size_t &, size_t) {
    error(f, at, "'|' outside a loop");
  }

  // An effect on its own: on the row the line has reached.
  void row_effect(const Fragment &f, size_t at, size_t &i, size_t end) {
    // effect() expects to start on the '{', which run_range has already passed.
    i = at;
    Effect fx = effect(f, i, end);
    // No rows are added, so the effect shares its row with whatever note comes next.
    out_->row_effects.push_back({out_->rows, fx});
  }
};

// ---------------------------------------------------------------------------
// Rows of a section.

void put_effect(std::vector<Cell> &cells, int row, const Effect &fx) {
  // An effect can fall past the end, for instance one written after the line's last note; it is
  // dropped without an error.
  if (row >= static_cast<int>(cells.size())) return;
  Cell &cell = cells[row];
  // A cell holds a single command, so a second one is an error rather than a silent overwrite.
  // Volumes of period-style notes take this slot too.
  if (cell.has_effect) {
    std::ostringstream m;
    m << "two effects on row " << row << " of the section";
    fail(fx.line, fx.column, m.str());
  }
  cell.has_effect = true;
  cell.n.command = fx.command;
  cell.n.parameter = fx.parameter;
}

// Places a channel's events into its column of rows.
void place_run(const Song &song, const ChannelRun &run,
               std::vector<Cell> &cells) {
  const int off_note = song.xm ? -2 : -1;
  bool silent = false;  // a rest at the start stops what the last section left
  for (const NoteEvent &e : run.notes) {
    Cell &cell = cells[e.row];
    if (e.rest) {
      // Only the first rest in a run writes a key-off; later ones find the channel already silent.
      if (!silent) cell.n.note = off_note;
      silent = true;
      continue;
    }
    silent = false;
    const InstrumentDef &ins = song.instruments[e.instrument];
    cell.n.note = song.xm ? e.pitch + 49 : 0;
    cell.n.sample = e.instrument + 1;
    if (!song.xm) {
      // The note is stored as a frequency, rounded to one that a whole-number period can give. For
      // o5 c, pitch 12: 8363 Hz gives period 428, and 3579546 / 428 gives 8363 again.
      double hz = 8363.0 * std::pow(2.0, (e.pitch - kPeriodMiddle) / 12.0);
      int period = static_cast<int>(std::lround(3579546.0 / hz));
      cell.n.note = 3579546 / period;
    }
    int first_held = e.row;
    if (e.volume >= 0 && e.volume != ins.volume) {
      if (song.xm) {
        // The xm volume column holds volumes as 0x10..0x50, so 64 is stored as 0x50 and 0 stays
        // distinct from an empty column.
        cell.n.volume = 0x10 + e.volume;
      } else {
        Effect v;
        v.command = FX_VOLUME;
        v.parameter = e.volume;
        v.line = e.line;
        v.column = e.column;
        if (e.effect.set && !e.effect.hold)
          fail(e.line, e.column,
               "a period-style note cannot carry a volume and an effect");
        put_effect(cells, e.row, v);
        first_held = e.row + 1;  // held effects start a row late
      }
    }
    // The gate keeps that many eighths of the note, rounded down: 4 rows at gate 6 sound for 3. At
    // least one row sounds, so a one-row note gets no key-off of its own.
    int sounding = e.gate < 8 ? std::max(1, e.rows * e.gate / 8) : e.rows;
    if (e.effect.set) {
      // A held effect covers the sounding rows only and stops before the key-off; others go on the
      // first row alone.
      int last = e.effect.hold ? e.row + sounding - 1 : e.row;
      for (int r = e.effect.hold ? first_held : e.row; r <= last; r++)
        put_effect(cells, r, e.effect);
    }
    if (sounding < e.rows &&
        e.row + sounding < static_cast<int>(cells.size())) {
      cells[e.row + sounding].n.note = off_note;
      // The gate has already ended the note, so a rest right after it need not write a second
      // key-off.
      silent = true;
    }
  }
  // These go in last, so when one collides with a note's effect the error points at the
  // free-standing effect.
  for (const auto &re : run.row_effects) put_effect(cells, re.first, re.second);
}

}  // namespace

std::vector<std::vector<Cell>> play_section(Song &song,
                                            const SectionDef &section) {
  const int channels = static_cast<int>(song.channels.size());
  std::vector<ChannelRun> runs(channels);
  int rows = 0;
  for (const auto &entry : section.lines) {
    // A new runner for each channel and section means no octave, volume or instrument leaks from
    // one section to the next. The prelude runs first, and rows it plays count towards the
    // channel's total.
    LineRunner runner(song, &runs[entry.first]);
    runner.run(song.channels[entry.first].prelude);
    // A channel's lines in a section read as one text, so a loop may span them.
    Fragment joined = entry.second.front();
    for (size_t k = 1; k < entry.second.size(); k++)
      joined.append(entry.second[k]);
    runner.run(joined);
    rows = std::max(rows, runs[entry.first].rows);
  }
  if (rows == 0)
    fail(section.line, 1, "section '" + section.name + "' has no notes");
  // All channels written in a section must be equally long. Channels left out are not checked and
  // get blank rows.
  for (const auto &entry : section.lines) {
    if (runs[entry.first].rows != rows) {
      std::ostringstream m;
      m << "channel '" << song.channels[entry.first].name << "' has "
        << runs[entry.first].rows << " rows; the section has " << rows;
      const Fragment &first = entry.second.front();
      size_t lead = first.text.find_first_not_of(" \t");
      fail(
          first.line,
          first.column + static_cast<int>(lead == std::string::npos ? 0 : lead),
          m.str());
    }
  }
  // An echo overwrites its target's rows, so the target may not have lines of its own here.
  for (const EchoDef &e : song.echoes)
    if (section.lines.count(e.target))
      fail(section.lines.at(e.target).front().line, 1,
           "channel '" + song.channels[e.target].name + "' plays an echo");

  std::vector<std::vector<Cell>> cells(channels, std::vector<Cell>(rows));
  for (int c = 0; c < channels; c++)
    if (section.lines.count(c)) place_run(song, runs[c], cells[c]);
  // An echo is the source's rows later and softer; its effects stay behind
  // except the held ones that shape each note.
  for (const EchoDef &e : song.echoes) {
    const std::vector<Cell> &src = cells[e.source];
    std::vector<Cell> &dst = cells[e.target];
    // Rows that would land past the section's end are dropped, so an echo does not ring over into
    // the next section. The target's first `delay` rows stay blank.
    for (int r = 0; r + e.delay < rows; r++) {
      Cell c = src[r];
      if (c.n.sample > 0) {
        const InstrumentDef &ins = song.instruments[c.n.sample - 1];
        int v = ins.volume;
        if (c.n.volume >= 0x10 && c.n.volume <= 0x50) v = c.n.volume - 0x10;
        if (!song.xm && c.n.command == FX_VOLUME) v = c.n.parameter;
        // The volume comes from the instrument unless the row sets its own. A row volume of 0x30
        // is 32, and at 50 percent the echo plays at 16.
        v = v * e.percent / 100;
        if (song.xm) {
          c.n.volume = 0x10 + v;
        } else {
          // Period-style cells have no separate volume here, so the echo's volume takes the
          // command slot in place of any command copied from that row.
          c.n.command = FX_VOLUME;
          c.n.parameter = v;
        }
      }
      // Speed and global volume act on the whole song, so a delayed copy would change them a
      // second time; a pan would move the echo away from its own channel's place.
      if (c.n.command == FX_SPEED_TEMPO || c.n.command == FX_GLOBAL_VOLUME ||
          c.n.command == FX_PAN) {
        c.n.command = c.n.parameter = 0;
      }
      dst[r + e.delay] = c;
    }
  }
  return cells;
}

}  // namespace notation
