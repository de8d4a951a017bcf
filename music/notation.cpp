// The song notation compiler: reads the song text, plays each section's
// channel lines into rows, synthesizes the instruments and fills a JGMOD.
#include "music/notation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "music/jgmod.h"
#include "music/synth.h"

namespace {

// The most rows build_module puts in one pattern. A longer section is cut into several, so 100
// rows become patterns of 64 and 36.
const int kPatternRows = 64;
// Limit on the rows one channel line may reach in a section, 4096. check_rows tests it after each
// token and loop pass, so a huge loop count ends in an error message instead of endless growth.
const int kMaxSectionRows = 64 * 64;
const int kMaxMacroDepth = 16;
// Frequency in Hz of pitch 0, which is o4 c. Pitches in this file are semitones counted from
// there.
const double kMiddleC = 261.6255653;
// The frames per second a root note is rendered at, when the format allows.
const double kRenderRate = 32000;
// Period-style notes: o5 c is period 428, the untuned 8363 Hz middle note.
const int kPeriodMiddle = 12;

// Effect codes of the module format.
enum {
  // Command 0 with parameter 0 is also what an empty cell holds, so an arpeggio must have a
  // nonzero parameter to exist at all. effect() refuses "arp 0,0" for that reason.
  FX_ARPEGGIO = 0,
  FX_PORTA_UP = 1,
  FX_PORTA_DOWN = 2,
  FX_TONE_PORTA = 3,
  FX_VIBRATO = 4,
  FX_TREMOLO = 7,
  FX_PAN = 8,
  FX_VOLUME_SLIDE = 10,
  FX_SET_VOLUME = 12,
  FX_EXTENDED = 14,
  // One command serves two settings: a parameter below 32 is the speed in ticks per row, and 32 or
  // more is the tempo. The ranges accepted by effect() and the split in song_seconds both depend
  // on this boundary.
  FX_SPEED_TEMPO = 15,
  FX_GLOBAL_VOLUME = 28,
  FX_XM_PORTA_UP = 30,
  FX_XM_PORTA_DOWN = 31,
  FX_XM_VOLUME_SLIDE = 34,
  FX_XM_KEY_OFF = 36
};

// Thrown by fail() from any depth of reading or building and caught in compile_song, which turns
// it into a "file:line:column: message" text. Both positions are 1-based.
struct SongError {
  int line, column;
  std::string message;
};

// Does not return, so callers go on without a branch for the bad case, for example by indexing
// with a lookup result that was just checked for -1.
[[noreturn]] void fail(int line, int column, const std::string &message) {
  throw SongError{line, column, message};
}

// One piece of notation text and where its characters sit: the first at
// line:column, and each joined-on later line from its offset.
struct Fragment {
  std::string text;
  int line = 0, column = 1;
  // Marks where a later source line begins inside `text`. Joins are appended in rising offset
  // order, and the lookups below rely on that: the last join at or before an index wins.
  struct Join {
    size_t offset;
    int line, column;
  };
  std::vector<Join> joins;

  int line_at(size_t i) const {
    int l = line;
    for (const Join &j : joins)
      if (j.offset <= i) l = j.line;
    return l;
  }
  // Counts from the start of the source line that holds index i. With a join at offset 10 and
  // column 8, index 12 is column 10.
  int column_at(size_t i) const {
    size_t start = 0;
    int c = column;
    for (const Join &j : joins)
      if (j.offset <= i) start = j.offset, c = j.column;
    return c + static_cast<int>(i - start);
  }
  // The added space keeps the last token of one line from merging with the first of the next, such
  // as a length "1" followed by a "6". The offset is taken after the space, so it points at the
  // first character of `next`. Joins inside `next` are not carried over, so `next` must be a
  // single source line.
  void append(const Fragment &next) {
    text += ' ';
    joins.push_back({text.size(), next.line, next.column});
    text += next.text;
  }
};

struct Word {
  std::string text;
  int column;  // 1-based
};

// A parsed effect together with the place of its '{', kept so that a clash found later, while rows
// are filled, can still be reported at the right spot.
struct Effect {
  bool set = false;
  int command = 0, parameter = 0;
  bool hold = false;  // repeated on every sounding row of its note
  int line = 0, column = 0;
};

struct InstrumentDef {
  std::string name;
  int line = 0;
  SynthPatch patch;
  // The pitch the sample is rendered at, and also the pitch a kit hit plays.
  int root = 0;  // semitones from o4 c
  int volume = 64, pan = 128;
  std::vector<std::pair<int, int>> envelope;  // (tick, value)
  int sustain = -1, env_loop_start = -1, env_loop_end = -1;
  // Negative means not given. build_instrument then derives the fadeout from `release`, and from a
  // short default when that is negative too.
  int fadeout = -1;
  double release = -1;
  int vibrato[4] = {0, 0, 0, 0};  // waveform, sweep, depth, rate
  // Raised by LineRunner::add_note as notes are played, so it is complete only after the ordered
  // sections have been run. The low start value means no note has been played, and build_sample
  // then uses a ratio of 1.
  int top = -1000;  // highest pitch played, for band-limiting
};

struct ChannelDef {
  std::string name;
  int pan = 128;
  // Runs before the channel's own text in each section that has lines for it, with the same
  // runner, so octave, instrument or volume set here carry into that text. Notes written here take
  // up rows of the section.
  Fragment prelude;  // run at the start of each of its section lines
};

struct EchoDef {
  int target, source, delay, percent, line;
};

struct SectionDef {
  std::string name;
  int line = 0;
  std::map<int, std::vector<Fragment>> lines;  // channel -> its lines in order
};

// A note or rest covering rows [row, row + rows) of the section. A volume of -1 means the
// instrument's own, and gate is the sounding share in eighths, so 8 holds the note for its full
// length.
struct NoteEvent {
  int row = 0, rows = 0;
  bool rest = false;
  int pitch = 0, instrument = -1, volume = -1, gate = 8;
  Effect effect;
  int line = 0, column = 0;
};

struct ChannelRun {
  std::vector<NoteEvent> notes;
  // Effects written on their own rather than attached to a note, each with the row reached when it
  // was read.
  std::vector<std::pair<int, Effect>> row_effects;
  int rows = 0;
};

// One row of one channel. has_effect is kept apart from the command because a cell has room for a
// single effect and command 0 is a valid one.
struct Cell {
  NOTE_INFO n = {0, 0, 0, 0, 0};
  bool has_effect = false;
};

struct Song {
  std::string title;
  bool xm = true;
  int speed = 6, tempo = 125, grid = 16, global_volume = 64, restart = 0;
  std::vector<ChannelDef> channels;
  std::vector<InstrumentDef> instruments;
  std::map<char, int> kit;  // hit letter -> instrument
  std::map<std::string, Fragment> macros;
  std::vector<SectionDef> sections;
  // Section indices with repeats already expanded, so "A*3" adds three entries. Each entry may
  // later become several patterns.
  std::vector<std::pair<int, int>> order;  // section, line of the order entry
  std::vector<EchoDef> echoes;
};

// Splits at white space and records each word's 1-based column. A word that begins with a quote
// runs to the closing quote, spaces included, and keeps its quotes; without a closing quote it
// takes the rest of the line.
std::vector<Word> split_words(const std::string &s) {
  std::vector<Word> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isspace(static_cast<unsigned char>(s[i]))) i++;
    if (i >= s.size()) break;
    size_t start = i;
    if (s[i] == '"') {
      i++;
      while (i < s.size() && s[i] != '"') i++;
      if (i < s.size()) i++;
    } else {
      while (i < s.size() && !isspace(static_cast<unsigned char>(s[i]))) i++;
    }
    words.push_back({s.substr(start, i - start), static_cast<int>(start) + 1});
  }
  return words;
}

