// The song notation compiler: reads the song text (header, instruments,
// definitions, sections, order) and hands it to the line player and the
// module builder.
#include "authoring/songs/notation.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "authoring/songs/notation_internal.h"

namespace notation {

// Turns song text into a module by reading it line by line into a Song, which build_module then
// converts. read_song strips the comment, splits the words and lets the reader's mode choose
// between top-level settings, an open instrument and an open section. Note text is not parsed here
// but stored as fragments with their line and column. Channels and sections must be defined above
// the lines that name them, while kit instruments are looked up at the end. Errors go through
// fail, and compile_song turns them into a message. song_seconds works separately, on a finished
// module.
std::vector<Word> split_words(const std::string &s) {
  std::vector<Word> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isspace(static_cast<unsigned char>(s[i]))) i++;
    if (i >= s.size()) break;
    size_t start = i;
    // A word that starts with a quote may hold spaces and keeps its quotes. Without a closing
    // quote it runs to the end of the line.
    if (s[i] == '"') {
      i++;
      while (i < s.size() && s[i] != '"') i++;
      if (i < s.size()) i++;
    } else {
      while (i < s.size() && !isspace(static_cast<unsigned char>(s[i]))) i++;
    }
    // Columns count from 1, and rest_of_line depends on this when it turns one back into an index.
    words.push_back({s.substr(start, i - start), static_cast<int>(start) + 1});
  }
  return words;
}

