// What the song notation compiler's parts share: the song as read, the
// events and rows a channel line plays into, and the error they throw.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "authoring/songs/synth.h"
#include "music/effects.h"
#include "music/jgmod.h"

namespace notation {

const int kPatternRows = 64;
const int kMaxSectionRows = 64 * 64;
const int kMaxMacroDepth = 16;
const double kMiddleC = 261.6255653;
// The frames per second a root note is rendered at, when the format allows.
const double kRenderRate = 32000;
// Period-style notes: o5 c is period 428, the untuned 8363 Hz middle note.
const int kPeriodMiddle = 12;

struct SongError {
  int line, column;
  std::string message;
};

// Ends the compile with a message at line:column (1-based).
[[noreturn]] inline void fail(int line, int column,
                              const std::string &message) {
  throw SongError{line, column, message};
}

// One piece of notation text and where its characters sit: the first at
// line:column, and each joined-on later line from its offset.
struct Fragment {
  std::string text;
  int line = 0, column = 1;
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
  int column_at(size_t i) const {
    size_t start = 0;
    int c = column;
    for (const Join &j : joins)
      if (j.offset <= i) start = j.offset, c = j.column;
    return c + static_cast<int>(i - start);
  }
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
  int root = 0;  // semitones from o4 c
  int volume = 64, pan = 128;
  std::vector<std::pair<int, int>> envelope;  // (tick, value)
  int sustain = -1, env_loop_start = -1, env_loop_end = -1;
  int fadeout = -1;
  double release = -1;
  int vibrato[4] = {0, 0, 0, 0};  // waveform, sweep, depth, rate
  int top = -1000;                // highest pitch played, for band-limiting
};

struct ChannelDef {
  std::string name;
  int pan = 128;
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

struct NoteEvent {
  int row = 0, rows = 0;
  bool rest = false;
  int pitch = 0, instrument = -1, volume = -1, gate = 8;
  Effect effect;
  int line = 0, column = 0;
};

struct ChannelRun {
  std::vector<NoteEvent> notes;
  std::vector<std::pair<int, Effect>> row_effects;
  int rows = 0;
};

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
  std::vector<std::pair<int, int>> order;  // section, line of the order entry
  std::vector<EchoDef> echoes;
};

std::vector<Word> split_words(const std::string &s);
long parse_int(const Word &w, int line, long lo, long hi);
double parse_real(const Word &w, int line, double lo, double hi);
bool is_name_char(char c);
// Semitones above C of a note letter a..g.
int semitone_of(char letter);
int find_instrument(const Song &song, const std::string &name);

// Reads the whole text into `song` (notation.cpp).
void read_song(const std::string &text, Song &song);
// Plays a section's channel lines into rows: cells[channel][row]
// (notation_lines.cpp).
std::vector<std::vector<Cell>> play_section(Song &song,
                                            const SectionDef &section);
// Plays the order and fills a new module (notation_module.cpp).
JGMOD *build_module(Song &song);

}  // namespace notation