// Base 0 lets strtol accept hexadecimal and octal, so "0x40" is 64 and "010" is 8. Trailing
// characters are refused, and a number too big for long comes back as the largest or smallest
// long, which the range check then rejects for the limits used here.
long parse_int(const Word &w, int line, long lo, long hi) {
  char *end = nullptr;
  long v = strtol(w.text.c_str(), &end, 0);
  if (w.text.empty() || *end) fail(line, w.column, "'" + w.text + "' is not a whole number");
  if (v < lo || v > hi) {
    std::ostringstream m;
    m << w.text << " is outside " << lo << ".." << hi;
    fail(line, w.column, m.str());
  }
  return v;
}

double parse_real(const Word &w, int line, double lo, double hi) {
  char *end = nullptr;
  double v = strtod(w.text.c_str(), &end);
  if (w.text.empty() || *end) fail(line, w.column, "'" + w.text + "' is not a number");
  if (v < lo || v > hi) {
    std::ostringstream m;
    m << w.text << " is outside " << lo << ".." << hi;
    fail(line, w.column, m.str());
  }
  return v;
}

bool is_name_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Semitones above c within one octave. The letter must be 'a' to 'g', since it indexes the table
// directly. The octave starts at c, so a is 9 and b is 11.
int semitone_of(char letter) {
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
  return base[letter - 'a'];
}

// A pitch written as letter, accidentals and octave: "c4", "a#3", "e-2".
int parse_pitch(const Word &w, int line) {
  const std::string &s = w.text;
  size_t i = 0;
  if (s.empty() || s[0] < 'a' || s[0] > 'g') fail(line, w.column, "'" + s + "' is not a pitch like c4");
  // For "a#3" this starts at 9, the sharp makes it 10, and octave 3 takes off 12, giving -2. For
  // "e-2" it is 4 - 1 - 24 = -21.
  int pitch = semitone_of(s[i++]);
  while (i < s.size() && (s[i] == '#' || s[i] == '+' || s[i] == '-'))
    pitch += s[i++] == '-' ? -1 : 1;
  if (i >= s.size() || !isdigit(static_cast<unsigned char>(s[i])))
    fail(line, w.column, "'" + s + "' is not a pitch like c4");
  int octave = atoi(s.c_str() + i);
  return pitch + 12 * (octave - 4);
}

// Checks that a line has at least n words, the setting's own name included, so that w[1] to w[n -
// 1] may be read afterwards. The error points at the last word present.
void need(const std::vector<Word> &w, size_t n, int line, const char *usage) {
  if (w.size() < n) fail(line, w.empty() ? 1 : w.back().column, std::string("expected ") + usage);
}

// ---------------------------------------------------------------------------
// Reading the song text.

void read_instrument_line(Song &song, InstrumentDef &ins, const std::vector<Word> &w,
                          int line) {
  const std::string &key = w[0].text;
  SynthPatch &p = ins.patch;
  auto real = [&](size_t i, double lo, double hi) { return parse_real(w[i], line, lo, hi); };
  auto whole = [&](size_t i, long lo, long hi) {
    return static_cast<int>(parse_int(w[i], line, lo, hi));
  };
  // Checked as the line is read, which is why read_song insists that `style` comes before the
  // first instrument.
  auto xm_only = [&]() {
    if (!song.xm) fail(line, w[0].column, "'" + key + "' needs style xm");
  };
  if (key == "wave") {
    need(w, 2, line, "a wave: sine square saw triangle noise fm add");
    const std::string &kind = w[1].text;
    if (kind == "sine") {
      p.wave = SYNTH_SINE;
    } else if (kind == "square") {
      p.wave = SYNTH_SQUARE;
      if (w.size() > 2) p.duty = real(2, 0.01, 0.99);
    } else if (kind == "saw") {
      p.wave = SYNTH_SAW;
    } else if (kind == "triangle") {
      p.wave = SYNTH_TRIANGLE;
    } else if (kind == "noise") {
      p.wave = SYNTH_NOISE;
    } else if (kind == "fm") {
      need(w, 4, line, "fm RATIO INDEX [END-INDEX]");
      p.wave = SYNTH_FM;
      p.fm_ratio = real(2, 0.01, 32);
      p.fm_index = real(3, 0, 64);
      if (w.size() > 4) p.fm_index_end = real(4, 0, 64);
    } else if (kind == "add") {
      need(w, 3, line, "add and the partial levels");
      // The word count includes "wave" and "add", hence the 2. The check must come before the loop
      // below, which writes into the fixed partials array.
      if (w.size() - 2 > SYNTH_MAX_PARTIALS) fail(line, w[2 + SYNTH_MAX_PARTIALS].column, "too many partials");
      p.wave = SYNTH_ADDITIVE;
      p.partial_count = static_cast<int>(w.size() - 2);
      for (size_t i = 2; i < w.size(); i++) p.partials[i - 2] = real(i, -1, 1);
    } else {
      fail(line, w[1].column, "unknown wave '" + kind + "'");
    }
  } else if (key == "pwm") {
    need(w, 2, line, "pwm DEPTH");
    p.pwm_depth = real(1, 0, 0.49);
  } else if (key == "unison") {
    need(w, 3, line, "unison VOICES BEAT-HZ");
    p.unison = whole(1, 1, SYNTH_MAX_UNISON);
    p.detune = real(2, 0, 50);
  } else if (key == "noise") {
    need(w, 2, line, "noise LEVEL [DECAY]");
    p.noise = real(1, 0, 4);
    if (w.size() > 2) p.noise_decay = real(2, 0, 10);
  } else if (key == "noisefilter") {
    need(w, 3, line, "noisefilter HIGHPASS LOWPASS");
    p.noise_highpass = real(1, 0, 30000);
    p.noise_lowpass = real(2, 0, 30000);
  } else if (key == "filter") {
    need(w, 2, line, "filter CORNER [END-CORNER]");
    p.lowpass = real(1, 1, 30000);
    if (w.size() > 2) p.lowpass_end = real(2, 1, 30000);
  } else if (key == "pitch") {
    need(w, 3, line, "pitch SEMITONES TIME");
    p.pitch_drop = real(1, 0, 72);
    p.pitch_time = real(2, 0.0001, 5);
  } else if (key == "attack") {
    need(w, 2, line, "attack SECONDS");
    p.attack = real(1, 0, 5);
  } else if (key == "decay") {
    need(w, 2, line, "decay TIME [SUSTAIN-LEVEL]");
    p.decay = real(1, 0, 10);
    if (w.size() > 2) p.sustain = real(2, 0, 1);
  } else if (key == "length") {
    need(w, 2, line, "length SECONDS");
    p.length = real(1, 0.001, 10);
  } else if (key == "drive") {
    need(w, 2, line, "drive AMOUNT");
    p.drive = real(1, 0, 20);
  } else if (key == "gain") {
    need(w, 2, line, "gain LEVEL");
    p.gain = real(1, 0, 1);
  } else if (key == "root") {
    need(w, 2, line, "root PITCH");
    ins.root = parse_pitch(w[1], line);
  } else if (key == "volume") {
    need(w, 2, line, "volume 0..64");
    ins.volume = whole(1, 0, 64);
  } else if (key == "pan") {
    need(w, 2, line, "pan 0..255");
    ins.pan = whole(1, 0, 255);
  } else if (key == "env") {
    xm_only();
    need(w, 2, line, "env TICK:LEVEL ...");
    if (w.size() - 1 > JGM_MAX_ENVELOPE_POINTS) fail(line, w[JGM_MAX_ENVELOPE_POINTS + 1].column, "an envelope has at most 12 points");
    ins.envelope.clear();
    for (size_t i = 1; i < w.size(); i++) {
      size_t colon = w[i].text.find(':');
      if (colon == std::string::npos) fail(line, w[i].column, "expected TICK:LEVEL");
      Word tick{w[i].text.substr(0, colon), w[i].column};
      // The level's column is that of the text after the colon, so a bad level in "10:99" is
      // reported at the 99 and not at the start of the pair.
      Word level{w[i].text.substr(colon + 1), w[i].column + static_cast<int>(colon) + 1};
      int t = static_cast<int>(parse_int(tick, line, 0, 65535));
      // Ticks must rise strictly: a repeated tick is refused as well, so no two points share a
      // position.
      if (!ins.envelope.empty() && t <= ins.envelope.back().first)
        fail(line, w[i].column, "envelope ticks must rise");
      ins.envelope.push_back({t, static_cast<int>(parse_int(level, line, 0, 64))});
    }
  } else if (key == "sustain") {
    xm_only();
    need(w, 2, line, "sustain POINT");
    // Checked here against the largest possible envelope only, because the `env` line may come
    // later in the block. build_instrument compares it with the real number of points.
    ins.sustain = whole(1, 0, JGM_MAX_ENVELOPE_POINTS - 1);
  } else if (key == "envloop") {
    xm_only();
    need(w, 3, line, "envloop FIRST LAST");
    ins.env_loop_start = whole(1, 0, JGM_MAX_ENVELOPE_POINTS - 1);
    // The start just read is the lower limit, so the loop cannot end before it begins. A loop on a
    // single point is allowed.
    ins.env_loop_end = whole(2, ins.env_loop_start, JGM_MAX_ENVELOPE_POINTS - 1);
  } else if (key == "fadeout") {
    xm_only();
    need(w, 2, line, "fadeout 0..65535");
    ins.fadeout = whole(1, 0, 65535);
  } else if (key == "release") {
    xm_only();
    need(w, 2, line, "release SECONDS");
    ins.release = real(1, 0.001, 30);
  } else if (key == "autovibrato") {
    xm_only();
    need(w, 5, line, "autovibrato WAVEFORM SWEEP DEPTH RATE");
    for (int i = 0; i < 4; i++) ins.vibrato[i] = whole(i + 1, 0, 255);
  } else {
    fail(line, w[0].column, "unknown instrument setting '" + key + "'");
  }
}

