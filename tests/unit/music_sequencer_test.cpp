// Sequencer: per-tick channel state of tiny modules against tables written
// from each effect's definition (periods in quarter Amiga periods or XM
// linear periods, volumes 0..64, pans 0..255).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "music/sequencer.h"
#include "tests/support/music_fixture.h"

namespace {

using namespace music_fixture;

// Flags of the XM cases: with these set, a cell's note is a note number such as C4. With flags 0
// it is a frequency in Hz such as N428.
const int XM_LINEAR = JGM_FLAG_XM | JGM_FLAG_LINEAR_FREQ;
// Integer division gives 8363, the rate in Hz that a MOD cell carries as its note. Four times the
// period 428 is 1712, the value the PERIOD tables start from.
const int N428 = 3579546 / 428;  // period-style C-2: quarter period 1712
// Cell notes count from 1, while seq_xm_period counts from 0, so this same note is 48 in the
// FrequencyTables test.
const int C4 = 49;               // XM C-4: linear period 4608

// Which part of a TickState a table is compared with. field_of does the conversion, and a new
// value needs its own case there, because its default returns the row.
enum Field { PERIOD, LINEAR_PERIOD, VOLUME, GAIN, PAN, GLOBAL, ROW, TEMPO };

// One row of the effect table: a tiny module, the field to watch and what that field holds on each
// tick.
struct TickCase {
  const char *name;
  int flags, speed;
  // Cells are {note, sample, volume column, command, parameter}, one per row of the first channel.
  // An empty {} is a row with nothing on it.
  std::vector<Cell> rows;
  Field field;
  // Its length also sets how many ticks are run, so speed 4 with two rows needs eight values to
  // cover both. It must not ask for more ticks than the module plays.
  std::vector<int> expected;  // one value per tick from the first
  // Cells of a second channel on the same rows, for cases where two effects must meet on one row,
  // such as a jump and a pattern break.
  std::vector<Cell> second = {};
  // Passed on to run_ticks. With 0 a jump back ends the module, so the case that jumps to order 0
  // has to set 1.
  int loop = 0;
};

// The ProTracker sine used by vibrato and tremolo.
int sine(int pos) {
  // The first half of a 64-step wave, peaking at 255 on position 16. The second half is the same
  // table negated, so pos must lie in 0..63.
  static const int t[32] = {0,   24,  49,  74,  97,  120, 141, 161,
                            180, 197, 212, 224, 235, 244, 250, 253,
                            255, 253, 250, 244, 235, 224, 212, 197,
                            180, 161, 141, 120, 97,  74,  49,  24};
  return pos < 32 ? t[pos] : -t[pos - 32];
}

// Raising the pitch divides the period by 2^(n/12). From 1712, 4 semitones up gives 1359 and 7
// give 1143, the x and y ticks of arpeggio 47.
int semitones_up(int quarter, int n) {
  return static_cast<int>(lround(quarter * pow(2.0, -n / 12.0)));
}

// Command codes up to 15 are the MOD effect digits, so 10 is Axx and {14, 0x13} is E13. Codes from
// 16 up are S3M and XM effects, and command 14 with a parameter of 0x100 or more selects further
// extended forms, such as 0x112 for the XM E1x that remembers its parameter. In the volume column
// 0x10 + v sets volume v and 0 leaves it alone.
std::vector<TickCase> cases() {
  // Most slides move four table units per parameter step: 1xx with 2 goes 1712, 1704, 1696, and
  // 3xx with 5 goes down by 20 until 1612 is held at its target 1600. Extra fine slides move one
  // unit, so FE3 takes 1692 to 1689. Vibrato 48 moves 4 sine positions a tick at depth 8: its
  // third tick is 1712 + (97 * 8 >> 5) = 1736.
  return {
      // Pitch slides.
      {"MOD 1xx slides up x periods on each later tick",
       0,
       4,
       {{N428, 1, 0, 1, 2}, {}},
       PERIOD,
       {1712, 1704, 1696, 1688, 1688, 1688, 1688, 1688}},
      {"MOD 2xx slides down",
       0,
       3,
       {{N428, 1, 0, 2, 1}},
       PERIOD,
       {1712, 1716, 1720}},
      {"MOD E1x/E2x fine slides act on the first tick only",
       0,
       3,
       {{N428, 1, 0, 14, 0x13}, {0, 0, 0, 14, 0x22}},
       PERIOD,
       {1700, 1700, 1700, 1708, 1708, 1708}},
      {"S3M Fxx, FFx fine, FEx extra fine, memory",
       0,
       3,
       {{N428, 1, 0, 19, 0x02},
        {0, 0, 0, 19, 0xF1},
        {0, 0, 0, 19, 0xE3},
        {0, 0, 0, 19, 0}},
       PERIOD,
       {1712, 1704, 1696, 1692, 1692, 1692, 1689, 1689, 1689, 1686, 1686,
        1686}},
      {"S3M E takes the parameter last given to D",
       0,
       3,
       {{N428, 1, 0, 17, 0x01}, {0, 0, 0, 18, 0}},
       PERIOD,
       {1712, 1712, 1712, 1712, 1716, 1720}},
      {"XM 1xx keeps its own memory",
       XM_LINEAR,
       3,
       {{C4, 1, 0, 30, 3}, {0, 0, 0, 30, 0}},
       LINEAR_PERIOD,
       {4608, 4596, 4584, 4584, 4572, 4560}},
      {"XM X1x extra fine slide: one linear unit per step",
       XM_LINEAR,
       2,
       {{C4, 1, 0, 39, 0x13}, {0, 0, 0, 39, 0x10}},
       LINEAR_PERIOD,
       {4605, 4605, 4602, 4602}},
      {"Tone portamento slides to the target and stops there",
       0,
       4,
       {{N428, 1, 0, 0, 0}, {hz(400), 0, 0, 3, 5}, {0, 0, 0, 3, 0}},
       PERIOD,
       {1712, 1712, 1712, 1712, 1712, 1692, 1672, 1652, 1652, 1632, 1612,
        1600}},
      {"MOD 3xx with no target ever set keeps the pitch",
       0,
       3,
       {{hz(400), 1, 0, 0, 0}, {0, 0, 0, 3, 8}},
       PERIOD,
       {1600, 1600, 1600, 1600, 1600, 1600}},
      {"MOD: a target once reached is cleared; a later 3xx keeps the pitch",
       0,
       3,
       {{N428, 1, 0, 0, 0},
        {hz(400), 0, 0, 3, 20},
        {hz(450), 1, 0, 0, 0},
        {0, 0, 0, 3, 0}},
       PERIOD,
       {1712, 1712, 1712, 1712, 1632, 1600, 1800, 1800, 1800, 1800, 1800,
        1800}},
      {"XM tone portamento on a silent channel never starts the note",
       XM_LINEAR,
       3,
       {{C4, 1, 0, 3, 8}, {0, 0, 0, 3, 0}, {C4, 1, 0xF4, 0, 0}},
       GAIN,
       {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"XM tremor counts later ticks only and leaves the volume off",
       XM_LINEAR,
       6,
       {{C4, 1, 0, 20, 0x21}, {0, 0, 0, 20, 0}, {}},
       VOLUME,
       {64, 64, 64, 64, 0, 0, 0, 64, 64, 64, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"XM volume-column portamento (Fx) moves 16x per unit",
       XM_LINEAR,
       3,
       {{C4, 1, 0, 0, 0}, {C4 + 12, 0, 0xF1, 0, 0}},
       LINEAR_PERIOD,
       {4608, 4608, 4608, 4608, 4544, 4480}},
      {"MOD vibrato: depth/32 quarter periods, no change on tick 0",
       0,
       6,
       {{N428, 1, 0, 4, 0x48}},
       PERIOD,
       {1712, 1712 + (sine(0) * 8 >> 5), 1712 + (sine(4) * 8 >> 5),
        1712 + (sine(8) * 8 >> 5), 1712 + (sine(12) * 8 >> 5),
        1712 + (sine(16) * 8 >> 5)}},
      {"S3M fine vibrato is a quarter as deep",
       0,
       4,
       {{N428, 1, 0, 27, 0x88}},
       PERIOD,
       {1712, 1712 + (sine(0) * 8 >> 7), 1712 + (sine(8) * 8 >> 7),
        1712 + (sine(16) * 8 >> 7)}},
      {"Vibrato waveform E41 (ramp down)",
       0,
       3,
       {{N428, 1, 0, 14, 0x41}, {0, 0, 0, 4, 0x88}},
       PERIOD,
       {1712, 1712, 1712, 1712, 1712 + (255 * 8 >> 5),
        1712 + ((255 - 64) * 8 >> 5)}},
      {"Arpeggio: base, x, y on ticks 0, 1, 2 and round again",
       0,
       6,
       {{N428, 1, 0, 0, 0x47}},
       PERIOD,
       {1712, semitones_up(1712, 4), semitones_up(1712, 7), 1712,
        semitones_up(1712, 4), semitones_up(1712, 7)}},
      {"XM arpeggio in linear periods",
       XM_LINEAR,
       3,
       {{C4, 1, 0, 0, 0x37}},
       LINEAR_PERIOD,
       {4608, 4608 - 3 * 64, 4608 - 7 * 64}},
      {"Sample relative note and finetune set the XM period",
       XM_LINEAR,
       1,
       {{C4, 1, 0, 0, 0}, {C4, 1, 0, 14, 0x5C}},
       LINEAR_PERIOD,
       {4608, 4608 - (12 * 16 - 128) / 2}},

      {"MOD 5xy: tone portamento goes on beside the volume slide",
       0,
       3,
       {{N428, 1, 0, 0, 0}, {hz(400), 0, 0, 3, 4}, {0, 0, 0, 5, 0x02}},
       PERIOD,
       {1712, 1712, 1712, 1712, 1696, 1680, 1680, 1664, 1648}},
      {"S3M Lxy: tone portamento with the S3M volume slide",
       0,
       3,
       {{N428, 1, 0, 0, 0}, {hz(400), 0, 0, 3, 4}, {0, 0, 0, 23, 0x01}},
       PERIOD,
       {1712, 1712, 1712, 1712, 1696, 1680, 1680, 1664, 1648}},
      {"S3M Jxy arpeggio keeps its parameter",
       0,
       3,
       {{N428, 1, 0, 21, 0x47}, {0, 0, 0, 21, 0}},
       PERIOD,
       {1712, semitones_up(1712, 4), semitones_up(1712, 7), 1712,
        semitones_up(1712, 4), semitones_up(1712, 7)}},
      {"XM 2xx slides down",
       XM_LINEAR,
       3,
       {{C4, 1, 0, 31, 3}},
       LINEAR_PERIOD,
       {4608, 4620, 4632}},
      {"XM E1x/E2x fine slides with memory",
       XM_LINEAR,
       1,
       {{C4, 1, 0, 14, 0x112}, {0, 0, 0, 14, 0x110}, {0, 0, 0, 14, 0x123}},
       LINEAR_PERIOD,
       {4600, 4592, 4604}},
      {"Glissando E31: the portamento moves in semitones",
       0,
       4,
       {{N428, 1, 0, 14, 0x31}, {hz(381), 0, 0, 3, 8}},
       PERIOD,
       {1712, 1712, 1712, 1712, 1712,
        static_cast<int>(lround(1524 * pow(2.0, 2 / 12.0))),
        static_cast<int>(lround(1524 * pow(2.0, 1 / 12.0))),
        static_cast<int>(lround(1524 * pow(2.0, 1 / 12.0)))}},
      // Volume.
      {"MOD Axy: x up or y down on later ticks, clamped",
       0,
       4,
       {{N428, 1, 0x10 + 40, 10, 0x03},
        {0, 0, 0, 10, 0x20},
        {0, 0, 0, 10, 0xF0}},
       VOLUME,
       {40, 37, 34, 31, 31, 33, 35, 37, 37, 52, 64, 64}},
      {"S3M DxF/DFy fine on tick 0, D0y later, memory",
       0,
       3,
       {{N428, 1, 0x10 + 20, 17, 0x3F},
        {0, 0, 0, 17, 0x02},
        {0, 0, 0, 17, 0},
        {0, 0, 0, 17, 0xF2}},
       VOLUME,
       {23, 23, 23, 23, 21, 19, 19, 17, 15, 13, 13, 13}},
      {"XM A00 reuses the last volume slide",
       XM_LINEAR,
       3,
       {{C4, 1, 0, 34, 0x04}, {0, 0, 0, 34, 0}},
       VOLUME,
       {64, 60, 56, 56, 52, 48}},
      {"Tremolo adds sine x depth / 64 on later ticks",
       0,
       5,
       {{N428, 1, 0x10 + 32, 7, 0x48}},
       VOLUME,
       {32, 32 + (sine(0) * 8 >> 6), 32 + (sine(4) * 8 >> 6),
        32 + (sine(8) * 8 >> 6), 32 + (sine(12) * 8 >> 6)}},
      {"Note cut ECx silences at tick x",
       0,
       4,
       {{N428, 1, 0, 14, 0xC2}},
       VOLUME,
       {64, 64, 0, 0}},
      {"Tremor: on x+1 ticks, off y+1, across rows",
       0,
       4,
       {{N428, 1, 0, 20, 0x12}, {0, 0, 0, 20, 0}},
       VOLUME,
       {64, 64, 0, 0, 0, 64, 64, 0}},
      {"Retrigger with volume slide every y ticks (Q/R)",
       0,
       6,
       {{N428, 1, 0, 24, 0x22}},
       VOLUME,
       {64, 64, 62, 62, 60, 60}},
      {"Set volume clamps to 64", 0, 1, {{N428, 1, 0, 12, 70}}, VOLUME, {64}},
      {"Fine volume slides EAx/EBx once a row",
       0,
       2,
       {{N428, 1, 0x10 + 32, 14, 0xA4}, {0, 0, 0, 14, 0xB8}},
       VOLUME,
       {36, 36, 28, 28}},
      {"XM volume column: slide down, up, fine down, fine up",
       XM_LINEAR,
       2,
       {{C4, 1, 0x10 + 32, 0, 0},
        {0, 0, 0x63, 0, 0},
        {0, 0, 0x72, 0, 0},
        {0, 0, 0x84, 0, 0},
        {0, 0, 0x91, 0, 0}},
       VOLUME,
       {32, 32, 32, 29, 29, 31, 27, 27, 28, 28}},
      {"A sample number without a note resets the volume",
       0,
       1,
       {{N428, 1, 0x10 + 10, 0, 0}, {0, 1, 0, 0, 0}},
       VOLUME,
       {10, 64}},
      {"XM: an instrument without a note resets the volume",
       XM_LINEAR,
       1,
       {{C4, 1, 0x10 + 10, 0, 0}, {0, 1, 0, 0, 0}},
       VOLUME,
       {10, 64}},
      {"Global volume: set, then H slides it",
       0,
       3,
       {{N428, 1, 0, 28, 32}, {0, 0, 0, 35, 0x02}, {0, 0, 0, 35, 0}},
       GLOBAL,
       {32, 32, 32, 32, 30, 28, 28, 26, 24}},
      {"Global volume scales the output",
       0,
       1,
       {{N428, 1, 0, 28, 16}},
       GAIN,
       {16}},

      {"MOD 6xy: the volume slides beside the vibrato",
       0,
       3,
       {{N428, 1, 0, 4, 0x48}, {0, 0, 0, 6, 0x01}},
       VOLUME,
       {64, 64, 64, 64, 63, 62}},
      {"S3M Kxy: vibrato with the S3M volume slide",
       0,
       3,
       {{N428, 1, 0, 4, 0x48}, {0, 0, 0, 22, 0x02}},
       VOLUME,
       {64, 64, 64, 64, 62, 60}},
      {"S3M Rxy tremolo",
       0,
       3,
       {{N428, 1, 0x10 + 32, 25, 0x48}},
       VOLUME,
       {32, 32 + (sine(0) * 8 >> 6), 32 + (sine(4) * 8 >> 6)}},
      {"Tremolo waveform E72 (square)",
       0,
       3,
       {{N428, 1, 0x10 + 32, 14, 0x72}, {0, 0, 0, 7, 0x48}},
       VOLUME,
       {32, 32, 32, 32, 32 + (255 * 8 >> 6), 32 + (255 * 8 >> 6)}},
      {"XM 5xy and 6xy share the A memory",
       XM_LINEAR,
       2,
       {{C4, 1, 0, 34, 0x02}, {0, 0, 0, 32, 0}, {0, 0, 0, 33, 0}},
       VOLUME,
       {64, 62, 62, 60, 60, 58}},
      {"XM EBx fine volume down with memory",
       XM_LINEAR,
       1,
       {{C4, 1, 0, 14, 0x144}, {0, 0, 0, 14, 0x140}},
       VOLUME,
       {60, 56}},
      {"S3M Txx sets the tempo, below 0x20 ignored",
       0,
       1,
       {{N428, 1, 0, 26, 0x96}, {0, 0, 0, 26, 0x10}},
       TEMPO,
       {150, 150}},
      {"S3M Axx sets the speed",
       0,
       6,
       {{N428, 1, 0, 16, 2}, {}, {}},
       ROW,
       {0, 0, 1, 1, 2, 2}},
      {"Stereo control SA8 mirrors the pan",
       0,
       1,
       {{N428, 1, 0, 8, 64}, {0, 0, 0, 14, 0x108}},
       PAN,
       {64, 191}},
      // Panning.
      {"Pans: 8xx, E8x, S3M Xxx, XM Pxy slide",
       0,
       3,
       {{N428, 1, 0, 8, 0x40},
        {0, 0, 0, 14, 0x8F},
        {0, 0, 0, 29, 0x40},
        {0, 0, 0, 38, 0x20}},
       PAN,
       {64, 64, 64, 255, 255, 255, 128, 128, 128, 128, 130, 132}},
      {"XM volume column pan (x * 16) and pan slide",
       XM_LINEAR,
       2,
       {{C4, 1, 0xC4, 0, 0},
        {0, 0, 0xE3, 0, 0},
        {0, 0, 0xCF, 0, 0},
        {0, 0, 0xC0, 0, 0}},
       PAN,
       {64, 64, 64, 67, 240, 240, 0, 0}},

      // Order list, rows and timing.
      {"Set speed (F03) and tempo (F96)",
       0,
       6,
       {{N428, 1, 0, 15, 3}, {0, 0, 0, 15, 0x96}, {}},
       ROW,
       {0, 0, 0, 1, 1, 1, 2, 2, 2}},
      {"Pattern loop E6x: mark, then loop x times",
       0,
       1,
       {{N428, 1, 0, 14, 0x60}, {}, {0, 0, 0, 14, 0x62}, {}},
       ROW,
       {0, 1, 2, 0, 1, 2, 0, 1, 2, 3}},
      {"Pattern loop without a mark loops to row 0",
       0,
       1,
       {{N428, 1, 0, 0, 0}, {0, 0, 0, 14, 0x61}, {}},
       ROW,
       {0, 1, 0, 1, 2}},
      {"Pattern delay EEx plays the row x more times",
       0,
       2,
       {{N428, 1, 0, 0, 0}, {0, 0, 0, 14, 0xE2}, {}},
       ROW,
       {0, 0, 1, 1, 1, 1, 1, 1, 2, 2}},
      {"Period-style: a fine slide repeats on each delay pass",
       0,
       1,
       {{N428, 1, 0x10 + 32, 14, 0xA4}, {}},
       VOLUME,
       {36, 40, 40},
       {{0, 0, 0, 14, 0xE1}, {}}},
      {"XM: one first tick per delayed row",
       XM_LINEAR,
       1,
       {{C4, 1, 0x10 + 32, 14, 0x134}, {}},
       VOLUME,
       {36, 36, 36},
       {{0, 0, 0, 14, 0xE1}, {}}},
      {"Position jump and pattern break on one row both apply",
       0,
       1,
       {{N428, 1, 0, 11, 0}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}},
       ROW,
       {0, 12, 0, 12},
       {{0, 0, 0, 13, 0x12}},
       1},
  };
}

// Turns one tick's state into the integer the tables hold. Periods are worked back from the
// frequency that plays, so vibrato and arpeggio show up in them as well as slides.
int field_of(const TickState &t, Field f) {
  switch (f) {
    case PERIOD:
      // At 8363.4 Hz this gives 1712. A frequency of 0 is reported as period 0 instead of being
      // divided by.
      return t.freq > 0 ? static_cast<int>(lround(4.0 * 3579546 / t.freq)) : 0;
    case LINEAR_PERIOD:
      // An octave is 768 units and a semitone 64, and higher notes have smaller periods: 8363 Hz
      // gives 4608 and 16726 Hz gives 3840. The frequency must be above 0 for the logarithm to be
      // finite.
      return static_cast<int>(lround(4608 - 768 * log2(t.freq / 8363.0)));
    case VOLUME:
      return t.volume;
    case GAIN:
      // The loudness after global volume and envelopes, in 64ths. VOLUME stays at the channel's
      // own value, so a note at volume 64 under global volume 16 reads 64 there and 16 here.
      return t.gain64;
    case PAN:
      return t.pan;
    case GLOBAL:
      return t.global;
    case TEMPO:
      return t.tempo;
    default:
      // ROW ends up here, as does any Field without a case of its own.
      return t.row;
  }
}

// Builds each case's module, runs as many ticks as the table has values and compares the chosen
// field as one list.
TEST(MusicSequencer, EffectTables) {
  for (const TickCase &c : cases()) {
    // All cases share one test, so the trace is what puts the case's name in a failure message.
    SCOPED_TRACE(c.name);
    JGMOD *m = module_of(c.flags, c.speed, c.rows, c.second);
    if (c.flags & JGM_FLAG_XM) {
      // In an XM module this field acts as a finetune centred on 128, which leaves C-4 at exactly
      // 4608. The E5C case shows the scale: (12 * 16 - 128) / 2 = 32 units, giving 4576.
      m->sample_infos[0].rate = 128;
      m->sample_infos[0].relative_note = 0;
    }
    int n = static_cast<int>(c.expected.size());
    std::vector<TickState> ticks = run_ticks(m, n, 0, c.loop);
    // run_ticks returns fewer states when the module ends early, so a short run is reported as a
    // length error before any values are compared.
    ASSERT_EQ(static_cast<int>(ticks.size()), n);
    std::vector<int> got;
    for (const TickState &t : ticks) got.push_back(field_of(t, c.field));
    // Comparing whole vectors prints both lists on a failure, which shows the tick where they
    // part.
    EXPECT_EQ(got, c.expected);
    destroy_jgm_module(m);
  }
}

// Global volume runs from 0 to 64: a module's header, the set effect and the
// slide all play what lies above 64 as full volume, never louder.
TEST(MusicSequencer, GlobalVolumeAbove64PlaysAsFull) {
  const struct {
    const char *what;
    // Written over the value module_of set. The "set to" cases start from 10, so a result of 64
    // can only come from the effect.
    int header;  // the module's global volume
    Cell cell;
    // One list serves both checks because the note plays at volume 64, where the gain 64 * global
    // / 64 is the global volume itself.
    std::vector<int> global;  // per tick, and the gain in 64ths with it
  } cases[] = {
      {"63 in the header", 63, {N428, 1, 0, 0, 0}, {63, 63, 63, 63}},
      {"64 in the header", 64, {N428, 1, 0, 0, 0}, {64, 64, 64, 64}},
      {"65 in the header", 65, {N428, 1, 0, 0, 0}, {64, 64, 64, 64}},
      {"65535 in the header", 0xFFFF, {N428, 1, 0, 0, 0}, {64, 64, 64, 64}},
      {"set to 64", 10, {N428, 1, 0, 28, 64}, {64, 64, 64, 64}},
      {"set to 65", 10, {N428, 1, 0, 28, 65}, {64, 64, 64, 64}},
      {"a slide up stops at 64", 62, {N428, 1, 0, 35, 0x10}, {62, 63, 64, 64}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    JGMOD *m = module_of(0, 4, {c.cell});
    // Has to be set before run_ticks, which starts the sequencer from the module's header.
    m->global_volume = c.header;
    std::vector<int> global, gain;
    for (const TickState &t : run_ticks(m, 4)) {
      global.push_back(t.global);
      gain.push_back(t.gain64);
    }
    EXPECT_EQ(global, c.global);
    // Checks the output as well as the stored value, so a global volume that reads 64 but still
    // plays louder would fail here.
    EXPECT_EQ(gain, c.global);
    destroy_jgm_module(m);
  }
}

// A module made for the PAL Amiga: the same periods, slides, vibrato and
// arpeggio tick by tick, every frequency scaled by the PAL clock.
TEST(MusicSequencer, PalClockScalesFrequenciesOnly) {
  // One row for each way of changing the pitch, four ticks a row: slide up, vibrato, tone
  // portamento towards quarter period 1280, then arpeggio.
  const std::vector<Cell> rows = {{N428, 1, 0, 1, 3},
                                  {0, 0, 0, 4, 0x46},
                                  {hz(320), 0, 0, 3, 8},
                                  {0, 0, 0, 0, 0x37}};
  JGMOD *ntsc = module_of(0, 4, rows);
  JGMOD *pal = module_of(JGM_FLAG_PAL_CLOCK, 4, rows);
  std::vector<TickState> a = run_ticks(ntsc, 16), b = run_ticks(pal, 16);
  ASSERT_EQ(a.size(), 16u);
  // The loop below indexes b with a's positions, so both lengths must be known first.
  ASSERT_EQ(b.size(), 16u);
  // The ratio is about 0.9909 on all 16 ticks. If a slide or the vibrato depended on the clock,
  // the two runs would drift apart after the first tick.
  for (size_t i = 0; i < a.size(); i++)
    EXPECT_NEAR(b[i].freq, a[i].freq * 3546895.0 / 3579546.0, 1e-6) << i;
  // The loop only compares the two runs with each other. This ties them to an absolute pitch.
  EXPECT_NEAR(b[0].freq, 3546895.0 / 428, 0.5);  // C-2: 8287 Hz
  destroy_jgm_module(ntsc);
  destroy_jgm_module(pal);
}

// XM Lxx sets the volume envelope's position, and the panning envelope's
// only when the volume envelope has its sustain on (FastTracker 2's rule).
TEST(MusicSequencer, XmEnvelopePositionMovesPanningWithSustainOnly) {
  // Both passes run the same rows, with L10 on the second. Only the volume envelope differs, and
  // it alone decides whether the panning envelope jumps.
  for (bool sustain : {false, true}) {
    SCOPED_TRACE(sustain ? "volume sustain on" : "no volume envelope");
    JGMOD *m = module_of(XM_LINEAR, 6, {{C4, 1, 0, 0, 0}, {0, 0, 0, 37, 16}});
    m->sample_infos[0].rate = 128;
    INSTRUMENT_INFO &ins = m->instruments[0];
    ins.pan_points = 2;
    ins.pan_flags = 1;
    // Only the second point is filled in. The first is expected to be position 0 with value 0, so
    // the envelope climbs from 0 to 64 over 20 ticks.
    ins.pan_env_pos[1] = 20;
    ins.pan_env_value[1] = 64;
    if (sustain) {
      ins.vol_points = 2;
      // Bit 1 switches the envelope on and bit 2 its sustain. The sustain point sits at position
      // 100, which 12 ticks do not reach even after the jump, so it is the flag that counts and
      // not a held position.
      ins.vol_flags = 3;
      ins.vol_env_pos[1] = 100;
      // A flat envelope at full value, there only to carry the sustain flag.
      ins.vol_env_value[0] = ins.vol_env_value[1] = 64;
      ins.vol_sustain_begin = ins.vol_sustain_end = 1;
    }
    std::vector<TickState> ticks = run_ticks(m, 12);
    ASSERT_EQ(ticks.size(), 12u);
    for (int t = 0; t < 12; t++) {
      // Tick 6 would be at position 6 but L10 moves it to 16, and it counts on from there.
      int at = sustain && t >= 6 ? t + 10 : t;  // L10 on the second row
      // Position 16 gives 64 * 16 / 20 = 51, which pans to 128 + 19 * 4 = 204. From position 20 on
      // the formula reaches 256 or more, and the cap at 255 then matches an envelope resting on
      // its last point.
      int env = 64 * at / 20;
      EXPECT_EQ(ticks[t].pan, std::min(255, 128 + (env - 32) * 128 / 32)) << t;
    }
    destroy_jgm_module(m);
  }
}

// The frequency itself, not only the period it stands for.
TEST(MusicSequencer, FrequencyTables) {
  EXPECT_NEAR(seq_frequency(1712, false), 8363.4, 0.1);
  // Note numbers here count from 0, so 48 is the C-4 that cells write as 49, and 60 is one octave
  // above it.
  EXPECT_NEAR(seq_frequency(seq_xm_period(48, 0, true), true), 8363.0, 1e-9);
  EXPECT_NEAR(seq_frequency(seq_xm_period(60, 0, true), true), 16726.0, 1e-9);
  // XM Amiga periods: 8363 Hz at C-4 as in FastTracker 2 (libxmp and
  // libopenmpt agree), not the Amiga clock's 8363.4; linear ones unchanged.
  EXPECT_NEAR(seq_xm_frequency(seq_xm_period(48, 0, false), false), 8363.0,
              1e-9);
  EXPECT_NEAR(seq_xm_frequency(seq_xm_period(60, 0, false), false), 16726.0,
              10);
  // Compared for equality, not within a tolerance: for linear periods both functions must return
  // the very same double.
  EXPECT_EQ(seq_xm_frequency(seq_xm_period(53, 0, true), true),
            seq_frequency(seq_xm_period(53, 0, true), true));
  // Finetune 127: just under a semitone up in both tables.
  double up = pow(2.0, 127.0 / 1536.0);
  // A semitone is 128 finetune steps, so an octave is 1536. The expected pitch is about 8856 Hz,
  // where one linear unit is about 8 Hz. Finetune 127 is worth 63.5 units, so a tolerance of 6
  // lets the half unit round either way.
  EXPECT_NEAR(seq_frequency(seq_xm_period(48, 127, true), true), 8363.0 * up,
              6);
  EXPECT_NEAR(seq_xm_frequency(seq_xm_period(48, 127, false), false),
              8363.0 * up, 6);
  // A sample tuned to 16726 Hz plays C-2 an octave up.
  EXPECT_EQ(seq_period_of_note_hz(N428, 16726), 856);
}

// Ticks last rate * 5 / (2 * tempo) frames, the fraction carried over.
TEST(MusicSequencer, TickLengthCarriesTheFraction) {
  Sequencer *s = new Sequencer;
  JGMOD *m = module_of(0, 6, {{N428, 1, 0, 0, 0}});
  seq_start(s, m, 0);
  // At 125 a tick is exactly 882 frames. The other tempos leave a fraction: 127 gives 868.11.
  for (int tempo : {125, 127, 150, 33, 255}) {
    // Set after seq_start, on the running state, because this test is about tick lengths and not
    // about the tempo effects.
    s->tempo = tempo;
    // The caller owns the remainder and must hand the same variable to each call. Starting it at 0
    // for each tempo is what lets the total below come out exact.
    int carry = 0;
    long long total = 0;
    for (int i = 0; i < 2 * tempo; i++) {
      int f = seq_tick_frames(s, 44100, &carry);
      // A tick may be rounded down or be one frame longer, nothing else, so the carried fraction
      // is spread out and not paid back in one long tick.
      EXPECT_GE(f, 44100 * 5 / (2 * tempo));
      EXPECT_LE(f, 44100 * 5 / (2 * tempo) + 1);
      total += f;
    }
    // At tempo 127 the 254 ticks must add up to 220500 frames: 226 of 868 and 28 of 869. Dropping
    // the fraction would lose those 28 frames.
    EXPECT_EQ(total, 5 * 44100) << tempo;  // exactly 2*tempo ticks in 5 s
  }
  delete s;
  destroy_jgm_module(m);
}

// XM envelopes at one tick per row: rows are ticks.
struct EnvelopeCase {
  const char *name;
  std::vector<int> vol_pos, vol_value;
  // In vol_flags bit 1 is on, bit 2 sustain and bit 4 loop. Sustain and loop fields are indexes of
  // points, not positions. In the loop case the end is point 1 at position 2, and reaching it goes
  // straight back to position 0, so its value 0 is not heard and the gain alternates 64, 32.
  int vol_flags, sustain, loop_start, loop_end, fadeout;
  // In the sustain case, value 32 is held until row 6. The envelope then moves on through 24, 16,
  // 8 and 0 while the fade takes away 2 * 8192 / 65536, a quarter, each tick after that: 24, 16 *
  // 3/4 = 12, 8 * 1/2 = 4, then 0.
  int key_off_row;  // -1 none
  Field field;
  std::vector<int> expected;
  // When left empty the instrument gets no panning envelope. The one case that has it climbs 0,
  // 16, 32, 48, 64, where 32 is the centre: the pans are 0, 64, 128 and 192, and the last would be
  // 256 but is capped at 255.
  std::vector<int> pan_pos = {}, pan_value = {};
  int effect_row = -1, command = 0, parameter = 0;
};

TEST(MusicSequencer, XmEnvelopesAndFadeout) {
  const EnvelopeCase cases[] = {
      {"volume envelope interpolates between points",
       {0, 4, 8},
       {64, 32, 0},
       1,
       0,
       0,
       0,
       0,
       -1,
       GAIN,
       {64, 56, 48, 40, 32, 24, 16, 8, 0, 0}},
      {"sustain holds until key off; then fade by 2x fadeout a tick",
       {0, 4, 8},
       {64, 32, 0},
       3,
       1,
       0,
       0,
       8192,
       6,
       GAIN,
       {64, 56, 48, 40, 32, 32, 24, 12, 4, 0}},
      {"loop: from the loop end back to the loop start",
       {0, 2, 4},
       {64, 0, 64},
       5,
       0,
       0,
       1,
       0,
       -1,
       GAIN,
       {64, 32, 64, 32, 64}},
      {"key off without a volume envelope: silent at once",
       {0},
       {64},
       0,
       0,
       0,
       0,
       0,
       2,
       GAIN,
       {64, 64, 0, 0}},
      {"panning envelope swings the pan around the centre",
       {0},
       {64},
       0,
       0,
       0,
       0,
       0,
       -1,
       PAN,
       {0, 64, 128, 192, 255},
       {0, 4},
       {0, 64}},
  };
  for (const EnvelopeCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Cell> rows(c.expected.size());
    rows[0] = {C4, 1, 0, 0, 0};
    // Note -2 is a key off, which releases the sustain and starts the fade. It differs from -1,
    // the note cut.
    if (c.key_off_row >= 0) rows[c.key_off_row].note = -2;
    if (c.effect_row >= 0) {
      rows[c.effect_row].command = c.command;
      rows[c.effect_row].parameter = c.parameter;
    }
    JGMOD *m = module_of(XM_LINEAR, 1, rows);
    // The sample's finetune is left alone here, because these cases compare gain and pan and not
    // pitch.
    INSTRUMENT_INFO &ins = m->instruments[0];
    ins.vol_points = static_cast<int>(c.vol_pos.size());
    for (size_t i = 0; i < c.vol_pos.size(); i++) {
      ins.vol_env_pos[i] = c.vol_pos[i];
      ins.vol_env_value[i] = c.vol_value[i];
    }
    ins.vol_flags = c.vol_flags;
    // Sustain begins and ends on the same point, so the envelope stands still there until the key
    // is released.
    ins.vol_sustain_begin = ins.vol_sustain_end = c.sustain;
    ins.vol_loop_start = c.loop_start;
    ins.vol_loop_end = c.loop_end;
    ins.fadeout = c.fadeout;
    if (!c.pan_pos.empty()) {
      ins.pan_points = static_cast<int>(c.pan_pos.size());
      ins.pan_flags = 1;
      for (size_t i = 0; i < c.pan_pos.size(); i++) {
        ins.pan_env_pos[i] = c.pan_pos[i];
        ins.pan_env_value[i] = c.pan_value[i];
      }
    }
    std::vector<TickState> ticks =
        run_ticks(m, static_cast<int>(c.expected.size()));
    std::vector<int> got;
    for (const TickState &t : ticks) got.push_back(field_of(t, c.field));
    // No separate length check is needed, as vectors of different sizes are unequal.
    EXPECT_EQ(got, c.expected);
    destroy_jgm_module(m);
  }
}

// Sample positions: frames advance by freq / rate per frame.
TEST(MusicSequencer, SamplePositions) {
  // About 0.19 sample frames per output frame, so a tick of 882 frames moves the position by about
  // 167.
  const double step = amiga_freq(1712) / 44100.0;  // 882-frame ticks
  auto advanced = [&](int ticks) {
    return static_cast<int>(ticks * 882 * step);
  };
  struct Case {
    const char *name;
    std::vector<Cell> rows;
    int speed;
    // Positions at each tick, with two special values: -1 is a voice that has stopped, and -2 only
    // asks for a position past the previous tick's, for when a slide has changed the speed.
    std::vector<int> expected;
  } cases[] = {
      {"a note plays from frame 0",
       {{N428, 1, 0, 0, 0}},
       3,
       {0, advanced(1), advanced(2)}},
      {"sample offset 9xx starts at xx * 256",
       {{N428, 1, 0, 9, 2}},
       2,
       {512, 512 + advanced(1)}},
      {"retrigger E92 restarts every 2 ticks",
       {{N428, 1, 0, 14, 0x92}},
       5,
       {0, advanced(1), 0, advanced(1), 0}},
      {"tone portamento does not restart the sample",
       {{N428, 1, 0, 0, 0}, {hz(400), 0, 0, 3, 1}},
       2,
       {0, advanced(1), advanced(2), -2}},
      {"note delay ED1 starts the note on tick 1",
       {{N428, 1, 0, 0, 0}, {N428, 1, 0, 14, 0xD1}},
       2,
       {0, advanced(1), advanced(2), 0}},
      {"an offset past an unlooped sample's end is silence",
       {{N428, 2, 0, 9, 4}},
       1,
       {-1}},
      {"note cut (-1) stops the voice",
       {{N428, 1, 0, 0, 0}, {-1, 0, 0, 0, 0}},
       1,
       {0, -1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    JGMOD *m = module_of(0, c.speed, c.rows);
    // Becomes sample 2, beside the one module_of provides. It has 1000 frames and no loop, so
    // offset 4 * 256 = 1024 lies past its end.
    add_saw_sample(m, 1000, false);
    std::vector<TickState> ticks =
        run_ticks(m, static_cast<int>(c.expected.size()));
    ASSERT_EQ(ticks.size(), c.expected.size());
    for (size_t i = 0; i < ticks.size(); i++) {
      // Looks back at the tick before, so -2 must not be the first value of a list.
      if (c.expected[i] == -2) {  // "later than the tick before"
        EXPECT_GT(ticks[i].pos, ticks[i - 1].pos) << "tick " << i;
      } else {
        // advanced() cuts off the fraction of the position, so a difference of 1 is allowed.
        EXPECT_NEAR(ticks[i].pos, c.expected[i], 1) << "tick " << i;
      }
    }
    destroy_jgm_module(m);
  }
}

// At speed 3 a row has ticks 0 to 2, so a delay to tick 3 does not come due. Running six ticks
// also covers the next row, where the note must not turn up late.
TEST(MusicSequencer, XmNoteDelayAtTheSpeedNeverPlays) {
  JGMOD *m = module_of(XM_LINEAR, 3, {{C4, 1, 0, 14, 0xD3}, {}});
  for (const TickState &t : run_ticks(m, 6)) EXPECT_EQ(t.gain64, 0);
  destroy_jgm_module(m);
}

// The instrument has no volume envelope, so the key off at tick 2 silences the note at once
// instead of fading it.
TEST(MusicSequencer, KeyOffEffectAtItsTick) {
  JGMOD *m = module_of(XM_LINEAR, 4, {{C4, 1, 0, 36, 2}});
  std::vector<int> got;
  for (const TickState &t : run_ticks(m, 4)) got.push_back(t.gain64);
  EXPECT_EQ(got, (std::vector<int>{64, 64, 0, 0}));
  destroy_jgm_module(m);
}

// Where the module ends: after its last order with loop 0, at the restart
// position with loop 1, and at a jump back with loop 0.
TEST(MusicSequencer, EndAndRestart) {
  JGMOD *m = jgm_new_module(1, 0);
  m->speed = 1;
  add_saw_sample(m, 100, true);
  // Three patterns of two rows, played in order, so each position in the song is visited for one
  // tick at speed 1.
  for (int p = 0; p < 3; p++) jgm_add_pattern(m, 2);
  for (int p = 0; p < 3; p++) jgm_add_order(m, p);
  // An index into the order list. It is 1 and not 0 so that a restart can be told from starting
  // over.
  m->restart_pos = 1;
  *jgm_note(m, 0, 0, 0) = {1, N428, 0, 0, 0};
  // Packs the position into one number: 21 is order 2, row 1. The module is reused between calls,
  // so a later call sees the jump added to it.
  auto orders = [&](int loop, int ticks) {
    std::vector<int> got;
    for (const TickState &t : run_ticks(m, ticks, 0, loop))
      got.push_back(t.order * 10 + t.row);
    return got;
  };
  // Asks for 20 ticks and gets 6, which shows that the run stops at the end of the song.
  EXPECT_EQ(orders(0, 20), (std::vector<int>{0, 1, 10, 11, 20, 21}));
  EXPECT_EQ(orders(1, 10),
            (std::vector<int>{0, 1, 10, 11, 20, 21, 10, 11, 20, 21}));
  *jgm_note(m, 2, 0, 0) = {0, 0, 0, 11, 0};  // jump back to order 0
  // Row 20 still plays in full. The jump then skips row 21, and as it leads back to an order
  // already played, it ends the song with loop 0.
  EXPECT_EQ(orders(0, 20), (std::vector<int>{0, 1, 10, 11, 20}));
  destroy_jgm_module(m);
}

// Whatever the reader accepts, the sequencer survives: wild parameters on
// every effect code with odd counts and an empty sample.
TEST(MusicSequencer, SurvivesWildModules) {
  // Covers the three ways of handling pitch: notes in Hz, XM with linear periods and XM with Amiga
  // periods.
  for (int flags : {0, XM_LINEAR, JGM_FLAG_XM | JGM_FLAG_AMIGA_FREQ}) {
    JGMOD *m = jgm_new_module(3, flags);
    m->speed = 3;
    // A sample with no data at all, so that notes on sample 1 have nothing to play.
    jgm_add_sample(m, nullptr, 0, 8);
    add_saw_sample(m, 50, true);
    if (flags & JGM_FLAG_XM) {
      jgm_add_instrument(m, 7);  // past the samples: takes the last one
      INSTRUMENT_INFO &ins = m->instruments[0];
      ins.vol_points = 3;
      // Envelope, sustain and loop are all on, so each of the bad values below is put to use.
      ins.vol_flags = 7;
      ins.vol_env_pos[1] = 0;  // positions not increasing
      // The envelope has only three points, so this index and the two loop indexes lie far past
      // its end.
      ins.vol_sustain_begin = 200;
      ins.vol_loop_start = 90;
      ins.vol_loop_end = 250;
      ins.fadeout = 65535;
    }
    jgm_add_pattern(m, 0);  // a pattern without rows is skipped
    int p = jgm_add_pattern(m, 64);
    // The pattern without rows comes first in the order list, so it is met at the start and again
    // if the song returns there.
    jgm_add_order(m, 0);
    jgm_add_order(m, p);
    // A fixed seed, reset for each set of flags, makes the same notes on each run, so a failure
    // can be repeated.
    unsigned seed = 1;
    for (int r = 0; r < 64; r++)
      for (int c = 0; c < 3; c++) {
        // Unsigned arithmetic wraps on overflow by definition, which this generator relies on.
        seed = seed * 1103515245u + 12345u;
        NOTE_INFO *n = jgm_note(m, p, r, c);
        // XM notes run from -2 to 97, taking in key off, note cut and empty. The others run from
        // -1 to 39998 Hz.
        n->note = (flags & JGM_FLAG_XM)
                      ? static_cast<int>(seed >> 8) % 100 - 2
                      : static_cast<int>(seed >> 9) % 40000 - 1;
        // 0 means no sample, 1 is the empty one, 2 the saw and 3 is past the two that were added.
        n->sample = (seed >> 4) % 4;
        n->volume = (seed >> 12) & 0xFF;
        // Rows 0 to 39 go through codes 0 to 39 once, and the last 24 rows repeat codes 0 to 23.
        n->command = r % 40;
        // Even rows get nine bits, so that command 14 also reaches its forms from 0x100 up. Odd
        // rows get eight.
        n->parameter = (seed >> 16) & (r % 2 ? 0xFF : 0x1FF);
      }
    std::vector<int16_t> pcm = render(m, 44100 * 20, 255, 1);
    // With looping on, the full 20 seconds must come back whatever the jumps and breaks do, as two
    // values for each stereo frame.
    EXPECT_EQ(pcm.size(), 2u * 44100 * 20);
    destroy_jgm_module(m);
  }
}

}  // namespace