long parse_int(const Word &w, int line, long lo, long hi) {
  char *end = nullptr;
  long v = strtol(w.text.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so anything left over, as in "12x", makes
  // the word invalid.
  if (w.text.empty() || *end)
    fail(line, w.column, "'" + w.text + "' is not a whole number");
  // Both bounds are allowed values. A number too long for a long comes back as the largest or
  // smallest long and is caught here when the bounds are narrower.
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
  // strtod reads exponents too, so "1e-3" is accepted as 0.001.
  if (w.text.empty() || *end)
    fail(line, w.column, "'" + w.text + "' is not a number");
  if (v < lo || v > hi) {
    std::ostringstream m;
    m << w.text << " is outside " << lo << ".." << hi;
    fail(line, w.column, m.str());
  }
  return v;
}

bool is_name_char(char c) {
  // isalnum is undefined for negative values, which a plain char can have for bytes above 127;
  // hence the cast.
  return isalnum(static_cast<unsigned char>(c)) || c == '_';
}

int semitone_of(char letter) {
  // The octave starts at c, so a and b are its highest notes, 9 and 11, although they come first
  // in the table. The letter must be within a..g, as nothing is checked here.
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
  return base[letter - 'a'];
}

int find_instrument(const Song &song, const std::string &name) {
  for (size_t i = 0; i < song.instruments.size(); i++)
    if (song.instruments[i].name == name) return static_cast<int>(i);
  return -1;
}

namespace {

// A pitch written as letter, accidentals and octave: "c4", "a#3", "e-2".
int parse_pitch(const Word &w, int line) {
  const std::string &s = w.text;
  size_t i = 0;
  if (s.empty() || s[0] < 'a' || s[0] > 'g')
    fail(line, w.column, "'" + s + "' is not a pitch like c4");
  int pitch = semitone_of(s[i++]);
  // Accidentals add up and may leave the octave: "c-4" is -1, one below c4.
  while (i < s.size() && (s[i] == '#' || s[i] == '+' || s[i] == '-'))
    pitch += s[i++] == '-' ? -1 : 1;
  if (i >= s.size() || !isdigit(static_cast<unsigned char>(s[i])))
    fail(line, w.column, "'" + s + "' is not a pitch like c4");
  // Only an octave the notes can reach; a long number would overflow.
  long octave = strtol(s.c_str() + i, nullptr, 10);
  if (octave > 9) fail(line, w.column, "'" + s + "' is out of range");
  // Pitches count semitones from c4, which is 0. "a#3" is 9 + 1 - 12 = -2.
  return pitch + 12 * (static_cast<int>(octave) - 4);
}

// `n` counts the keyword as well, so a setting with one value needs 2. The error points at the
// last word present, and `usage` completes the sentence "expected ...".
void need(const std::vector<Word> &w, size_t n, int line, const char *usage) {
  if (w.size() < n)
    fail(line, w.empty() ? 1 : w.back().column,
         std::string("expected ") + usage);
}

// ---------------------------------------------------------------------------
// Reading the song text.

void read_instrument_line(Song &song, InstrumentDef &ins,
                          const std::vector<Word> &w, int line) {
  // Each setting overwrites a field of the open instrument, so those not mentioned keep their
  // defaults and a repeated one takes the later value. The line must have at least one word.
  const std::string &key = w[0].text;
  SynthPatch &p = ins.patch;
  auto real = [&](size_t i, double lo, double hi) {
    return parse_real(w[i], line, lo, hi);
  };
  auto whole = [&](size_t i, long lo, long hi) {
    return static_cast<int>(parse_int(w[i], line, lo, hi));
  };
  auto xm_only = [&]() {
    // The style is final by now, because read_style refuses to change it once an instrument has
    // begun.
    if (!song.xm) fail(line, w[0].column, "'" + key + "' needs style xm");
  };
  if (key == "wave") {
    need(w, 2, line, "a wave: sine square saw triangle noise fm add");
    const std::string &kind = w[1].text;
    if (kind == "sine") {
      p.wave = SYNTH_SINE;
    } else if (kind == "square") {
      p.wave = SYNTH_SQUARE;
      // Optional trailing values are read just when present; otherwise the patch keeps what it
      // had.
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
      // The two words "wave add" are not levels, so the first one too many stands at index 2 +
      // SYNTH_MAX_PARTIALS. "wave add 1 0.5 0.25" gives three partials.
      if (w.size() - 2 > SYNTH_MAX_PARTIALS)
        fail(line, w[2 + SYNTH_MAX_PARTIALS].column, "too many partials");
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
    // The root is held in semitones from c4, so "root c5" stores 12.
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
    if (w.size() - 1 > JGM_MAX_ENVELOPE_POINTS)
      fail(line, w[JGM_MAX_ENVELOPE_POINTS + 1].column,
           "an envelope has at most 12 points");
    // A second env line replaces the points of the first instead of adding to them.
    ins.envelope.clear();
    for (size_t i = 1; i < w.size(); i++) {
      size_t colon = w[i].text.find(':');
      if (colon == std::string::npos)
        fail(line, w[i].column, "expected TICK:LEVEL");
      // The halves become words with columns of their own, so an error points at the right one: in
      // "10:99" at column 5 the level is at column 8.
      Word tick{w[i].text.substr(0, colon), w[i].column};
      Word level{w[i].text.substr(colon + 1),
                 w[i].column + static_cast<int>(colon) + 1};
      int t = static_cast<int>(parse_int(tick, line, 0, 65535));
      // Equal ticks are refused as well: "0:64 0:32" fails at its second point.
      if (!ins.envelope.empty() && t <= ins.envelope.back().first)
        fail(line, w[i].column, "envelope ticks must rise");
      ins.envelope.push_back(
          {t, static_cast<int>(parse_int(level, line, 0, 64))});
    }
  } else if (key == "sustain") {
    xm_only();
    need(w, 2, line, "sustain POINT");
    // Points are numbered from 0 in the order of the env line.
    ins.sustain = whole(1, 0, JGM_MAX_ENVELOPE_POINTS - 1);
  } else if (key == "envloop") {
    xm_only();
    need(w, 3, line, "envloop FIRST LAST");
    ins.env_loop_start = whole(1, 0, JGM_MAX_ENVELOPE_POINTS - 1);
    // The first point is the lower bound for the last, so the loop cannot run backwards; a loop of
    // a single point is allowed.
    ins.env_loop_end =
        whole(2, ins.env_loop_start, JGM_MAX_ENVELOPE_POINTS - 1);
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

// The index is the channel's place in the order of definition. Section lines and echoes store this
// number rather than the name, so channels must not be reordered later.
int find_channel(const Song &song, const std::string &name) {
  for (size_t i = 0; i < song.channels.size(); i++)
    if (song.channels[i].name == name) return static_cast<int>(i);
  return -1;
}

int find_section(const Song &song, const std::string &name) {
  for (size_t i = 0; i < song.sections.size(); i++)
    if (song.sections[i].name == name) return static_cast<int>(i);
  return -1;
}

// The text of `raw` after its first `skip` words, with its column.
Fragment rest_of_line(const std::string &raw, const std::vector<Word> &w,
                      size_t skip, int line) {
  Fragment f;
  f.line = line;
  // With nothing left, the fragment is empty and its column lies just past the end of the line.
  if (w.size() <= skip) {
    f.column = static_cast<int>(raw.size()) + 1;
    return f;
  }
  f.column = w[skip].column;
  // The text is copied with its spacing unchanged, so a position inside the fragment plus its
  // column still leads to the place in the source line.
  f.text = raw.substr(f.column - 1);
  return f;
}

// This also keeps quotes, ':' and '*' out of names. read_section_line and read_order split at the
// last two, so allowing them here would make such names unusable there.
void check_name(const Word &w, int line) {
  for (char c : w.text)
    if (!is_name_char(c))
      fail(line, w.column,
           "'" + w.text + "' is not a name (letters, digits, _)");
}

// What reading the song text keeps from line to line.
struct SongReader {
  explicit SongReader(Song &s) : song(s) {}
  Song &song;
  // Decides which reader gets the next line. Instrument and section lines set it, and "end" puts
  // it back to TOP.
  enum { TOP, INSTRUMENT, SECTION } mode = TOP;
  int open_line = 0;        // where the open instrument or section began
  // Stays set for the rest of the text and locks the style.
  bool have_notes = false;  // an instrument or section has been read
  // Kit hits name instruments that may come later; resolved at the end.
  std::vector<std::pair<char, Word>> kit_refs;
  // Runs parallel to kit_refs: the same index holds the same name here with its line number, which
  // is needed for the error message. Both must be pushed together.
  std::vector<std::pair<Word, int>> kit_names;
};

// One top-level line: its text without the comment, its words, its number.
struct SongLine {
  // These refer to locals of read_song's loop that are gone after the line, so readers copy what
  // they keep.
  const std::string &raw;
  const std::vector<Word> &w;
  int line;
};

void read_title(SongReader &r, const SongLine &l) {
  need(l.w, 2, l.line, "title \"TEXT\"");
  // The title is cut from the raw line, between the first two quotes, so its spaces stay as
  // written.
  size_t q1 = l.raw.find('"');
  // Without a first quote the second is set to npos too, so the one test below covers both cases.
  size_t q2 = q1 == std::string::npos ? q1 : l.raw.find('"', q1 + 1);
  if (q2 == std::string::npos)
    fail(l.line, l.w[1].column, "the title goes in double quotes");
  r.song.title = l.raw.substr(q1 + 1, q2 - q1 - 1);
  // The column is that of the 29th character: with the opening quote at index 6 it is column 36.
  if (r.song.title.size() > 28)
    fail(l.line, static_cast<int>(q1) + 30,
         "a title holds at most 28 characters");
}

void read_style(SongReader &r, const SongLine &l) {
  need(l.w, 2, l.line, "style xm or style period");
  // Instrument lines check the style while they are read, so a later change would leave those
  // checks wrong.
  if (r.have_notes)
    fail(l.line, l.w[0].column, "style goes before the instruments");
  if (l.w[1].text == "xm")
    r.song.xm = true;
  else if (l.w[1].text == "period")
    r.song.xm = false;
  else
    fail(l.line, l.w[1].column, "style is xm or period");
}

void read_speed(SongReader &r, const SongLine &l) {
  need(l.w, 2, l.line, "speed TICKS");
  r.song.speed = static_cast<int>(parse_int(l.w[1], l.line, 1, 31));
}

void read_tempo(SongReader &r, const SongLine &l) {
  need(l.w, 2, l.line, "tempo BPM");
  // Speed ends at 31 and tempo starts at 32, the same split by which song_seconds tells the two
  // apart in a speed and tempo command.
  r.song.tempo = static_cast<int>(parse_int(l.w[1], l.line, 32, 255));
}

void read_grid(SongReader &r, const SongLine &l) {
  need(l.w, 2, l.line, "grid ROWS-PER-WHOLE-NOTE");
  r.song.grid = static_cast<int>(parse_int(l.w[1], l.line, 1, 192));
}

void read_volume(SongReader &r, const SongLine &l) {
  need(l.w, 2, l.line, "volume 0..64");
  r.song.global_volume = static_cast<int>(parse_int(l.w[1], l.line, 0, 64));
}

void read_restart(SongReader &r, const SongLine &l) {
  // The value is checked against the size limit alone, since the order may still follow further
  // down.
  need(l.w, 2, l.line, "restart ORDER");
  r.song.restart =
      static_cast<int>(parse_int(l.w[1], l.line, 0, JGM_MAX_ORDERS - 1));
}

void read_channel(SongReader &r, const SongLine &l) {
  const std::vector<Word> &w = l.w;
  need(w, 3, l.line, "channel NAME PAN [notes]");
  check_name(w[1], l.line);
  if (find_channel(r.song, w[1].text) >= 0)
    fail(l.line, w[1].column, "channel '" + w[1].text + "' is already defined");
  if (r.song.channels.size() >= 8)
    fail(l.line, w[0].column, "a song has at most 8 channels");
  ChannelDef c;
  c.name = w[1].text;
  c.pan = static_cast<int>(parse_int(w[2], l.line, 0, 255));
  // Notes after the pan are optional; without them the prelude is an empty fragment.
  c.prelude = rest_of_line(l.raw, w, 3, l.line);
  r.song.channels.push_back(c);
}

void read_kit(SongReader &r, const SongLine &l) {
  const std::vector<Word> &w = l.w;
  // The keyword plus pairs always makes an odd number of words, as in "kit A kick B snare" with
  // five, so an even number means a letter without its instrument.
  if (w.size() < 3 || w.size() % 2 == 0)
    fail(l.line, w.back().column, "expected kit LETTER INSTRUMENT ...");
  for (size_t i = 1; i + 1 < w.size(); i += 2) {
    if (w[i].text.size() != 1 || w[i].text[0] < 'A' || w[i].text[0] > 'Z')
      fail(l.line, w[i].column, "a kit letter is one capital letter");
    r.kit_refs.push_back({w[i].text[0], w[i + 1]});
    r.kit_names.push_back({w[i + 1], l.line});
  }
}

void read_echo(SongReader &r, const SongLine &l) {
  const std::vector<Word> &w = l.w;
  need(w, 5, l.line, "echo TARGET SOURCE ROWS PERCENT");
  // Both channels must already be defined, as the echo keeps their indices.
  int t = find_channel(r.song, w[1].text), s = find_channel(r.song, w[2].text);
  if (t < 0) fail(l.line, w[1].column, "no channel named '" + w[1].text + "'");
  if (s < 0) fail(l.line, w[2].column, "no channel named '" + w[2].text + "'");
  if (t == s) fail(l.line, w[2].column, "a channel cannot echo itself");
  r.song.echoes.push_back(
      {t, s, static_cast<int>(parse_int(w[3], l.line, 1, 63)),
       static_cast<int>(parse_int(w[4], l.line, 1, 100)), l.line});
}

void read_define(SongReader &r, const SongLine &l) {
  const std::vector<Word> &w = l.w;
  need(w, 2, l.line, "define NAME notes");
  check_name(w[1], l.line);
  // Definitions have a name table of their own, so one may share its name with a channel, section
  // or instrument.
  if (r.song.macros.count(w[1].text))
    fail(l.line, w[1].column, "'" + w[1].text + "' is already defined");
  r.song.macros[w[1].text] = rest_of_line(l.raw, w, 2, l.line);
}

void read_instrument(SongReader &r, const SongLine &l) {
  const std::vector<Word> &w = l.w;
  need(w, 2, l.line, "instrument NAME");
  check_name(w[1], l.line);
  if (find_instrument(r.song, w[1].text) >= 0)
    fail(l.line, w[1].column,
         "instrument '" + w[1].text + "' is already defined");
  if (r.song.instruments.size() >= 255)
    fail(l.line, w[0].column, "too many instruments");
  InstrumentDef ins;
  ins.name = w[1].text;
  ins.line = l.line;
  // The new instrument is the last in the list, and read_song passes instruments.back() to the
  // lines that follow. Nothing else may be appended while the block is open.
  r.song.instruments.push_back(ins);
  r.mode = SongReader::INSTRUMENT;
  r.open_line = l.line;
  r.have_notes = true;
}

void read_section(SongReader &r, const SongLine &l) {
  const std::vector<Word> &w = l.w;
  need(w, 2, l.line, "section NAME");
  check_name(w[1], l.line);
  if (find_section(r.song, w[1].text) >= 0)
    fail(l.line, w[1].column, "section '" + w[1].text + "' is already defined");
  SectionDef s;
  s.name = w[1].text;
  s.line = l.line;
  // As with instruments, the open section is the last one: read_section_line adds to
  // sections.back().
  r.song.sections.push_back(s);
  r.mode = SongReader::SECTION;
  r.open_line = l.line;
  r.have_notes = true;
}

void read_order(SongReader &r, const SongLine &l) {
  const std::vector<Word> &w = l.w;
  need(w, 2, l.line, "order SECTION ...");
  for (size_t i = 1; i < w.size(); i++) {
    std::string name = w[i].text;
    int times = 1;
    size_t star = name.find('*');
    if (star != std::string::npos) {
      // In "verse*3" at column 7 the count gets column 13, so a bad count is reported where it
      // stands. The name is cut at the star afterwards, before the lookup.
      Word count{name.substr(star + 1),
                 w[i].column + static_cast<int>(star) + 1};
      times = static_cast<int>(parse_int(count, l.line, 1, JGM_MAX_ORDERS));
      name.resize(star);
    }
    int s = find_section(r.song, name);
    if (s < 0) fail(l.line, w[i].column, "no section named '" + name + "'");
    // A repeat becomes that many separate entries, and further order lines add to the same list.
    for (int t = 0; t < times; t++) r.song.order.push_back({s, l.line});
  }
}

// The settings a top-level line can start with.
const struct {
  // A new top-level setting needs a row here and a reader function; read_top_line finds it by
  // exact match.
  const char *keyword;
  void (*read)(SongReader &, const SongLine &);
} song_settings[] = {
    {"title", read_title},     {"style", read_style},
    {"speed", read_speed},     {"tempo", read_tempo},
    {"grid", read_grid},       {"volume", read_volume},
    {"restart", read_restart}, {"channel", read_channel},
    {"kit", read_kit},         {"echo", read_echo},
    {"define", read_define},   {"instrument", read_instrument},
    {"section", read_section}, {"order", read_order},
};

void read_top_line(SongReader &r, const SongLine &l) {
  const std::string &key = l.w[0].text;
  for (const auto &setting : song_settings)
    if (key == setting.keyword) {
      setting.read(r, l);
      return;
    }
  fail(l.line, l.w[0].column, "unknown setting '" + key + "'");
}

// A line inside a section: "CHANNEL: notes".
void read_section_line(SongReader &r, const SongLine &l) {
  // The first colon ends the channel name; any later ones belong to the notes.
  size_t colon = l.raw.find(':');
  std::string name = colon == std::string::npos ? "" : l.raw.substr(0, colon);
  // Spaces around the name are dropped, so an indented "lead : c4" still finds the channel "lead".
  while (!name.empty() && isspace(static_cast<unsigned char>(name.back())))
    name.pop_back();
  while (!name.empty() && isspace(static_cast<unsigned char>(name.front())))
    name.erase(0, 1);
  if (colon == std::string::npos || name.empty())
    fail(l.line, l.w[0].column, "expected CHANNEL: notes, or end");
  int ch = find_channel(r.song, name);
  if (ch < 0) fail(l.line, l.w[0].column, "no channel named '" + name + "'");
  Fragment f;
  f.line = l.line;
  // One step takes the index past the colon and another makes it count from 1: with the colon at
  // index 4 the notes start at column 6.
  f.column = static_cast<int>(colon) + 2;
  f.text = l.raw.substr(colon + 1);
  // Several lines for the same channel are kept in the order written, each with its own position.
  r.song.sections.back().lines[ch].push_back(f);
}

std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  // The last piece is added even when empty. The result therefore has at least one line, and
  // read_song can use its size as a line number.
  lines.push_back(cur);
  return lines;
}

// The line without its comment: from a ';' outside double quotes.
std::string without_comment(std::string raw) {
  bool quoted = false;
  for (size_t i = 0; i < raw.size(); i++) {
    // The quote state starts anew on each line. An unclosed quote hides a later ';', which then
    // stays in the text.
    if (raw[i] == '"') quoted = !quoted;
    if (raw[i] == ';' && !quoted) {
      raw.resize(i);
      break;
    }
  }
  return raw;
}

}  // namespace

void read_song(const std::string &text, Song &song) {
  std::vector<std::string> lines = split_lines(text);
  SongReader r(song);
  for (size_t n = 0; n < lines.size(); n++) {
    int line = static_cast<int>(n) + 1;
    std::string raw = without_comment(lines[n]);
    std::vector<Word> w = split_words(raw);
    if (w.empty()) continue;
    SongLine l{raw, w, line};
    // This comes before the block readers, which would take "end" for a setting or a channel. At
    // top level the word has no special meaning and is refused as an unknown setting. "end:" is a
    // different word and is read as a channel name.
    if (r.mode != SongReader::TOP && w[0].text == "end")
      r.mode = SongReader::TOP;
    else if (r.mode == SongReader::INSTRUMENT)
      read_instrument_line(song, song.instruments.back(), w, line);
    else if (r.mode == SongReader::SECTION)
      read_section_line(r, l);
    else
      read_top_line(r, l);
  }
  // The error names the line that opened the block, since the end of the text would not show which
  // one is meant.
  if (r.mode != SongReader::TOP) fail(r.open_line, 1, "this block has no end");
  // All instruments are known at this point. When a letter is given twice, the later instrument
  // replaces the earlier one.
  for (size_t i = 0; i < r.kit_refs.size(); i++) {
    int ins = find_instrument(song, r.kit_refs[i].second.text);
    if (ins < 0)
      fail(r.kit_names[i].second, r.kit_refs[i].second.column,
           "no instrument named '" + r.kit_refs[i].second.text + "'");
    song.kit[r.kit_refs[i].first] = ins;
  }
  // These checks wait for the whole text, because channels and order may appear anywhere at top
  // level.
  if (song.channels.empty()) fail(1, 1, "the song has no channels");
  if (song.order.empty())
    fail(static_cast<int>(lines.size()), 1, "the song has no order");
}

}  // namespace notation

using namespace notation;

// Returns the new module, which the caller frees with destroy_jgm_module, or null after a
// SongError. `error` may be null and is left unchanged on success; other exceptions pass through.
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

// Plays the order list once in thought, without following the restart position. Speed and tempo
// carry over from one pattern to the next, so the patterns must be walked in playing order and
// cannot be timed separately.
double song_seconds(const JGMOD *module) {
  int speed = module->speed, tempo = module->tempo;
  double seconds = 0;
  for (int o = 0; o < module->order_count; o++) {
    const PATTERN_INFO &p = module->patterns[module->orders[o]];
    for (int r = 0; r < p.row_count; r++) {
      // All channels are scanned before the row is timed, so a change counts for its own row. If
      // two channels set the same value, the higher channel wins.
      for (int c = 0; c < module->channel_count; c++) {
        const NOTE_INFO &n = p.notes[r * module->channel_count + c];
        if (n.command == FX_SPEED_TEMPO && n.parameter > 0) {
          if (n.parameter < 32)
            speed = n.parameter;
          else
            tempo = n.parameter;
        }
      }
      // A row lasts `speed` ticks of 2.5 / tempo seconds: at 6 and 125 that is 0.12 s, or 7.68 s
      // for 64 rows. The lower limit of 1 prevents division by zero.
      seconds += speed * 2.5 / std::max(tempo, 1);
    }
  }
  return seconds;
}