int find_channel(const Song &song, const std::string &name) {
  for (size_t i = 0; i < song.channels.size(); i++)
    if (song.channels[i].name == name) return static_cast<int>(i);
  return -1;
}

int find_instrument(const Song &song, const std::string &name) {
  for (size_t i = 0; i < song.instruments.size(); i++)
    if (song.instruments[i].name == name) return static_cast<int>(i);
  return -1;
}

int find_section(const Song &song, const std::string &name) {
  for (size_t i = 0; i < song.sections.size(); i++)
    if (song.sections[i].name == name) return static_cast<int>(i);
  return -1;
}

// The text of `raw` after its first `skip` words, with its column.
Fragment rest_of_line(const std::string &raw, const std::vector<Word> &w, size_t skip,
                      int line) {
  Fragment f;
  f.line = line;
  if (w.size() <= skip) {
    f.column = static_cast<int>(raw.size()) + 1;
    return f;
  }
  f.column = w[skip].column;
  f.text = raw.substr(f.column - 1);
  return f;
}

void check_name(const Word &w, int line) {
  for (char c : w.text)
    if (!is_name_char(c)) fail(line, w.column, "'" + w.text + "' is not a name (letters, digits, _)");
}

// Reads the text line by line in one of three modes: top level, inside an instrument block, or
// inside a section block, the blocks closed by "end". Section lines are stored unparsed as
// Fragments and are run later by play_section, so mistakes in the notes appear only then.
// Channels, sections and echo sources must be defined before they are named, whereas kit letters
// and macros are looked up later.
void read_song(const std::string &text, Song &song) {
  std::vector<std::string> lines;
  {
    std::string cur;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(cur);
        cur.clear();
      } else if (c != '\r') {
        cur += c;
      }
    }
    // The last line is stored even without a final newline, so `lines` has at least one entry, and
    // the error for a missing order can use its size as a line number.
    lines.push_back(cur);
  }
  enum { TOP, INSTRUMENT, SECTION } mode = TOP;
  int open_line = 0;
  bool have_notes = false;
  std::vector<std::pair<char, Word>> kit_refs;
  std::vector<std::pair<Word, int>> kit_names;

  for (size_t n = 0; n < lines.size(); n++) {
    int line = static_cast<int>(n) + 1;
    std::string raw = lines[n];
    bool quoted = false;
    // Cuts the line at the first ';' outside double quotes, so a quoted title may contain one.
    // Cutting from the end leaves the columns of the remaining text unchanged.
    for (size_t i = 0; i < raw.size(); i++) {
      if (raw[i] == '"') quoted = !quoted;
      if (raw[i] == ';' && !quoted) {
        raw.resize(i);
        break;
      }
    }
    std::vector<Word> w = split_words(raw);
    if (w.empty()) continue;
    const std::string &key = w[0].text;

    if (mode == INSTRUMENT) {
      if (key == "end") {
        mode = TOP;
      } else {
        read_instrument_line(song, song.instruments.back(), w, line);
      }
      continue;
    }
    if (mode == SECTION) {
      if (key == "end") {
        mode = TOP;
        continue;
      }
      // The channel name is taken from the raw text up to the colon, so "bass : c d" and "bass: c
      // d" both work, and no space is needed after the colon.
      size_t colon = raw.find(':');
      std::string name = colon == std::string::npos ? "" : raw.substr(0, colon);
      while (!name.empty() && isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
      while (!name.empty() && isspace(static_cast<unsigned char>(name.front()))) name.erase(0, 1);
      if (colon == std::string::npos || name.empty())
        fail(line, w[0].column, "expected CHANNEL: notes, or end");
      int ch = find_channel(song, name);
      if (ch < 0) fail(line, w[0].column, "no channel named '" + name + "'");
      Fragment f;
      f.line = line;
      // The notes start at 0-based index colon + 1, which is 1-based column colon + 2.
      f.column = static_cast<int>(colon) + 2;
      f.text = raw.substr(colon + 1);
      song.sections.back().lines[ch].push_back(f);
      continue;
    }

    if (key == "title") {
      need(w, 2, line, "title \"TEXT\"");
      size_t q1 = raw.find('"');
      size_t q2 = q1 == std::string::npos ? q1 : raw.find('"', q1 + 1);
      if (q2 == std::string::npos) fail(line, w[1].column, "the title goes in double quotes");
      song.title = raw.substr(q1 + 1, q2 - q1 - 1);
      // The title's first character is at column q1 + 2, so q1 + 30 points at the 29th, the first
      // one too many.
      if (song.title.size() > 28) fail(line, static_cast<int>(q1) + 30, "a title holds at most 28 characters");
    } else if (key == "style") {
      need(w, 2, line, "style xm or style period");
      if (have_notes) fail(line, w[0].column, "style goes before the instruments");
      if (w[1].text == "xm") song.xm = true;
      else if (w[1].text == "period") song.xm = false;
      else fail(line, w[1].column, "style is xm or period");
    } else if (key == "speed") {
      need(w, 2, line, "speed TICKS");
      song.speed = static_cast<int>(parse_int(w[1], line, 1, 31));
    } else if (key == "tempo") {
      need(w, 2, line, "tempo BPM");
      song.tempo = static_cast<int>(parse_int(w[1], line, 32, 255));
    } else if (key == "grid") {
      need(w, 2, line, "grid ROWS-PER-WHOLE-NOTE");
      song.grid = static_cast<int>(parse_int(w[1], line, 1, 192));
    } else if (key == "volume") {
      need(w, 2, line, "volume 0..64");
      song.global_volume = static_cast<int>(parse_int(w[1], line, 0, 64));
    } else if (key == "restart") {
      need(w, 2, line, "restart ORDER");
      song.restart = static_cast<int>(parse_int(w[1], line, 0, JGM_MAX_ORDERS - 1));
    } else if (key == "channel") {
      need(w, 3, line, "channel NAME PAN [notes]");
      check_name(w[1], line);
      if (find_channel(song, w[1].text) >= 0) fail(line, w[1].column, "channel '" + w[1].text + "' is already defined");
      if (song.channels.size() >= 8) fail(line, w[0].column, "a song has at most 8 channels");
      ChannelDef c;
      c.name = w[1].text;
      c.pan = static_cast<int>(parse_int(w[2], line, 0, 255));
      c.prelude = rest_of_line(raw, w, 3, line);
      song.channels.push_back(c);
    } else if (key == "kit") {
      // The word "kit" plus letter and instrument pairs makes an odd count, so an even count means
      // a letter without its instrument.
      if (w.size() < 3 || w.size() % 2 == 0) fail(line, w.back().column, "expected kit LETTER INSTRUMENT ...");
      for (size_t i = 1; i + 1 < w.size(); i += 2) {
        if (w[i].text.size() != 1 || w[i].text[0] < 'A' || w[i].text[0] > 'Z')
          fail(line, w[i].column, "a kit letter is one capital letter");
        // Instruments are looked up after the whole text is read, so a kit line may stand above
        // the instrument blocks it names. kit_names holds the line number for the same index.
        kit_refs.push_back({w[i].text[0], w[i + 1]});
        kit_names.push_back({w[i + 1], line});
      }
    } else if (key == "echo") {
      need(w, 5, line, "echo TARGET SOURCE ROWS PERCENT");
      int t = find_channel(song, w[1].text), s = find_channel(song, w[2].text);
      if (t < 0) fail(line, w[1].column, "no channel named '" + w[1].text + "'");
      if (s < 0) fail(line, w[2].column, "no channel named '" + w[2].text + "'");
      if (t == s) fail(line, w[2].column, "a channel cannot echo itself");
      song.echoes.push_back({t, s, static_cast<int>(parse_int(w[3], line, 1, 63)),
                             static_cast<int>(parse_int(w[4], line, 1, 100)), line});
    } else if (key == "define") {
      need(w, 2, line, "define NAME notes");
      check_name(w[1], line);
      if (song.macros.count(w[1].text)) fail(line, w[1].column, "'" + w[1].text + "' is already defined");
      song.macros[w[1].text] = rest_of_line(raw, w, 2, line);
    } else if (key == "instrument") {
      need(w, 2, line, "instrument NAME");
      check_name(w[1], line);
      if (find_instrument(song, w[1].text) >= 0) fail(line, w[1].column, "instrument '" + w[1].text + "' is already defined");
      if (song.instruments.size() >= 255) fail(line, w[0].column, "too many instruments");
      InstrumentDef ins;
      ins.name = w[1].text;
      ins.line = line;
      song.instruments.push_back(ins);
      mode = INSTRUMENT;
      open_line = line;
      // From here on `style` is refused, since instrument settings have been or will be checked
      // against the current one.
      have_notes = true;
    } else if (key == "section") {
      need(w, 2, line, "section NAME");
      check_name(w[1], line);
      if (find_section(song, w[1].text) >= 0) fail(line, w[1].column, "section '" + w[1].text + "' is already defined");
      SectionDef s;
      s.name = w[1].text;
      s.line = line;
      song.sections.push_back(s);
      mode = SECTION;
      open_line = line;
      have_notes = true;
    } else if (key == "order") {
      need(w, 2, line, "order SECTION ...");
      for (size_t i = 1; i < w.size(); i++) {
        std::string name = w[i].text;
        int times = 1;
        size_t star = name.find('*');
        if (star != std::string::npos) {
          // "A*4" is cut at the star: the count is parsed with its own column, then the name is
          // shortened to "A" for the lookup.
          Word count{name.substr(star + 1), w[i].column + static_cast<int>(star) + 1};
          times = static_cast<int>(parse_int(count, line, 1, JGM_MAX_ORDERS));
          name.resize(star);
        }
        int s = find_section(song, name);
        if (s < 0) fail(line, w[i].column, "no section named '" + name + "'");
        for (int t = 0; t < times; t++) song.order.push_back({s, line});
      }
    } else {
      fail(line, w[0].column, "unknown setting '" + key + "'");
    }
  }
  if (mode != TOP) fail(open_line, 1, "this block has no end");
  for (size_t i = 0; i < kit_refs.size(); i++) {
    int ins = find_instrument(song, kit_refs[i].second.text);
    if (ins < 0) fail(kit_names[i].second, kit_refs[i].second.column, "no instrument named '" + kit_refs[i].second.text + "'");
    // A letter given twice keeps the later instrument.
    song.kit[kit_refs[i].first] = ins;
  }
  if (song.channels.empty()) fail(1, 1, "the song has no channels");
  if (song.order.empty()) fail(static_cast<int>(lines.size()), 1, "the song has no order");
}

