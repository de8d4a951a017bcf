// The song notation: what each kind of token puts into the rows, the errors
// with their positions, and a compiled song's trip through the file layout.
#include "authoring/songs/notation.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "music/jgmod.h"
#include "music/music.h"
#include "platform/memfile.h"
#include "tests/support/support.h"

namespace {

// Two small instruments, one channel, one section holding `notes`.
std::string one_channel_song(const std::string &style,
                             const std::string &notes) {
  return "style " + style +
         "\n"
         "channel lead 128 @p\n"
         "kit K hit\n"
         "define two c d\n"
         "instrument p\n  wave square 0.5\nend\n"
         "instrument q\n  wave saw\n  volume 40\nend\n"
         "instrument hit\n  wave noise\n  length 0.05\n  root e5\nend\n"
         "section s\n  lead: " +
         notes +
         "\nend\n"
         "order s\n";
}

// Owns the compiled module for the length of a test. When the text does not compile, m is null and
// error says why, so a test asserts on m before it calls rows().
struct Compiled {
  JGMOD *m = nullptr;
  std::string error;
  explicit Compiled(const std::string &text) {
    m = compile_song(text, "song", &error);
  }
  ~Compiled() { destroy_jgm_module(m); }
  // Every row of the song's single channel, across its patterns in order.
  std::vector<NOTE_INFO> rows() const {
    // Patterns are taken through the order list, so a pattern that is played twice gives its rows
    // twice. Cells are stored row after row with channel_count cells in each, so r * channel_count
    // is the first channel's cell.
    std::vector<NOTE_INFO> out;
    for (int o = 0; o < m->order_count; o++) {
      const PATTERN_INFO &p = m->patterns[m->orders[o]];
      for (int r = 0; r < p.row_count; r++)
        out.push_back(p.notes[r * m->channel_count]);
    }
    return out;
  }
};

// A row that starts a note: (row, XM note number, instrument).
struct Start {
  // The instrument counts from 1. A key off appears as note -2 with sample 0.
  int row, note, sample;
};

struct RowsCase {
  const char *name;
  const char *notes;
  // Rows of the whole song, including those that start nothing: "c w c" is 12 rows but has only
  // two starts.
  int total_rows;
  std::vector<Start> starts;  // every row with a note or key off, in order
};

// googletest finds this by the type's namespace and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const RowsCase &c, std::ostream *os) { *os << c.name; }

class NotationRows : public testing::TestWithParam<RowsCase> {};

// Row numbers follow from a grid of 16 rows to a whole note. In "c4. d8. e2." the lengths are 6, 3
// and 12 rows, so the notes start at 0, 6 and 9 and the song has 21 rows. In "[c|d]3 e" two full
// passes take 16 rows and the third stops after its c, which puts e at row 20. In "q4 c2" the gate
// is 4 eighths of 8 rows, hence the key off at row 4.
TEST_P(NotationRows, PlacesNotesAtTheirRows) {
  const RowsCase &c = GetParam();
  Compiled song(one_channel_song("xm", c.notes));
  ASSERT_NE(song.m, nullptr) << song.error;
  std::vector<NOTE_INFO> rows = song.rows();
  // The length is checked apart from the starts, because a wrong length of the last note or a
  // trailing wait would not move any start.
  ASSERT_EQ(static_cast<int>(rows.size()), c.total_rows);
  std::vector<Start> found;
  // Note 0 means the row starts nothing; a held note or a wait leaves such rows. Key offs are
  // negative and so are kept.
  for (size_t r = 0; r < rows.size(); r++)
    if (rows[r].note != 0)
      found.push_back({static_cast<int>(r), rows[r].note, rows[r].sample});
  // Has to stop the test on a mismatch, since the loop below indexes both lists with the same i.
  ASSERT_EQ(found.size(), c.starts.size());
  for (size_t i = 0; i < found.size(); i++) {
    EXPECT_EQ(found[i].row, c.starts[i].row) << "event " << i;
    EXPECT_EQ(found[i].note, c.starts[i].note) << "event " << i;
    EXPECT_EQ(found[i].sample, c.starts[i].sample) << "event " << i;
  }
}

// o4 c is XM note 49; the default length is a quarter (4 rows of 16ths).
INSTANTIATE_TEST_SUITE_P(
    Tokens, NotationRows,
    testing::Values(
        RowsCase{
            "note_values",
            "c1 c2 c4 c8 c16",
            31,
            {{0, 49, 1}, {16, 49, 1}, {24, 49, 1}, {28, 49, 1}, {30, 49, 1}}},
        RowsCase{"default_length",
                 "l8 c d l16 e",
                 5,
                 {{0, 49, 1}, {2, 51, 1}, {4, 53, 1}}},
        RowsCase{"row_count_length", "c%3 d", 7, {{0, 49, 1}, {3, 51, 1}}},
        RowsCase{
            "dotted", "c4. d8. e2.", 21, {{0, 49, 1}, {6, 51, 1}, {9, 53, 1}}},
        RowsCase{"tie_caret", "c4^8 d", 10, {{0, 49, 1}, {6, 51, 1}}},
        RowsCase{"tie_ampersand", "c4&c8. d", 11, {{0, 49, 1}, {7, 51, 1}}},
        RowsCase{"loop",
                 "[c d]3 e",
                 28,
                 {{0, 49, 1},
                  {4, 51, 1},
                  {8, 49, 1},
                  {12, 51, 1},
                  {16, 49, 1},
                  {20, 51, 1},
                  {24, 53, 1}}},
        RowsCase{"loop_last_pass_stops_at_bar",
                 "[c|d]3 e",
                 24,
                 {{0, 49, 1},
                  {4, 51, 1},
                  {8, 49, 1},
                  {12, 51, 1},
                  {16, 49, 1},
                  {20, 53, 1}}},
        RowsCase{"nested_loop",
                 "[[c]2 d]2",
                 24,
                 {{0, 49, 1},
                  {4, 49, 1},
                  {8, 51, 1},
                  {12, 49, 1},
                  {16, 49, 1},
                  {20, 51, 1}}},
        RowsCase{
            "octaves",
            "o3 c > c > c < < < b o7 b",
            20,
            {{0, 37, 1}, {4, 49, 1}, {8, 61, 1}, {12, 36, 1}, {16, 96, 1}}},
        RowsCase{
            "accidentals",
            "c+ d- e# f-- b-",
            20,
            {{0, 50, 1}, {4, 50, 1}, {8, 54, 1}, {12, 52, 1}, {16, 59, 1}}},
        RowsCase{"transpose",
                 "k-2 c k12 c k0 c",
                 12,
                 {{0, 47, 1}, {4, 61, 1}, {8, 49, 1}}},
        RowsCase{"rest_keys_off",
                 "c r c r2 w",
                 24,
                 {{0, 49, 1}, {4, -2, 0}, {8, 49, 1}, {12, -2, 0}}},
        RowsCase{"wait_lets_ring", "c w c", 12, {{0, 49, 1}, {8, 49, 1}}},
        RowsCase{"gate_keys_off_early",
                 "q4 c2 q8 c8",
                 10,
                 {{0, 49, 1}, {4, -2, 0}, {8, 49, 1}}},
        RowsCase{"instrument_change",
                 "c @q c @p c",
                 12,
                 {{0, 49, 1}, {4, 49, 2}, {8, 49, 1}}},
        RowsCase{"kit_hit_at_root",
                 "l8 K c K",
                 6,
                 {{0, 65, 3}, {2, 49, 1}, {4, 65, 3}}},
        RowsCase{
            "loop_across_lines",
            "c [d\n  lead: e]2",
            20,
            {{0, 49, 1}, {4, 51, 1}, {8, 53, 1}, {12, 51, 1}, {16, 53, 1}}},
        RowsCase{
            "definition",
            "$two e $two",
            20,
            {{0, 49, 1}, {4, 51, 1}, {8, 53, 1}, {12, 49, 1}, {16, 51, 1}}}),
    [](const testing::TestParamInfo<RowsCase> &i) {
      // googletest needs names that are unique within the suite and made of letters, digits and
      // underscores, so a new case's name must keep to that.
      return std::string(i.param.name);
    });

// The notes take rows 0 to 3 (c4), 4 and 5 (d8), 6 and 7 (e8), and 8 and 9 (w8), ten in all; the
// row indexes below come from this.
TEST(Notation, VolumeAndEffectsFillTheirColumns) {
  Compiled song(one_channel_song(
      "xm", "v32 c4{vib 4,6} v- d8{cut 3} @q v40 e8 {tempo 140} w8"));
  ASSERT_NE(song.m, nullptr) << song.error;
  std::vector<NOTE_INFO> rows = song.rows();
  ASSERT_EQ(rows.size(), 10u);
  // The XM volume column stores a level as 0x10 plus the level, which leaves 0 free to mean that
  // nothing is set.
  EXPECT_EQ(rows[0].volume, 0x10 + 32);
  for (int r = 0; r < 4; r++) {  // a held effect runs on every row of its note
    EXPECT_EQ(rows[r].command, 4) << r;
    // The two vibrato values share one byte, the first in the high four bits: 4 and 6 give 0x46.
    // That is why the notation limits them to 15.
    EXPECT_EQ(rows[r].parameter, 0x46) << r;
  }
  EXPECT_EQ(rows[4].volume, 0);  // back to the instrument's own level
  EXPECT_EQ(rows[4].command, 14);
  // Command 14 is the extended effect: the high four bits, C, choose the note cut and the low four
  // hold its tick, 3.
  EXPECT_EQ(rows[4].parameter, 0xC3);
  EXPECT_EQ(rows[5].command, 0);  // a one-row effect stays on its row
  EXPECT_EQ(rows[6].volume, 0);   // 40 is q's default level: nothing to set
  EXPECT_EQ(rows[8].command, 15);
  EXPECT_EQ(rows[8].parameter, 140);
  // A tick lasts 2.5 / tempo seconds and a row has 6 ticks by default. Eight rows at the default
  // tempo 125 take 0.96 s; the tempo change on row 8 already counts for its own row, so the last
  // two rows run at 140.
  EXPECT_NEAR(song_seconds(song.m), 8 * 6 * 2.5 / 125 + 2 * 6 * 2.5 / 140,
              1e-9);
}

// With quarter notes the events fall on rows 0, 4, 8 and 12. A row has a single effect column
// here, so a volume and a vibrato on the same note compete for it.
TEST(Notation, PeriodStyleUsesPeriodsCutsAndVolumeEffects) {
  Compiled song(one_channel_song("period", "o5 c v20 c4{vib 2,3} r o4 a"));
  ASSERT_NE(song.m, nullptr) << song.error;
  EXPECT_EQ(song.m->flags, 0);
  // Without instrument records the sample number in a row points straight at a sample, so sample 1
  // is sample_infos[0].
  EXPECT_EQ(song.m->instrument_count, 0);
  std::vector<NOTE_INFO> rows = song.rows();
  // The note field holds a frequency rather than a note number: the clock constant divided by the
  // period in whole numbers, 3579546 / 428 = 8363.
  EXPECT_EQ(rows[0].note, 3579546 / 428);  // o5 c is the untuned middle note
  EXPECT_EQ(rows[0].sample, 1);
  EXPECT_EQ(rows[4].command, 12);  // the volume takes the effect column...
  EXPECT_EQ(rows[4].parameter, 20);
  EXPECT_EQ(rows[5].command, 4);  // ...and the vibrato starts a row later
  EXPECT_EQ(rows[8].note, -1);    // a rest cuts
  EXPECT_EQ(rows[12].note, 3579546 / 509);  // A below is period 509
  // A sample plays root * rate / 8363 Hz at o5 c: the rate sets the root.
  const SAMPLE_INFO &si = song.m->sample_infos[0];
  EXPECT_GT(si.rate, 8000);
  EXPECT_LE(si.rate, 65535);
}

// The echo line asks for a delay of 3 rows at 50 percent. The notes on channel a start at rows 0
// and 2, so b plays them at rows 3 and 5. The text has no style line, and the expected values show
// that XM numbering is then used.
TEST(Notation, EchoRepeatsASourceChannelLaterAndSofter) {
  std::string text =
      "channel a 64 @p\nchannel b 192\necho b a 3 50\n"
      "instrument p\n  wave sine\n  volume 60\nend\n"
      "section s\n  a: c8 v40 d8 w4\nend\norder s\n";
  Compiled song(text);
  ASSERT_NE(song.m, nullptr) << song.error;
  const PATTERN_INFO &p = song.m->patterns[0];
  ASSERT_EQ(p.row_count, 8);
  // Two channels share each row, so row * 2 + 1 is the cell of channel b.
  EXPECT_EQ(p.notes[3 * 2 + 1].note, 49);
  // The first note has no v token, so the echo halves the instrument's own volume, 60, to 30. The
  // second halves the v40 to 20.
  EXPECT_EQ(p.notes[3 * 2 + 1].volume, 0x10 + 30);
  EXPECT_EQ(p.notes[5 * 2 + 1].note, 51);
  EXPECT_EQ(p.notes[5 * 2 + 1].volume, 0x10 + 20);
}

TEST(Notation,
     LongSectionsSplitIntoPatternsOfSixtyFourRowsAndRepeatsAreShared) {
  std::string text =
      "channel a 128 @p\ninstrument p\n  wave saw\nend\n"
      "section a\n  a: [c1]5 d1\nend\nsection b\n  a: [c1]4\nend\n"
      "order a b*2\n";
  Compiled song(text);
  ASSERT_NE(song.m, nullptr) << song.error;
  // 96 rows -> 64 + 32; b's 64 rows equal a's first pattern.
  ASSERT_EQ(song.m->order_count, 4);
  // The order list is 0, 1, 0, 0. Section b finds its rows already stored as the first part of a,
  // so sharing goes by content and not by section name.
  EXPECT_EQ(song.m->pattern_count, 2);
  EXPECT_EQ(song.m->patterns[0].row_count, 64);
  EXPECT_EQ(song.m->patterns[1].row_count, 32);
  EXPECT_EQ(song.m->orders[2], 0);
  EXPECT_EQ(song.m->orders[3], 0);
}

// The message leaves out the file name, which the test puts in front. The text is a std::string
// because many cases are assembled at run time.
struct ErrorCase {
  const char *name;
  std::string text;
  const char *message;  // "line:column: message"
};

std::string with_notes(const std::string &notes) {
  return one_channel_song("xm", notes);
}

// The section line is line 18 of one_channel_song; its notes start at column 9.
std::vector<ErrorCase> error_cases() {
  // A position names the smallest part at fault, not the start of its token. In "c4 d3" the c is
  // at column 9 and the d at 12, but the error is at 13, on the length. In "c{vib 4,16}" it is at
  // 17, on the second value. For unclosed loops and blocks it is the opening that is named.
  return {
      {"length_off_grid", with_notes("c4 d3"),
       "18:13: length 3 is not a whole number of rows (grid 16)"},
      {"dot_off_grid", with_notes("c16."),
       "18:12: this dot does not give a whole number of rows"},
      {"tie_other_pitch", with_notes("c4&d4"),
       "18:12: a tie joins two notes of the same pitch"},
      {"unclosed_loop", with_notes("c [d e"), "18:11: '[' without ']'"},
      {"stray_loop_end", with_notes("c d]"), "18:12: ']' without '['"},
      {"unknown_instrument", with_notes("c @zz c"),
       "18:11: no instrument named 'zz'"},
      {"unknown_effect", with_notes("c{wobble 2}"),
       "18:11: unknown effect 'wobble'"},
      {"effect_value", with_notes("c{vib 4,16}"), "18:17: 16 is outside 1..15"},
      {"unknown_definition", with_notes("$three"),
       "18:9: no definition named 'three'"},
      {"unknown_kit_hit", with_notes("c S"), "18:11: no kit hit 'S'"},
      {"note_too_high", with_notes("o8 c"), "18:12: note out of range"},
      {"unknown_character", with_notes("c * d"), "18:11: unexpected '*'"},
      {"bar_outside_loop", with_notes("c | d"), "18:11: '|' outside a loop"},
      {"second_line", with_notes("c d\n  lead: e f3"),
       "19:12: length 3 is not a whole number of rows (grid 16)"},
      {"no_instrument",
       "channel a 128\ninstrument p\n wave sine\nend\nsection s\n a: "
       "c\nend\norder s\n",
       "6:5: no instrument chosen (use @name)"},
      {"rows_differ",
       "channel a 128 @p\nchannel b 128 @p\ninstrument p\n wave sine\nend\n"
       "section s\n a: c1\n b: c2\nend\norder s\n",
       "8:5: channel 'b' has 8 rows; the section has 16"},
      {"recursive_definition",
       "channel a 128 @p\ndefine x c $y\ndefine y d $x\ninstrument p\n wave "
       "sine\nend\n"
       "section s\n a: $x\nend\norder s\n",
       "3:12: 'x' uses itself"},
      {"unknown_setting", "channel a 128\nvolum 30\n",
       "2:1: unknown setting 'volum'"},
      {"tempo_range", "tempo 20\n", "1:7: 20 is outside 32..255"},
      {"restart_range", "restart 256\n", "1:9: 256 is outside 0..255"},
      {"unknown_wave", "instrument p\n  wave organ\nend\n",
       "2:8: unknown wave 'organ'"},
      {"xm_setting_in_period_song",
       "style period\ninstrument p\n  fadeout 300\nend\n",
       "3:3: 'fadeout' needs style xm"},
      {"unknown_section", "channel a 128\norder intro\n",
       "2:7: no section named 'intro'"},
      {"block_without_end", "channel a 128\ninstrument p\n  wave saw\n",
       "2:1: this block has no end"},
      {"root_octave_out_of_range",
       "style xm\nchannel a 128 @p\ninstrument p\n  wave sine\n  root "
       "c99999999999\nend\nsection s\n  a: c\nend\norder s\n",
       "5:8: 'c99999999999' is out of range"},
      // Found while building the module: nothing built so far may leak.
      {"sustain_past_envelope",
       "style xm\nchannel a 128 @p\ninstrument p\n  wave sine\n  env 0:0 "
       "2:64\n  sustain 5\nend\nsection s\n  a: c\nend\norder s\n",
       "3:1: instrument 'p': sustain point past the envelope"},
  };
}

void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }

class NotationErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(NotationErrors, NameFileLineAndColumn) {
  std::string error;
  JGMOD *m = compile_song(GetParam().text, "tune.song", &error);
  // Only an EXPECT, so that a module compiled by mistake still reaches the destroy call below.
  EXPECT_EQ(m, nullptr);
  destroy_jgm_module(m);
  EXPECT_EQ(error, std::string("tune.song:") + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, NotationErrors,
                         testing::ValuesIn(error_cases()),
                         [](const testing::TestParamInfo<ErrorCase> &i) {
                           return std::string(i.param.name);
                         });

// A song using instruments, envelopes, loops and effects in both styles.
std::string full_song(const std::string &style) {
  // Both channels must fill the same number of rows, here 32: a plays 8 + 8 + 16 and d plays 16
  // hits of 2 rows. Speed 5 and tempo 150 differ from the defaults 6 and 125, so a value lost on
  // the way and replaced by its default would show. The envelope lines are added for xm only.
  return "title \"Round trip\"\nstyle " + style +
         "\nspeed 5\ntempo 150\nchannel a 40 @lead o5 l8\nchannel d 200\n"
         "kit K kick H hat\n"
         "instrument lead\n  wave square 0.25\n  pwm 0.2\n  unison 2 3\n  "
         "volume 50\n" +
         (style == "xm" ? "  env 0:0 2:64 20:40\n  sustain 2\n  release 0.2\n"
                        : "") +
         "end\n"
         "instrument kick\n  wave sine\n  pitch 24 0.02\n  decay 0.05 0\n  "
         "length 0.2\n  root g1\nend\n"
         "instrument hat\n  wave noise\n  noisefilter 6000 0\n  decay 0.01 0\n "
         " length 0.05\nend\n"
         "section intro\n  a: c d e{vib 3,4} r [f g]2 a4 w4 > c4 r4\n  d: l8 "
         "[K H]8\nend\n"
         "order intro intro\n";
}

class NotationRoundTrip : public testing::TestWithParam<const char *> {};

TEST_P(NotationRoundTrip, ReadsBackToTheSameRecords) {
  Compiled song(full_song(GetParam()));
  ASSERT_NE(song.m, nullptr) << song.error;
  const JGMOD *a = song.m;
  // Both packfiles work on this vector through its address, so it has to outlive them.
  std::vector<unsigned char> bytes;
  PACKFILE *out = open_memory_writer(&bytes);
  ASSERT_EQ(write_jgm_module(out, a), 0);
  // The writer is closed before the bytes are opened for reading, so that the file is complete by
  // then.
  pack_fclose(out);
  PACKFILE *in = open_memory_reader(&bytes);
  JGMOD *b = read_jgm_module(in);
  // Closed before the result is checked, so a failed read does not leave the reader open.
  pack_fclose(in);
  ASSERT_NE(b, nullptr) << music_error_text;

  EXPECT_STREQ(a->title, b->title);
  EXPECT_EQ(a->flags, b->flags);
  EXPECT_EQ(a->speed, b->speed);
  EXPECT_EQ(a->tempo, b->tempo);
  EXPECT_EQ(a->global_volume, b->global_volume);
  EXPECT_EQ(a->channel_count, b->channel_count);
  for (int c = 0; c < a->channel_count; c++)
    EXPECT_EQ(a->channel_pans[c], b->channel_pans[c]);
  // The counts are asserted and not merely expected, because the loops after them index b with the
  // counts of a.
  ASSERT_EQ(a->order_count, b->order_count);
  for (int o = 0; o < a->order_count; o++)
    EXPECT_EQ(a->orders[o], b->orders[o]);
  ASSERT_EQ(a->pattern_count, b->pattern_count);
  for (int p = 0; p < a->pattern_count; p++) {
    ASSERT_EQ(a->patterns[p].row_count, b->patterns[p].row_count);
    size_t n = a->patterns[p].row_count * a->channel_count;
    for (size_t k = 0; k < n; k++) {
      const NOTE_INFO &x = a->patterns[p].notes[k],
                      &y = b->patterns[p].notes[k];
      // A failure prints pattern and cell. With two channels, cell 9 is row 4 of the second
      // channel.
      EXPECT_EQ(x.note, y.note) << p << ":" << k;
      EXPECT_EQ(x.sample, y.sample) << p << ":" << k;
      EXPECT_EQ(x.volume, y.volume) << p << ":" << k;
      EXPECT_EQ(x.command, y.command) << p << ":" << k;
      EXPECT_EQ(x.parameter, y.parameter) << p << ":" << k;
    }
  }
  ASSERT_EQ(a->instrument_count, b->instrument_count);
  // A period song has no instruments, and memcmp must not be given null pointers even for a length
  // of zero.
  if (a->instrument_count) {
    // Compares whole records, padding and unused entries included. The compiler and the reader
    // must therefore fill those bytes alike, and a pointer added to the struct would break this
    // check.
    EXPECT_EQ(memcmp(a->instruments, b->instruments,
                     a->instrument_count * sizeof(INSTRUMENT_INFO)),
              0);
  }
  ASSERT_EQ(a->sample_count, b->sample_count);
  for (int s = 0; s < a->sample_count; s++) {
    EXPECT_EQ(
        memcmp(&a->sample_infos[s], &b->sample_infos[s], sizeof(SAMPLE_INFO)),
        0)
        << s;
    // Guards the memcmp below, which reads this many samples from both sides.
    ASSERT_EQ(a->samples[s].len, b->samples[s].len);
    EXPECT_EQ(a->samples[s].bits, b->samples[s].bits);
    EXPECT_EQ(a->samples[s].loop_start, b->samples[s].loop_start);
    EXPECT_EQ(a->samples[s].loop_end, b->samples[s].loop_end);
    // Each sample takes two bytes, hence len * 2.
    EXPECT_EQ(
        memcmp(a->samples[s].data, b->samples[s].data, a->samples[s].len * 2),
        0)
        << s;
  }
  // The module read back belongs to the test; the compiled one is freed by song.
  destroy_jgm_module(b);
}

INSTANTIATE_TEST_SUITE_P(Styles, NotationRoundTrip,
                         testing::Values("xm", "period"));

}  // namespace