// ---------------------------------------------------------------------------
// Playing channel lines into note events.

class LineRunner {
 public:
  // Without an `l` command a note lasts a quarter, grid / 4 rows. The max keeps grids below 4 from
  // giving a length of zero.
  LineRunner(Song &song, ChannelRun *out)
      : song_(song), out_(out), length_(std::max(1, song.grid / 4)) {}

  void run(const Fragment &f) { run_range(f, 0, f.text.size()); }

 private:
  Song &song_;
  ChannelRun *out_;
  int length_;  // rows of a note written without a length
  // These settings last from the prelude through the channel's lines and through loops and macros,
  // so a '>' inside a macro is still in force after it. play_section makes a new runner per
  // section, which resets them.
  int octave_ = 4, volume_ = -1, instrument_ = -1, transpose_ = 0, gate_ = 8;
  bool tie_pending_ = false;
  long steps_ = 0;  // tokens run, against loops that run on without rows
  std::vector<std::string> macro_stack_;

  int col(const Fragment &f, size_t i) const { return f.column_at(i); }

  [[noreturn]] void error(const Fragment &f, size_t i, const std::string &m) const {
    fail(f.line_at(i), f.column_at(i), m);
  }

  void skip_space(const Fragment &f, size_t &i, size_t end) const {
    while (i < end && isspace(static_cast<unsigned char>(f.text[i]))) i++;
  }

  bool digit_at(const Fragment &f, size_t i, size_t end) const {
    return i < end && isdigit(static_cast<unsigned char>(f.text[i]));
  }

  // Reads digits from i and leaves i after them. The limit is tested digit by digit, so a long run
  // of digits fails before it can overflow.
  long number(const Fragment &f, size_t &i, size_t end, bool sign) const {
    size_t start = i;
    bool negative = false;
    if (sign && i < end && (f.text[i] == '-' || f.text[i] == '+')) negative = f.text[i++] == '-';
    if (!digit_at(f, i, end)) error(f, start, "expected a number");
    long v = 0;
    while (digit_at(f, i, end)) {
      v = v * 10 + (f.text[i++] - '0');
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
      // With grid 16, length 4 gives 4 rows and 16 gives 1, while 3 is refused because 16 / 3 is
      // not whole.
      if (v < 1 || song_.grid % v != 0) {
        std::ostringstream m;
        m << "length " << v << " is not a whole number of rows (grid " << song_.grid << ")";
        error(f, start, m.str());
      }
      rows = static_cast<int>(song_.grid / v);
    }
    // Each dot adds half of what the previous step added. With 4 rows, "4." is 4 + 2 = 6 and "4.."
    // is 7. A third dot would have to halve 1, so it is an error.
    int add = rows;
    while (i < end && f.text[i] == '.') {
      if (add % 2) error(f, i, "this dot does not give a whole number of rows");
      add /= 2;
      rows += add;
      i++;
    }
    return rows;
  }