// The game's four tracks, as the build packed them.
TEST(GameSongs, SoundDatafileHoldsFourModulesOfBothStyles) {
  // Must come before the load: Allegro then uses the registered functions to read and free the
  // module objects, and would otherwise keep them as plain data.
  music_register_type();
  std::string path = test_support::run_dir() + "/sound/sound.dat";
  DATAFILE *dat = load_datafile(path.c_str());
  ASSERT_NE(dat, nullptr) << path;
  int count = 0;
  while (dat[count].type != DAT_END) count++;
  ASSERT_EQ(count, 4);
  bool period_style = false, xm_style = false;
  for (int i = 0; i < count; i++) {
    // The cast below holds only for objects of this type, so another type stops the test.
    ASSERT_EQ(dat[i].type, static_cast<int>(DAT_JGM)) << i;
    const JGMOD *m = static_cast<const JGMOD *>(dat[i].dat);
    EXPECT_GE(m->channel_count, 4) << i;
    EXPECT_LE(m->channel_count, 8) << i;
    double seconds = song_seconds(m);
    EXPECT_GE(seconds, 60) << i;
    EXPECT_LE(seconds, 150) << i;
    // Collected over all tracks, since one track has one style and the check is that both occur.
    // Flags of 0 mark the period style.
    period_style |= m->flags == 0;
    xm_style |= m->flags == (JGM_FLAG_XM | JGM_FLAG_LINEAR_FREQ);
  }
  EXPECT_TRUE(period_style);
  EXPECT_TRUE(xm_style);
  // Frees the modules together with the datafile, so m must not be used after this.
  unload_datafile(dat);
}