  // Expects i at the '{' and leaves it after the '}'. The body is split into words, with commas
  // counting as spaces, so "arp 3,7" and "arp 3 7" are the same. The style picks between the xm
  // and period codes for slides.
  Effect effect(const Fragment &f, size_t &i, size_t end) const {
    size_t open = i++;
    size_t close = f.text.find('}', i);
    if (close == std::string::npos || close >= end) error(f, open, "'{' without '}'");
    std::string body = f.text.substr(i, close - i);
    std::replace(body.begin(), body.end(), ',', ' ');
    std::vector<Word> w = split_words(body);
    // Turns a column within the body into one in the source line: a word at body column 1 sits
    // where the body starts.
    for (Word &x : w) x.column += col(f, i) - 1;
    i = close + 1;
    if (w.empty()) error(f, open, "empty effect");
    const int line = f.line_at(open);
    Effect e;
    e.set = true;
    e.line = line;
    e.column = col(f, open);
    const std::string &name = w[0].text;
    auto arg = [&](size_t k, long lo, long hi) {
      if (w.size() <= k) fail(line, w.back().column, "effect '" + name + "' needs more values");
      return static_cast<int>(parse_int(w[k], line, lo, hi));
    };
    bool xm = song_.xm;
    if (name == "arp") {
      e.command = FX_ARPEGGIO;
      // Two values share one byte, the first in the high half: "arp 4,7" gives 4 * 16 + 7 = 71.
      e.parameter = arg(1, 0, 15) << 4 | arg(2, 0, 15);
      if (!e.parameter) fail(line, w[1].column, "arp 0,0 is no effect");
      // A held effect attached to a note is written on each row the note sounds, by place_run.
      // Written on its own, outside a note, it stays on one row.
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
      e.command = xm ? FX_XM_VOLUME_SLIDE : FX_VOLUME_SLIDE;
      // Up goes in the high four bits and down in the low four: 3 becomes 48, and -3 becomes 3.
      e.parameter = v > 0 ? v << 4 : -v;
      e.hold = true;
    } else if (name == "cut" || name == "delay") {
      e.command = FX_EXTENDED;
      // The extended command keeps its sub-command in the high four bits and the value in the low
      // four, so "cut 3" is 0xC3 and "delay 3" is 0xD3.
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
      e.parameter = arg(1, 1, 31);
    } else if (name == "tempo") {
      e.command = FX_SPEED_TEMPO;
      e.parameter = arg(1, 32, 255);
    } else if (name == "gvol") {
      e.command = FX_GLOBAL_VOLUME;
      e.parameter = arg(1, 0, 64);
    } else if (name == "off") {
      if (!xm) fail(line, w[0].column, "effect 'off' needs style xm");
      e.command = FX_XM_KEY_OFF;
      e.parameter = arg(1, 0, 31);
    } else {
      fail(line, w[0].column, "unknown effect '" + name + "'");
    }
    // "fx" effects with two values have three words including the name, the others two. Too few
    // words were already refused by arg().
    if (w.size() > (name == "arp" || name == "vib" || name == "trem" ? 3u : 2u))
      fail(line, w.back().column, "effect '" + name + "' has too many values");
    return e;
  }

  // Called after each token and after each loop pass. The step count is needed besides the row
  // limit because nested loops holding no notes, such as "[[o4]256]256", add steps but no rows.
  void check_rows(const Fragment &f, size_t i) {
    if (out_->rows > kMaxSectionRows) error(f, i, "this line runs past the longest section");
    if (++steps_ > 4000000) error(f, i, "this line runs too long");
  }

  void add_note(const Fragment &f, size_t at, int pitch, int instrument, int rows,
                const Effect &fx) {
    // A tie makes the previous note longer instead of starting a new one, so the sound is not
    // struck again. The previous event must be a note of the same pitch and instrument. The volume
    // and gate of the first note stay in force.
    if (tie_pending_) {
      tie_pending_ = false;
      if (out_->notes.empty() || out_->notes.back().rest ||
          out_->notes.back().pitch != pitch || out_->notes.back().instrument != instrument)
        error(f, at, "a tie joins two notes of the same pitch");
      if (fx.set) error(f, at, "a tied note cannot start an effect");
      out_->notes.back().rows += rows;
      out_->rows += rows;
      return;
    }
    if (instrument < 0) error(f, at, "no instrument chosen (use @name)");
    // The limits keep the module's note values valid: in xm style pitch + 49 then runs from 1 to
    // 96. Kit hits pass through here too, so an instrument's root must also fit.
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
    // build_sample uses the highest pitch to limit the sample's bandwidth, so sections must be
    // played before samples are built.
    ins.top = std::max(ins.top, pitch);
  }

  // The position after the ']' that closes the '[' at `open`, and the '|'.
  size_t loop_end(const Fragment &f, size_t open, size_t end, size_t *bar) const {
    int depth = 0;
    *bar = std::string::npos;
    for (size_t i = open; i < end; i++) {
      char c = f.text[i];
      // Effect bodies are skipped whole, so characters inside braces are not taken for loop marks.
      if (c == '{') {
        size_t close = f.text.find('}', i);
        if (close == std::string::npos || close >= end) error(f, i, "'{' without '}'");
        i = close;
      } else if (c == '[') {
        // The scan starts on the opening bracket itself, which makes the depth 1. A '|' at a
        // greater depth belongs to an inner loop and is found when that loop is run.
        depth++;
      } else if (c == '|' && depth == 1) {
        if (*bar != std::string::npos) error(f, i, "a loop has one '|'");
        *bar = i;
      } else if (c == ']' && --depth == 0) {
        return i;
      }
    }
    error(f, open, "'[' without ']'");
  }

  // Runs the tokens of f.text in [i, end). Loops and macros call back into it with the same
  // runner, so notes go to one list and settings carry on from one call to the next. Tokens need
  // no spaces between them.
  void run_range(const Fragment &f, size_t i, size_t end) {
    while (true) {
      skip_space(f, i, end);
      if (i >= end) return;
      size_t at = i;
      char c = f.text[i++];
      if (c >= 'a' && c <= 'g') {
        int pitch = semitone_of(c);
        while (i < end && (f.text[i] == '+' || f.text[i] == '#' || f.text[i] == '-'))
          pitch += f.text[i++] == '-' ? -1 : 1;
        // With o5 and k2, the letter c gives 0 + 12 + 2 = 14. Kit hits skip this sum: they play at
        // their instrument's root whatever the octave and transpose.
        pitch += 12 * (octave_ - 4) + transpose_;
        int rows = length(f, i, end, length_);
        Effect fx;
        if (i < end && f.text[i] == '{') fx = effect(f, i, end);
        add_note(f, at, pitch, instrument_, rows, fx);
      } else if (c >= 'A' && c <= 'Z') {
        auto hit = song_.kit.find(c);
        if (hit == song_.kit.end()) error(f, at, std::string("no kit hit '") + c + "'");
        int rows = length(f, i, end, length_);
        Effect fx;
        if (i < end && f.text[i] == '{') fx = effect(f, i, end);
        add_note(f, at, song_.instruments[hit->second].root, hit->second, rows, fx);
      } else if (c == 'r' || c == 'w') {
        int rows = length(f, i, end, length_);
        if (tie_pending_) error(f, at, "a tie joins two notes");
        // Both take up rows, but only 'r' records an event, which place_run turns into a note-off.
        // 'w' leaves the rows empty, so a note already sounding rings on, even one from the
        // section before.
        if (c == 'r') {
          NoteEvent e;
          e.row = out_->rows;
          e.rows = rows;
          e.rest = true;
          e.line = f.line_at(at);
          e.column = col(f, at);
          out_->notes.push_back(e);
        }
        out_->rows += rows;
      } else if (c == '^') {
        int rows = length(f, i, end, length_);
        if (out_->notes.empty()) error(f, at, "'^' with nothing to lengthen");
        out_->notes.back().rows += rows;
        out_->rows += rows;
      } else if (c == '&') {
        tie_pending_ = true;
      } else if (c == 'o') {
        octave_ = static_cast<int>(number(f, i, end, false));
        if (octave_ > 8) error(f, at, "octave 0..8");
      } else if (c == '<' || c == '>') {
        octave_ += c == '>' ? 1 : -1;
        if (octave_ < 0 || octave_ > 8) error(f, at, "octave out of range");
      } else if (c == 'l') {
        if (!digit_at(f, i, end) && !(i < end && f.text[i] == '%')) error(f, i, "expected a length");
        length_ = length(f, i, end, length_);
      } else if (c == 'v') {
        if (i < end && f.text[i] == '-') {
          i++;
          // "v-" returns to the instrument's own volume, as choosing an instrument with '@' also
          // does.
          volume_ = -1;
        } else {
          volume_ = static_cast<int>(number(f, i, end, false));
          if (volume_ > 64) error(f, at, "volume 0..64");
        }
      } else if (c == 'k') {
        transpose_ = static_cast<int>(number(f, i, end, true));
        if (std::abs(transpose_) > 48) error(f, at, "transpose -48..48");
      } else if (c == 'q') {
        gate_ = static_cast<int>(number(f, i, end, false));
        if (gate_ < 1 || gate_ > 8) error(f, at, "gate 1..8");
      } else if (c == '@') {
        size_t start = i;
        while (i < end && is_name_char(f.text[i])) i++;
        std::string name = f.text.substr(start, i - start);
        int ins = find_instrument(song_, name);
        if (ins < 0) error(f, at, "no instrument named '" + name + "'");
        instrument_ = ins;
        volume_ = -1;
      } else if (c == '$') {
        size_t start = i;
        while (i < end && is_name_char(f.text[i])) i++;
        std::string name = f.text.substr(start, i - start);
        auto m = song_.macros.find(name);
        if (m == song_.macros.end()) error(f, at, "no definition named '" + name + "'");
        // The stack holds the names now being run, so a macro that reaches itself, directly or
        // through others, is stopped before it recurses without end.
        if (std::find(macro_stack_.begin(), macro_stack_.end(), name) != macro_stack_.end() ||
            macro_stack_.size() >= kMaxMacroDepth)
          error(f, at, "'" + name + "' uses itself");
        macro_stack_.push_back(name);
        run(m->second);
        macro_stack_.pop_back();
      } else if (c == '[') {
        size_t bar;
        size_t close = loop_end(f, at, end, &bar);
        size_t after = close + 1;
        // A loop without a number plays twice. "[c d | e]3" plays c d e, c d e, c d.
        int count = 2;
        if (digit_at(f, after, end)) {
          count = static_cast<int>(number(f, after, end, false));
          if (count < 1 || count > 256) error(f, close, "loop count 1..256");
        }
        for (int k = 0; k < count; k++) {
          // The part after '|' is left out of the last pass.
          run_range(f, i, bar != std::string::npos ? bar : close);
          if (k < count - 1 && bar != std::string::npos) run_range(f, bar + 1, close);
          check_rows(f, at);
        }
        i = after;
      } else if (c == ']') {
        error(f, at, "']' without '['");
      } else if (c == '|') {
        error(f, at, "'|' outside a loop");
      } else if (c == '{') {
        // Steps back onto the '{', where effect() expects to start.
        i = at;
        Effect fx = effect(f, i, end);
        // Stored at the current row without using one up, so the effect lands on the same row as
        // whatever comes next.
        out_->row_effects.push_back({out_->rows, fx});
      } else {
        error(f, at, std::string("unexpected '") + c + "'");
      }
      check_rows(f, at);
    }
  }
};

// ---------------------------------------------------------------------------
// Rows of a section.

void put_effect(std::vector<Cell> &cells, int row, const Effect &fx) {
  // A lone effect written after the last note has a row equal to the section's length and is
  // dropped here.
  if (row >= static_cast<int>(cells.size())) return;
  Cell &cell = cells[row];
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
void place_run(const Song &song, const ChannelRun &run, std::vector<Cell> &cells) {
  // The two styles mark a note-off with different note values.
  const int off_note = song.xm ? -2 : -1;
  bool silent = false;  // a rest at the start stops what the last section left
  for (const NoteEvent &e : run.notes) {
    Cell &cell = cells[e.row];
    if (e.rest) {
      // A rest after another rest, or after a note already ended by its gate, writes no second
      // note-off.
      if (!silent) cell.n.note = off_note;
      silent = true;
      continue;
    }
    silent = false;
    const InstrumentDef &ins = song.instruments[e.instrument];
    cell.n.note = song.xm ? e.pitch + 49 : 0;
    // The module counts samples from 1, and 0 stands for a row without a new one. The echo code in
    // play_section relies on this to tell notes from other rows.
    cell.n.sample = e.instrument + 1;
    if (!song.xm) {
      // Period style stores a rate in Hz. The ideal rate is rounded to a whole period and
      // converted back: o5 c is 8363 Hz, period 428, and 3579546 / 428 gives 8363 again.
      double hz = 8363.0 * std::pow(2.0, (e.pitch - kPeriodMiddle) / 12.0);
      int period = static_cast<int>(std::lround(3579546.0 / hz));
      cell.n.note = 3579546 / period;
    }
    int first_held = e.row;
    // A volume equal to the instrument's own is not written, which in period style leaves the
    // cell's one effect free for something else.
    if (e.volume >= 0 && e.volume != ins.volume) {
      if (song.xm) {
        // In xm style the volume has its own field, where 0x10 to 0x50 stand for 0 to 64, so the
        // note can still carry an effect.
        cell.n.volume = 0x10 + e.volume;
      } else {
        Effect v;
        v.command = FX_SET_VOLUME;
        v.parameter = e.volume;
        v.line = e.line;
        v.column = e.column;
        if (e.effect.set && !e.effect.hold)
          fail(e.line, e.column, "a period-style note cannot carry a volume and an effect");
        put_effect(cells, e.row, v);
        // The volume took the note's own row. A held effect on a one-row note therefore has no row
        // left and is not written.
        first_held = e.row + 1;  // held effects start a row late
      }
    }
    // With 4 rows and gate 6 the note sounds for 3 and the note-off falls on the fourth. At least
    // one row sounds, so a one-row note has no room for a gap and runs its full length.
    int sounding = e.gate < 8 ? std::max(1, e.rows * e.gate / 8) : e.rows;
    if (e.effect.set) {
      int last = e.effect.hold ? e.row + sounding - 1 : e.row;
      for (int r = e.effect.hold ? first_held : e.row; r <= last; r++)
        put_effect(cells, r, e.effect);
    }
    if (sounding < e.rows && e.row + sounding < static_cast<int>(cells.size())) {
      cells[e.row + sounding].n.note = off_note;
      silent = true;
    }
  }
  // Placed after the notes, so a clash with a note's effect is reported at the effect that stands
  // alone.
  for (const auto &re : run.row_effects) put_effect(cells, re.first, re.second);
}

// The section's rows, channel-major: cells[channel][row].
std::vector<std::vector<Cell>> play_section(Song &song, const SectionDef &section) {
  const int channels = static_cast<int>(song.channels.size());
  std::vector<ChannelRun> runs(channels);
  int rows = 0;
  for (const auto &entry : section.lines) {
    LineRunner runner(song, &runs[entry.first]);
    runner.run(song.channels[entry.first].prelude);
    // A channel's lines in a section read as one text, so a loop may span them.
    Fragment joined = entry.second.front();
    // The prelude was run as a text of its own, so a loop can span the section's lines but cannot
    // begin in the prelude.
    for (size_t k = 1; k < entry.second.size(); k++) joined.append(entry.second[k]);
    runner.run(joined);
    // The longest channel sets the section's length, and the check below asks the others to match
    // it exactly. Channels without lines are left as empty rows.
    rows = std::max(rows, runs[entry.first].rows);
  }
  if (rows == 0) fail(section.line, 1, "section '" + section.name + "' has no notes");
  for (const auto &entry : section.lines) {
    if (runs[entry.first].rows != rows) {
      std::ostringstream m;
      m << "channel '" << song.channels[entry.first].name << "' has "
        << runs[entry.first].rows << " rows; the section has " << rows;
      const Fragment &first = entry.second.front();
      size_t lead = first.text.find_first_not_of(" \t");
      fail(first.line, first.column + static_cast<int>(lead == std::string::npos ? 0 : lead),
           m.str());
    }
  }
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
    // Rows that would fall past the section's end are dropped and not carried into the next
    // section. The first `delay` rows of the target keep what they had.
    for (int r = 0; r + e.delay < rows; r++) {
      Cell c = src[r];
      if (c.n.sample > 0) {
        const InstrumentDef &ins = song.instruments[c.n.sample - 1];
        // Starts from the instrument's volume and uses the note's own if it has one, from the
        // volume field in xm or the set-volume effect in period style. At 50 percent, 64 becomes
        // 32 and 25 becomes 12.
        int v = ins.volume;
        if (c.n.volume >= 0x10 && c.n.volume <= 0x50) v = c.n.volume - 0x10;
        if (!song.xm && c.n.command == FX_SET_VOLUME) v = c.n.parameter;
        v = v * e.percent / 100;
        if (song.xm) {
          c.n.volume = 0x10 + v;
        } else {
          // Period style has no volume field, so the echo's volume takes the place of the effect
          // the note had on this row.
          c.n.command = FX_SET_VOLUME;
          c.n.parameter = v;
        }
      }
      // Speed and global volume act on the whole song, so a copy would apply them a second time
      // `delay` rows later. Pan is left to the echo's own channel.
      if (c.n.command == FX_SPEED_TEMPO || c.n.command == FX_GLOBAL_VOLUME ||
          c.n.command == FX_PAN) {
        c.n.command = c.n.parameter = 0;
      }
      dst[r + e.delay] = c;
    }
  }
  return cells;
}

// ---------------------------------------------------------------------------
// The module.

void *zalloc(size_t n) { return calloc(n ? n : 1, 1); }

double pitch_hz(int pitch) { return kMiddleC * std::pow(2.0, pitch / 12.0); }

// Renders one instrument into sample `i` of the module.
void build_sample(const Song &song, const InstrumentDef &ins, int index, JGMOD *m) {
  SynthTone tone;
  tone.root_hz = pitch_hz(ins.root);
  tone.top_ratio = ins.top > ins.root ? std::pow(2.0, (ins.top - ins.root) / 12.0) : 1;
  tone.seed = static_cast<unsigned>(index + 1);
  // For root c4, 32000 / 261.63 rounds to 122 frames, and the rate becomes 122 * 261.63, about
  // 31918 Hz.
  int cycle = static_cast<int>(std::lround(kRenderRate / tone.root_hz));
  double period_scale = std::pow(2.0, (kPeriodMiddle - ins.root) / 12.0);
  if (!song.xm) {
    // The rate field is 16 bits: it is the rate of o5 c, above the root.
    int max_cycle = static_cast<int>(65535.0 / (tone.root_hz * period_scale));
    cycle = std::min(cycle, max_cycle);
  }
  cycle = std::max(cycle, 2);
  tone.rate = cycle * tone.root_hz;
  SynthResult r;
  synth_render(ins.patch, tone, &r);

  SAMPLE_INFO &si = m->sample_infos[index];
  SAMPLE &s = m->samples[index];
  si.length = static_cast<int>(r.pcm.size());
  si.volume = ins.volume;
  si.pan = ins.pan;
  // An empty loop end marks a one-shot sound: the loop fields then cover the whole sample and the
  // loop flag stays off.
  si.loop_start = r.loop_end ? r.loop_start : 0;
  si.loop_end = r.loop_end ? r.loop_end : si.length;
  si.loop_flags = r.loop_end ? 1 : 0;
  si.vibrato_waveform = ins.vibrato[0];
  si.vibrato_sweep = ins.vibrato[1];
  si.vibrato_depth = ins.vibrato[2];
  si.vibrato_rate = ins.vibrato[3];
  if (song.xm) {
    // The tuning is the distance in semitones from 8363 Hz, less the root. At 31918 Hz with root
    // c4 it is about 23.19: relative note 23 and a remainder of 24 / 128.
    double semis = 12 * std::log2(tone.rate / 8363.0) - ins.root;
    int rel = static_cast<int>(std::lround(semis));
    int fine = static_cast<int>(std::lround((semis - rel) * 128));
    si.relative_note = rel;
    // The fine part is stored with 128 added. It lies between -64 and 64 because the nearest
    // semitone was taken off first.
    si.rate = fine + 128;
    if (rel < -96 || rel > 96) fail(ins.line, 1, "instrument '" + ins.name + "' root is out of range");
  } else {
    si.rate = static_cast<int>(std::lround(tone.rate * period_scale));
  }
  s.bits = 16;
  s.stereo = 0;
  s.freq = 1000;
  s.priority = 192;
  s.len = si.length;
  s.loop_start = si.loop_start;
  s.loop_end = si.loop_end;
  s.param = static_cast<unsigned long>(-1);
  uint16_t *data = static_cast<uint16_t *>(zalloc(r.pcm.size() * 2));
  for (size_t k = 0; k < r.pcm.size(); k++)
    data[k] = static_cast<uint16_t>(static_cast<uint16_t>(r.pcm[k]) ^ 0x8000);
  s.data = data;
}

void build_instrument(const Song &song, const InstrumentDef &ins, int index, JGMOD *m) {
  INSTRUMENT_INFO &ii = m->instruments[index];
  // An instrument has exactly one sample, with the same index, for its whole note range.
  for (int n = 0; n < JGM_NOTES_PER_INSTRUMENT; n++) ii.sample_index[n] = index;
  std::vector<std::pair<int, int>> env = ins.envelope;
  int sustain = ins.sustain;
  if (env.empty()) {
    // A plain held level, released by the fadeout at key off.
    env.push_back({0, 64});
    sustain = 0;
  }
  ii.vol_points = static_cast<int>(env.size());
  for (size_t k = 0; k < env.size(); k++) {
    ii.vol_env_pos[k] = env[k].first;
    ii.vol_env_value[k] = env[k].second;
  }
  // Bit 1 is set for every instrument here, 2 is added with a sustain point and 4 with a loop.
  ii.vol_flags = 1;
  if (sustain >= 0) {
    if (sustain >= ii.vol_points) fail(ins.line, 1, "instrument '" + ins.name + "': sustain point past the envelope");
    ii.vol_flags |= 2;
    ii.vol_sustain_begin = ii.vol_sustain_end = sustain;
  }
  if (ins.env_loop_start >= 0) {
    if (ins.env_loop_end >= ii.vol_points) fail(ins.line, 1, "instrument '" + ins.name + "': loop point past the envelope");
    ii.vol_flags |= 4;
    ii.vol_loop_start = ins.env_loop_start;
    ii.vol_loop_end = ins.env_loop_end;
  }
  int fadeout = ins.fadeout;
  if (fadeout < 0) {
    // The fade takes 32768 / fadeout ticks; the tempo gives ticks a second.
    double seconds = ins.release > 0 ? ins.release : 0.08;
    // The default 0.08 s at tempo 125 is 0.08 * 50 = 4 ticks, giving 32768 / 4 = 8192. The song's
    // starting tempo is used, so a later tempo effect changes how long the release lasts. An
    // explicit `fadeout` takes precedence over `release`.
    double ticks = seconds * song.tempo * 2 / 5;
    fadeout = static_cast<int>(std::lround(32768 / std::max(1.0, ticks)));
  }
  ii.fadeout = std::clamp(fadeout, 0, 65535);
}

// The order of work matters: sections are played first, since that finds each instrument's highest
// pitch, then cut into patterns, and the samples are built last.
JGMOD *build_module(Song &song) {
  const int channels = static_cast<int>(song.channels.size());
  std::vector<std::vector<std::vector<Cell>>> played(song.sections.size());
  std::vector<bool> done(song.sections.size(), false);
  // A section is played once, however often it is ordered. One that is not in the order is not run
  // at all, so mistakes in its notes go unreported.
  for (const auto &o : song.order) {
    if (!done[o.first]) {
      played[o.first] = play_section(song, song.sections[o.first]);
      done[o.first] = true;
    }
  }

  // Each section becomes patterns of up to 64 rows; equal patterns are shared.
  std::vector<std::vector<NOTE_INFO>> patterns;
  std::vector<std::vector<int>> section_patterns(song.sections.size());
  for (size_t s = 0; s < song.sections.size(); s++) {
    if (!done[s]) continue;
    int rows = static_cast<int>(played[s][0].size());
    for (int start = 0; start < rows; start += kPatternRows) {
      int count = std::min(kPatternRows, rows - start);
      // Rows are stored one after another with the channels side by side, while play_section
      // returns a column per channel. song_seconds reads the same row-major layout.
      std::vector<NOTE_INFO> notes(count * channels);
      for (int r = 0; r < count; r++)
        for (int c = 0; c < channels; c++) notes[r * channels + c] = played[s][c][start + r].n;
      int found = -1;
      for (size_t p = 0; p < patterns.size(); p++)
        if (patterns[p].size() == notes.size() &&
            memcmp(patterns[p].data(), notes.data(), notes.size() * sizeof(NOTE_INFO)) == 0)
          found = static_cast<int>(p);
      if (found < 0) {
        found = static_cast<int>(patterns.size());
        patterns.push_back(notes);
      }
      section_patterns[s].push_back(found);
    }
  }
  std::vector<int> orders;
  for (const auto &o : song.order) {
    for (int p : section_patterns[o.first]) orders.push_back(p);
    // Counts patterns, not order entries: a 128-row section uses two places each time it is
    // played.
    if (orders.size() > JGM_MAX_ORDERS) fail(o.second, 1, "the order passes 256 patterns");
  }
  // `restart` is likewise an index into the expanded pattern list, so a song must count the
  // patterns of long sections to hit the right place.
  if (song.restart >= static_cast<int>(orders.size())) fail(1, 1, "restart is past the last order");

  JGMOD *m = static_cast<JGMOD *>(zalloc(sizeof(JGMOD)));
  strncpy(m->title, song.title.c_str(), 28);
  m->flags = song.xm ? JGM_FLAG_XM | JGM_FLAG_LINEAR_FREQ : 0;
  m->speed = song.speed;
  m->tempo = song.tempo;
  m->global_volume = song.global_volume;
  m->restart_pos = song.restart;
  m->channel_count = channels;
  for (int c = 0; c < channels; c++) m->channel_pans[c] = song.channels[c].pan;
  m->order_count = static_cast<int>(orders.size());
  for (size_t k = 0; k < orders.size(); k++) m->orders[k] = orders[k];
  m->pattern_count = static_cast<int>(patterns.size());
  m->patterns = static_cast<PATTERN_INFO *>(zalloc(patterns.size() * sizeof(PATTERN_INFO)));
  for (size_t p = 0; p < patterns.size(); p++) {
    m->patterns[p].row_count = static_cast<int>(patterns[p].size() / channels);
    m->patterns[p].notes = static_cast<NOTE_INFO *>(zalloc(patterns[p].size() * sizeof(NOTE_INFO)));
    memcpy(m->patterns[p].notes, patterns[p].data(), patterns[p].size() * sizeof(NOTE_INFO));
  }
  int count = static_cast<int>(song.instruments.size());
  m->sample_count = count;
  // Period style has no instruments: its notes refer to samples directly, and the array below is a
  // placeholder allocation with a count of 0.
  m->instrument_count = song.xm ? count : 0;
  m->sample_infos = static_cast<SAMPLE_INFO *>(zalloc(count * sizeof(SAMPLE_INFO)));
  m->samples = static_cast<SAMPLE *>(zalloc(count * sizeof(SAMPLE)));
  m->instruments = static_cast<INSTRUMENT_INFO *>(
      zalloc((song.xm ? count : 0) * sizeof(INSTRUMENT_INFO)));
  for (int i = 0; i < count; i++) {
    build_sample(song, song.instruments[i], i, m);
    if (song.xm) build_instrument(song, song.instruments[i], i, m);
  }
  return m;
}

}  // namespace

// Runs the two stages: read_song turns the text into a Song, and build_module plays its sections
// and fills the module. The first mistake ends the work: the result is null and, if `error` is
// given, it receives the position and message. On success `error` is not written.
JGMOD *compile_song(const std::string &text, const std::string &file_name,
                    std::string *error) {
  try {
    Song song;
    read_song(text, song);
    return build_module(song);
  } catch (const SongError &e) {
    std::ostringstream m;
    m << file_name << ":" << e.line << ":" << e.column << ": " << e.message;
    if (error) *error = m.str();
    return nullptr;
  }
}

// Walks the order once from start to end, without the restart. All channels of a row are read
// before its time is added, so a speed or tempo change counts from its own row on, and both carry
// over into later patterns.
double song_seconds(const JGMOD *module) {
  int speed = module->speed, tempo = module->tempo;
  double seconds = 0;
  for (int o = 0; o < module->order_count; o++) {
    const PATTERN_INFO &p = module->patterns[module->orders[o]];
    for (int r = 0; r < p.row_count; r++) {
      for (int c = 0; c < module->channel_count; c++) {
        const NOTE_INFO &n = p.notes[r * module->channel_count + c];
        if (n.command == FX_SPEED_TEMPO && n.parameter > 0) {
          if (n.parameter < 32) speed = n.parameter;
          else tempo = n.parameter;
        }
      }
      // A tick lasts 2.5 / tempo seconds. At speed 6 and tempo 125 a row takes 0.12 s and a 64-row
      // pattern 7.68 s.
      seconds += speed * 2.5 / std::max(tempo, 1);
    }
  }
  return seconds;
}
