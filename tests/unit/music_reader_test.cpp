// Module reader and writer: the object layout byte by byte, the round trip,
// malformed objects, and loading through a datafile.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "authoring/songs/jgm_build.h"
#include "music/jgmod.h"
#include "music/music.h"
#include "platform/memfile.h"
#include "tests/support/support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Builds an object by hand in the order the reader takes it. Multi-byte values go in low byte
// first, so u16(0xBEEF) appends EF then BE, and u32 appends its low half before its high half.
struct ByteWriter {
  Bytes b;
  void u8(int v) { b.push_back(static_cast<unsigned char>(v)); }
  void u16(int v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u32(unsigned v) {
    u16(static_cast<int>(v & 0xFFFF));
    u16(static_cast<int>(v >> 16));
  }
  // Appends exactly n bytes whatever the string's length: a shorter one is padded with zeros, a
  // longer one is cut. The fixed offsets used further down depend on this.
  void text(const char *s, size_t n) {
    for (size_t i = 0; i < n; i++) u8(i < strlen(s) ? s[i] : 0);
  }
  // The fixed header up to the flags; pans and orders follow.
  void header(int orders, int patterns, int channels, int instruments,
              int samples, int flags) {
    // These 18 characters fill the field exactly, so no zero byte separates the signature from the
    // title.
    text("JGMOD 01 module : ", 18);
    text("hand made", 28);
    u16(0xBEEF);  // skipped
    u16(orders);
    u16(patterns);
    u16(channels);
    u16(instruments);
    u16(samples);
    u16(6);    // speed
    u16(125);  // tempo
    u16(64);   // global volume
    u16(0);    // restart
    // The flags end the fixed part at 68 bytes: 18 + 28 for the texts, then eleven 16-bit values.
    // The sums that start with 68 in later tests count from here.
    u16(flags);
  }
};

// Gives back null when the reader refuses the object, with the reason in music_error_text.
// Otherwise the caller owns the module and destroys it. The bytes have to outlive only this call.
JGMOD *read_bytes(const Bytes &bytes) {
  PACKFILE *f = open_memory_reader(&bytes);
  JGMOD *m = read_jgm_module(f);
  pack_fclose(f);
  return m;
}

// The expectation inside does not stop the test, so after a failed write the caller still gets
// whatever bytes were written up to then.
Bytes module_bytes(const JGMOD *m) {
  Bytes bytes;
  PACKFILE *f = open_memory_writer(&bytes);
  EXPECT_EQ(write_jgm_module(f, m), 0);
  pack_fclose(f);
  return bytes;
}

// Period-style: one channel, 8 rows; an empty sample and a looped 16-bit one.
Bytes period_style_object() {
  ByteWriter w;
  w.header(1, 1, 1, 0, 2, 0);
  w.u8(200);  // pan
  w.u8(0);    // order 0 -> pattern 0
  w.u32(0);   // empty sample: 4 bytes in all
  // A non-empty record is 23 bytes ahead of its data: length, loop start and loop end (12),
  // auto-vibrato (4), volume, pan and relative note (3), rate (2), bits and loop flags (2). The
  // length counts frames, so 1000 here means 2000 bytes.
  w.u32(1000);
  w.u32(10);
  w.u32(900);
  w.u8(1), w.u8(2), w.u8(3), w.u8(4);  // auto-vibrato
  w.u8(48);                            // volume
  w.u8(99);                            // pan
  w.u8(0xFF);                          // relative note -1
  w.u16(8363);
  w.u8(16);
  w.u8(1);
  for (int i = 0; i < 1000; i++) w.u16(0x8000 + i);
  w.u16(8);  // rows
  // note: no-op runs, 3 literals, then 5 skipped entries
  w.u8(0x80), w.u8(0x00), w.u8(0x83), w.u16(428), w.u16(0), w.u16(0xFFFF);
  // In a run byte the top bit says literals follow, and the low seven bits are the count. 0x83 is
  // three values, 0x05 skips five entries; 0x80 and 0x00 have count zero and must not move the
  // position. Each stream's counts add up to rows times channels, here 3 + 5 = 8.
  w.u8(0x05);
  w.u8(0x05), w.u8(0x83), w.u8(1), w.u8(2), w.u8(1);  // sample
  w.u8(0x88);                                         // volume
  for (int i = 0; i < 8; i++) w.u8(0x10 + i);
  w.u8(0x08);                             // command: all none
  w.u8(0x81), w.u16(0x1234), w.u8(0x07);  // parameter
  return w.b;
}

// Checks the hand-written bytes against the loaded structures field by field, which a round trip
// alone could not do: a reader and writer that shared a mistake would still agree with each other.
TEST(MusicReader, PeriodStyleLayout) {
  Bytes bytes = period_style_object();
  bytes.push_back(0x77);  // a byte after the last pattern is not read
  PACKFILE *f = open_memory_reader(&bytes);
  JGMOD *m = read_jgm_module(f);
  // Has to be a fatal check, as everything after it dereferences the module.
  ASSERT_NE(m, nullptr) << music_error_text;
  // The reader must stop right behind the last pattern, leaving the stream at the next byte.
  EXPECT_EQ(pack_getc(f), 0x77);
  pack_fclose(f);

  EXPECT_STREQ(m->title, "hand made");
  EXPECT_EQ(m->channel_pans[0], 200);
  EXPECT_EQ(m->speed, 6);
  EXPECT_EQ(m->tempo, 125);
  EXPECT_EQ(m->instrument_count, 0);
  // The empty sample.
  EXPECT_EQ(m->samples[0].len, 0u);
  EXPECT_EQ(m->samples[0].bits, 0);
  // Even a sample without frames gets a data pointer.
  EXPECT_NE(m->samples[0].data, nullptr);
  SAMPLE_INFO zero = {};
  EXPECT_EQ(memcmp(&m->sample_infos[0], &zero, sizeof zero), 0);
  // The 16-bit sample: 2000 data bytes, every field in place.
  const SAMPLE_INFO &s = m->sample_infos[1];
  EXPECT_EQ(s.length, 1000);
  EXPECT_EQ(s.loop_start, 10);
  EXPECT_EQ(s.loop_end, 900);
  EXPECT_EQ(s.vibrato_waveform, 1);
  EXPECT_EQ(s.vibrato_rate, 4);
  EXPECT_EQ(s.volume, 48);
  EXPECT_EQ(s.pan, 99);
  EXPECT_EQ(s.relative_note, -1);
  EXPECT_EQ(s.rate, 8363);
  EXPECT_EQ(s.loop_flags, 1);
  const SAMPLE &smp = m->samples[1];
  EXPECT_EQ(smp.bits, 16);
  // The record's rate of 8363 is expected in SAMPLE_INFO only, not in the SAMPLE's freq. Priority
  // and param are not in the object at all, so the reader has to fill them in.
  EXPECT_EQ(smp.freq, 1000);
  EXPECT_EQ(smp.priority, 192);
  EXPECT_EQ(smp.param, -1);
  EXPECT_EQ(smp.loop_end, 900u);
  // The last frame shows that all the data arrived in the right byte order. The unsigned type
  // matters: as a signed short, 0x83E7 would compare as negative.
  EXPECT_EQ(static_cast<unsigned short *>(smp.data)[999], 0x8000 + 999);
  // The pattern.
  const NOTE_INFO *n = m->patterns[0].notes;
  EXPECT_EQ(m->patterns[0].row_count, 8);
  // Period 428 is turned into a rate, 3579546 / 428 = 8363 rounded down. Zero stays zero, 0xFFFF
  // becomes -1, and the skipped entries read as 0.
  const int notes[8] = {8363, 0, -1, 0, 0, 0, 0, 0};
  const int samples[8] = {0, 0, 0, 0, 0, 1, 2, 1};
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(n[i].note, notes[i]) << i;
    EXPECT_EQ(n[i].sample, samples[i]) << i;
    EXPECT_EQ(n[i].volume, 0x10 + i) << i;
    EXPECT_EQ(n[i].command, 0) << i;
    EXPECT_EQ(n[i].parameter, i == 0 ? 0x1234 : 0) << i;
  }
  destroy_jgm_module(m);
}

// With these flags notes take one byte instead of two, and an instrument record of 204 bytes comes
// before the samples: 96 sample indices, two envelopes of 48 + 5 bytes, and the 16-bit fadeout.
TEST(MusicReader, XmStyleInstrumentsAndKeyOff) {
  ByteWriter w;
  w.header(1, 1, 2, 1, 1, 5);
  w.u8(0), w.u8(255);
  w.u8(0);
  for (int i = 0; i < 96; i++) w.u8(i == 95 ? 3 : 0);
  // An envelope has room for 12 points of position and value, and all 12 are stored even though
  // the count below says 4. Point 5 is therefore checked too: position 50, value 64 - 5 = 59.
  for (int p = 0; p < 12; p++) w.u16(p * 10), w.u16(64 - p);  // volume
  // Count, flags, sustain, loop start, loop end. The object has a single sustain point, which the
  // reader copies to both the begin and the end field.
  w.u8(4), w.u8(3), w.u8(2), w.u8(1), w.u8(3);
  for (int p = 0; p < 12; p++) w.u16(p * 5), w.u16(32);  // panning
  w.u8(2), w.u8(1), w.u8(1), w.u8(0), w.u8(1);
  w.u16(0x0123);  // fadeout
  w.u32(1000);    // 8-bit sample, 1000 bytes
  w.u32(0), w.u32(0);
  for (int i = 0; i < 4; i++) w.u8(0);
  w.u8(64), w.u8(128), w.u8(12), w.u16(128 + 16), w.u8(8), w.u8(0);
  for (int i = 0; i < 1000; i++) w.u8(i & 0xFF);
  w.u16(1);
  // One row of two channels makes two entries per stream. The one-byte note 0xFE reads as -2,
  // where the two-byte style has 0xFFFF for -1.
  w.u8(0x82), w.u8(49), w.u8(0xFE);     // note: C-4, key off
  w.u8(0x81), w.u8(1), w.u8(0x01);      // sample
  w.u8(0x02);                           // volume
  // Skips channel 0 and gives channel 1 the value, which proves that entries run across the
  // channels of a row.
  w.u8(0x01), w.u8(0x81), w.u8(36);     // command
  w.u8(0x01), w.u8(0x81), w.u16(0x02);  // parameter
  JGMOD *m = read_bytes(w.b);
  ASSERT_NE(m, nullptr) << music_error_text;
  const INSTRUMENT_INFO &ins = m->instruments[0];
  EXPECT_EQ(ins.sample_index[95], 3);
  EXPECT_EQ(ins.vol_env_pos[5], 50);
  EXPECT_EQ(ins.vol_env_value[5], 59);
  EXPECT_EQ(ins.vol_points, 4);
  EXPECT_EQ(ins.vol_flags, 3);
  EXPECT_EQ(ins.vol_sustain_begin, 2);
  EXPECT_EQ(ins.vol_sustain_end, 2);
  EXPECT_EQ(ins.vol_loop_start, 1);
  EXPECT_EQ(ins.vol_loop_end, 3);
  EXPECT_EQ(ins.pan_sustain_begin, 1);
  EXPECT_EQ(ins.pan_sustain_end, 1);
  EXPECT_EQ(ins.pan_env_pos[11], 55);
  EXPECT_EQ(ins.fadeout, 0x0123);
  EXPECT_EQ(m->sample_infos[0].relative_note, 12);
  EXPECT_EQ(m->sample_infos[0].rate, 144);
  EXPECT_EQ(static_cast<unsigned char *>(m->samples[0].data)[999], 999 & 0xFF);
  const NOTE_INFO *n = m->patterns[0].notes;
  EXPECT_EQ(n[0].note, 49);
  EXPECT_EQ(n[1].note, -2);
  EXPECT_EQ(n[1].command, 36);
  EXPECT_EQ(n[1].parameter, 2);
  destroy_jgm_module(m);
}

// A module with a bit of everything, built in code.
JGMOD *varied_module(int flags) {
  JGMOD *m = jgm_new_module(3, flags);
  // All 28 bytes of the title field are used, so the object holds no terminator and the reader has
  // to supply it.
  strcpy(m->title, "round trip title of 28 chars");
  m->speed = 3;
  m->tempo = 140;
  m->global_volume = 40;
  m->restart_pos = 1;
  m->channel_pans[2] = 17;
  unsigned char pcm8[5] = {0, 0x80, 0xFF, 1, 2};
  unsigned short pcm16[3] = {0x0001, 0x8000, 0xFFFF};
  // The samples get indices 0 (empty), 1 (8-bit) and 2 (16-bit). The malformed cases below name
  // samples 1 and 2 by number, so this order must stay.
  jgm_add_sample(m, nullptr, 0, 8);
  int s8 = jgm_add_sample(m, pcm8, 5, 8);
  int s16 = jgm_add_sample(m, pcm16, 3, 16);
  m->sample_infos[s8].loop_flags = 2;
  // The loop is kept in both SAMPLE_INFO and the Allegro SAMPLE. The two are set together because
  // the comparison after reading looks at both. 1..4 fits the length of 5.
  m->sample_infos[s8].loop_start = m->samples[s8].loop_start = 1;
  m->sample_infos[s8].loop_end = m->samples[s8].loop_end = 4;
  m->sample_infos[s16].relative_note = -5;
  m->sample_infos[s16].vibrato_depth = 9;
  if (flags & JGM_FLAG_XM) {
    int i = jgm_add_instrument(m, s16);
    INSTRUMENT_INFO &ins = m->instruments[i];
    ins.vol_points = 3;
    ins.vol_flags = 7;
    ins.vol_sustain_begin = ins.vol_sustain_end = 1;
    ins.vol_env_pos[2] = 20;
    ins.vol_env_value[2] = 33;
    ins.pan_points = 2;
    ins.pan_env_value[1] = 60;
    ins.fadeout = 4095;
  }
  for (int p = 0; p < 2; p++) {
    int pat = jgm_add_pattern(m, 64);
    jgm_add_order(m, pat);
    // Writing to every third row only leaves gaps, so the streams mix values with stretches of
    // nothing.
    for (int r = 0; r < 64; r += 3) {
      NOTE_INFO *n = jgm_note(m, pat, r, r % 3);
      // Without note numbers a note is a rate that must come from a whole period, since the object
      // stores the period. Row 0 gives 3579546 / 113 = 31677; row 63 gives 3579546 / 806 = 4441.
      n->note = jgm_notes_are_numbers(flags) ? 1 + r : 3579546 / (113 + r * 11);
      n->sample = 1 + r % 3;
      n->volume = r % 2 ? 0x40 : 0;
      n->command = r % 40;
      // The highest value, 63 * 1000 = 63000, still fits the 16-bit parameter field but would not
      // fit a signed one.
      n->parameter = r * 1000;
    }
  }
  jgm_note(m, 1, 63, 1)->note = (flags & JGM_FLAG_XM) ? -2 : -1;
  // The order list becomes 0, 1, 0: longer than the pattern count, with one pattern repeated.
  jgm_add_order(m, 0);
  return m;
}

// The arguments are not interchangeable: a is the module built in code and b the one read back,
// because only a's empty samples are reset before comparing.
void expect_same_module(const JGMOD *a, const JGMOD *b) {
  EXPECT_STREQ(a->title, b->title);
  const int fa[] = {
      a->order_count,  a->pattern_count, a->channel_count, a->instrument_count,
      a->sample_count, a->speed,         a->tempo,         a->global_volume,
      a->restart_pos,  a->flags};
  const int fb[] = {
      b->order_count,  b->pattern_count, b->channel_count, b->instrument_count,
      b->sample_count, b->speed,         b->tempo,         b->global_volume,
      b->restart_pos,  b->flags};
  for (size_t i = 0; i < sizeof fa / sizeof fa[0]; i++)
    EXPECT_EQ(fa[i], fb[i]) << "header field " << i;
  for (int i = 0; i < a->order_count; i++)
    EXPECT_EQ(a->orders[i], b->orders[i]);
  for (int c = 0; c < a->channel_count; c++)
    EXPECT_EQ(a->channel_pans[c], b->channel_pans[c]);
  for (int i = 0; i < a->instrument_count; i++)
    EXPECT_EQ(
        memcmp(&a->instruments[i], &b->instruments[i], sizeof(INSTRUMENT_INFO)),
        0)
        << "instrument " << i;
  for (int s = 0; s < a->sample_count; s++) {
    SAMPLE_INFO sa = a->sample_infos[s];
    // An empty sample is stored as its length alone, so volume, rate and the like in the built
    // module are lost on writing and come back as zero.
    if (sa.length == 0) sa = SAMPLE_INFO{};  // nothing after the length
    EXPECT_EQ(memcmp(&sa, &b->sample_infos[s], sizeof sa), 0) << "sample " << s;
    EXPECT_EQ(a->samples[s].len, b->samples[s].len);
    EXPECT_EQ(a->samples[s].loop_end, b->samples[s].loop_end);
    // sa.length counts frames; the byte count follows from the bits, so 3 frames of 16 bits
    // compare 6 bytes.
    if (sa.length > 0) {
      EXPECT_EQ(a->samples[s].bits, b->samples[s].bits);
      EXPECT_EQ(memcmp(a->samples[s].data, b->samples[s].data,
                       sa.length * a->samples[s].bits / 8),
                0);
    }
  }
  for (int p = 0; p < a->pattern_count; p++) {
    // Fatal, since the memcmp below takes its size from a's row count and would run past b's notes
    // if b had fewer rows. It leaves only this helper, not the calling test.
    ASSERT_EQ(a->patterns[p].row_count, b->patterns[p].row_count);
    int entries = a->patterns[p].row_count * a->channel_count;
    EXPECT_EQ(memcmp(a->patterns[p].notes, b->patterns[p].notes,
                     entries * sizeof(NOTE_INFO)),
              0)
        << "pattern " << p;
  }
}

TEST(MusicWriter, RoundTripsEachStyle) {
  for (int flags : {0, JGM_FLAG_XM | JGM_FLAG_AMIGA_FREQ,
                    JGM_FLAG_XM | JGM_FLAG_LINEAR_FREQ,
                    JGM_FLAG_NOTE_NUMBERS | JGM_FLAG_ST3_TABLE}) {
    SCOPED_TRACE(flags);
    JGMOD *m = varied_module(flags);
    Bytes bytes = module_bytes(m);
    JGMOD *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr) << music_error_text;
    expect_same_module(m, back);
    // Writing the copy again must give the same bytes, which also covers whatever the field
    // comparison does not look at.
    EXPECT_EQ(module_bytes(back), bytes);
    destroy_jgm_module(back);
    destroy_jgm_module(m);
  }
}

// Every rate a period gives, 3579546 / p for p in 1..32767, reads back.
TEST(MusicWriter, EveryPeriodRateRoundTrips) {
  JGMOD *m = jgm_new_module(64, 0);
  for (int p = 1; p <= 32767; p++) {
    // 256 rows of 64 channels hold 16384 cells, so two patterns are enough: periods 1 to 16384 go
    // in the first, 16385 to 32767 in the second.
    int pat = (p - 1) / (256 * 64);
    if (pat == m->pattern_count) jgm_add_pattern(m, 256);
    int i = (p - 1) % (256 * 64);
    m->patterns[pat].notes[i].note = 3579546 / p;
  }
  jgm_add_order(m, 0);
  JGMOD *back = read_bytes(module_bytes(m));
  ASSERT_NE(back, nullptr) << music_error_text;
  int wrong = 0;
  for (int p = 1; p <= 32767; p++) {
    int pat = (p - 1) / (256 * 64), i = (p - 1) % (256 * 64);
    // The rate has to survive, not the period: several long periods share one rate, for example
    // 32542 and 32767 both give 109. Period 1 gives 3579546, far more than 16 bits can hold.
    wrong += back->patterns[pat].notes[i].note != 3579546 / p;
  }
  // Mismatches are counted so that a broken conversion gives one failure instead of thousands.
  EXPECT_EQ(wrong, 0);
  destroy_jgm_module(back);
  destroy_jgm_module(m);
}

TEST(MusicWriter, RefusesWhatTheLayoutCannotHold) {
  JGMOD *m = jgm_new_module(4, 0);
  Bytes bytes;
  PACKFILE *f = open_memory_writer(&bytes);
  m->channel_count = 65;
  EXPECT_EQ(write_jgm_module(f, m), -1);
  // Each count is put back before the next try, so every refusal has a single cause.
  m->channel_count = 4;
  m->order_count = 257;
  EXPECT_EQ(write_jgm_module(f, m), -1);
  m->order_count = 0;
  EXPECT_EQ(write_jgm_module(f, nullptr), -1);
  // The same module is accepted once its counts are valid, even with no orders and no patterns.
  EXPECT_EQ(write_jgm_module(f, m), 0);
  pack_fclose(f);
  destroy_jgm_module(m);
}

// Offsets of the period-style object's fields, for patching bytes.
enum { ORDER_COUNT_AT = 48, CHANNEL_COUNT_AT = 52, SPEED_AT = 58 };

// Overwrites two existing bytes, low byte first, and never makes the object longer; both positions
// must already exist.
void put16(Bytes *b, size_t at, int v) {
  (*b)[at] = v & 0xFF;
  (*b)[at + 1] = (v >> 8) & 0xFF;
}

// One way to damage a valid module. Damage the writer can express is done on the module, the rest
// on the written bytes; a null function skips that stage. The message must match the reader's text
// exactly.
struct MalformedCase {
  const char *name;
  std::function<void(JGMOD *)> change_module;  // before writing
  std::function<void(Bytes *)> change_bytes;   // after writing
  const char *message;
};

TEST(MusicReader, RejectsMalformedModules) {
  const MalformedCase cases[] = {
      {"order count above 256", nullptr,
       [](Bytes *b) { put16(b, ORDER_COUNT_AT, 257); },
       "Order count 257 is above 256"},
      {"channel count above 64", nullptr,
       [](Bytes *b) { put16(b, CHANNEL_COUNT_AT, 65); },
       "Channel count 65 is above 64"},
      {"speed 0", [](JGMOD *m) { m->speed = 0; }, nullptr,
       "Initial speed is 0"},
      {"tempo 0", [](JGMOD *m) { m->tempo = 0; }, nullptr,
       "Initial tempo is 0"},
      {"order past the patterns", [](JGMOD *m) { m->orders[2] = 2; }, nullptr,
       "Order 2 names pattern 2, but there are 2 patterns"},
      {"envelope of 13 points",
       [](JGMOD *m) { m->instruments[0].pan_points = 13; }, nullptr,
       "Instrument 0: panning envelope has 13 points (at most 12)"},
      {"loop past the length",
       [](JGMOD *m) { m->sample_infos[1].loop_end = 6; }, nullptr,
       "Sample 1: loop 1..6 does not fit the length 5"},
      {"loop start past loop end",
       [](JGMOD *m) { m->sample_infos[1].loop_start = 5; }, nullptr,
       "Sample 1: loop 5..4 does not fit the length 5"},
      {"12-bit sample",
       [](JGMOD *m) { m->sample_infos[2].length = -1; },  // marker, below
       nullptr, "Sample 2: 12 bits per frame (8 or 16 expected)"},
      {"sample longer than the bound",
       [](JGMOD *m) { m->sample_infos[2].length = -2; }, nullptr,
       "Sample 2: length 16777217 is above 16777216 frames"},
      {"pattern of 257 rows",
       [](JGMOD *m) {
         // The notes are replaced along with the row count, because the writer goes through rows
         // times channels cells and the old block holds only 64 rows. The new block is released
         // with the module.
         free(m->patterns[1].notes);
         m->patterns[1].notes = static_cast<NOTE_INFO *>(
             calloc(257 * m->channel_count, sizeof(NOTE_INFO)));
         m->patterns[1].row_count = 257;
       },
       nullptr, "Pattern 1: 257 rows (at most 256)"},
      {"run past the end of a pattern", nullptr,
       [](Bytes *b) {
         // The last pattern's parameter stream ends with a skip run; make
         // it one entry longer.
         b->back() += 1;
       },
       "Pattern 1: a run of the parameter stream passes the end"},
      {"data ends inside a pattern", nullptr, [](Bytes *b) { b->pop_back(); },
       "Module data ends early, in pattern 1"},
      {"data ends inside the header", nullptr, [](Bytes *b) { b->resize(60); },
       "Module data ends early, in the header"},
      {"data ends inside sample data", nullptr,
       [](Bytes *b) { b->resize(b->size() / 2); },
       "Module data ends early, in sample 2"},
      {"data ends inside an instrument", nullptr,
       [](Bytes *b) { b->resize(68 + 3 + 3 + 100); },
       "Module data ends early, in instrument 0"},
  };
  for (const MalformedCase &c : cases) {
    SCOPED_TRACE(c.name);
    JGMOD *m = varied_module(JGM_FLAG_XM | JGM_FLAG_LINEAR_FREQ);
    // Make the last pattern end in a skip run for the run-past-end case.
    NOTE_INFO *last = jgm_note(m, 1, 63, 2);
    // This is the final cell of the parameter stream, the last thing in the object. With it zero,
    // the last byte is a skip count, and adding one to it reaches past the 64 * 3 = 192 entries.
    last->parameter = 0;
    // Sample 2 is 16-bit; grow it so truncation in the middle hits its data.
    free(m->samples[2].data);
    // 80000 bytes of data start at offset 333, and the patterns after them are small, so half of
    // the object's size falls well inside this sample.
    m->samples[2].data = calloc(40000, 2);
    m->sample_infos[2].length = m->samples[2].len = 40000;
    int marker = 0;
    if (c.change_module) c.change_module(m);
    // A negative length is only a signal from the table. The real length is restored before
    // writing, and the damage is then done to the bytes.
    if (m->sample_infos[2].length < 0) {
      marker = m->sample_infos[2].length;
      m->sample_infos[2].length = 40000;
    }
    Bytes bytes = module_bytes(m);
    if (marker) {
      // Sample 2's record: find it from sample 1's end.
      size_t at = 68 + 3 + 3 + 204 + 4 + (23 + 5);
      // The bits field follows length and loop (12), auto-vibrato (4), volume, pan and relative
      // note (3) and rate (2), hence offset 21.
      if (marker == -1) bytes[at + 21] = 12;
      if (marker == -2) {
        // Low byte first, 01 00 00 01 is 0x01000001 = 16777217, one frame above the bound.
        bytes[at] = 0x01, bytes[at + 1] = 0, bytes[at + 2] = 0,
        bytes[at + 3] = 1;
      }
    }
    if (c.change_bytes) c.change_bytes(&bytes);
    JGMOD *back = read_bytes(bytes);
    EXPECT_EQ(back, nullptr);
    EXPECT_STREQ(music_error_text, c.message);
    destroy_jgm_module(back);
    destroy_jgm_module(m);
  }
}

// The unchanged fixture of the table above reads, so each case fails for its
// own reason.
TEST(MusicReader, MalformedTableBaseIsValid) {
  JGMOD *m = varied_module(JGM_FLAG_XM | JGM_FLAG_LINEAR_FREQ);
  JGMOD *back = read_bytes(module_bytes(m));
  EXPECT_NE(back, nullptr) << music_error_text;
  // A successful read leaves the error text empty, so a message from an earlier refusal does not
  // linger.
  EXPECT_STREQ(music_error_text, "");
  destroy_jgm_module(back);
  destroy_jgm_module(m);
}

// A module of `patterns` patterns of `rows` rows whose streams are all skip
// runs, `instruments` empty instrument records (XM-style when there are
// any) and 8-bit samples of the given lengths; one order.
Bytes skeleton(int channels, int patterns, int rows, int instruments,
               const std::vector<unsigned> &sample_lengths) {
  ByteWriter w;
  w.header(1, patterns, channels, instruments,
           static_cast<int>(sample_lengths.size()),
           instruments ? JGM_FLAG_XM | JGM_FLAG_LINEAR_FREQ : 0);
  for (int c = 0; c < channels; c++) w.u8(128);
  w.u8(0);
  // All-zero records are valid: their envelopes have no points, so there are no values to check.
  w.b.resize(w.b.size() + 204 * static_cast<size_t>(instruments), 0);
  for (unsigned length : sample_lengths) {
    w.u32(length);
    // An empty sample ends after its length; the rest of the record would be taken for the next
    // sample.
    if (length == 0) continue;
    w.u32(0), w.u32(0);
    for (int i = 0; i < 6; i++) w.u8(0);
    w.u8(0), w.u16(8363), w.u8(8), w.u8(0);
    // With 8 bits a frame is one byte, so the length in frames is also the number of data bytes.
    w.b.resize(w.b.size() + length, 0x80);
  }
  for (int p = 0; p < patterns; p++) {
    w.u16(rows);
    // Skip runs carry no values, so the same bytes serve one-byte and two-byte notes. A run covers
    // at most 127 entries: 256 rows of 64 channels need 129 full runs and one of 1, or 130 bytes
    // per stream.
    for (int stream = 0; stream < 5; stream++)
      for (int left = rows * channels; left > 0; left -= 127)
        w.u8(left < 127 ? left : 127);
  }
  return w.b;
}

// Sets point `point` of instrument 0's volume (or panning) envelope of a
// skeleton with one channel, and the envelope's point count.
Bytes with_envelope(bool panning, int points, int point, int value) {
  Bytes b = skeleton(1, 1, 1, 1, {0});
  // The instrument starts at 70, after the header, one pan and one order. Its volume envelope
  // follows the 96 sample indices, at 166; the panning envelope comes 48 + 5 bytes later, at 219.
  size_t envelope = 68 + 1 + 1 + (panning ? 149 : 96);
  // A point is a 16-bit position and then a 16-bit value, hence the + 2. For point 2 of the volume
  // envelope the value is at 166 + 8 + 2 = 176; the count sits behind all 12 points, at 214.
  put16(&b, envelope + 4 * point + 2, value);
  b[envelope + 48] = static_cast<unsigned char>(points);
  return b;
}

struct BoundCase {
  const char *name;
  Bytes bytes;
  const char *message;  // null: the module reads
};

// Every count that sizes an allocation, the total a module's patterns and
// samples expand to, and the envelope values the player interpolates have
// a bound: at the bound a module reads, past it the reader refuses it.
TEST(MusicReader, BoundsWhatAModuleMayHold) {
  // Each half is far below the limit for a single sample, so only the running total over the
  // module can refuse the pair with one frame more. The pattern cases work alike: 128 * 256 * 64 =
  // 2097152 cells pass, and the 129th pattern is refused.
  const unsigned half = JGM_MAX_MODULE_FRAMES / 2;
  const BoundCase cases[] = {
      {"256 patterns", skeleton(1, 256, 1, 0, {}), nullptr},
      {"257 patterns", skeleton(1, 257, 1, 0, {}),
       "Pattern count 257 is above 256"},
      {"255 instruments", skeleton(1, 1, 1, 255, {0}), nullptr},
      {"256 instruments", skeleton(1, 1, 1, 256, {0}),
       "Instrument count 256 is above 255"},
      {"256 samples", skeleton(1, 1, 1, 0, std::vector<unsigned>(256, 0)),
       nullptr},
      {"257 samples", skeleton(1, 1, 1, 0, std::vector<unsigned>(257, 0)),
       "Sample count 257 is above 256"},
      {"pattern cells up to the bound", skeleton(64, 128, 256, 0, {}), nullptr},
      {"pattern cells past the bound", skeleton(64, 129, 256, 0, {}),
       "Pattern 128: 256 rows of 64 channels take the module past 2097152 "
       "pattern cells"},
      {"sample frames up to the bound", skeleton(1, 1, 1, 0, {half, half}),
       nullptr},
      {"sample frames past the bound", skeleton(1, 1, 1, 0, {half, half + 1}),
       "Sample 1: 8388609 frames take the module past 16777216 sample "
       "frames"},
      {"volume envelope at 64", with_envelope(false, 3, 2, 64), nullptr},
      {"volume envelope above 64", with_envelope(false, 3, 2, 65),
       "Instrument 0: volume envelope point 2 is 65 (at most 64)"},
      {"panning envelope above 64", with_envelope(true, 2, 1, 0xFFFF),
       "Instrument 0: panning envelope point 1 is 65535 (at most 64)"},
      {"a point past the envelope's count is not played",
       with_envelope(false, 3, 3, 0xFFFF), nullptr},
  };
  for (const BoundCase &c : cases) {
    SCOPED_TRACE(c.name);
    JGMOD *m = read_bytes(c.bytes);
    if (c.message) {
      EXPECT_EQ(m, nullptr);
      EXPECT_STREQ(music_error_text, c.message);
    } else {
      EXPECT_NE(m, nullptr) << music_error_text;
    }
    destroy_jgm_module(m);
  }
}

// Datafile fields are stored high byte first, the opposite of the module object inside, so
// ByteWriter cannot be used for them.
void put_be32(Bytes *b, unsigned v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    b->push_back((v >> shift) & 0xFF);
}

TEST(MusicReader, LoadsThroughADatafile) {
  test_support::ScratchDir dir;
  JGMOD *m = varied_module(0);
  Bytes object = module_bytes(m);
  // An unpacked Allegro datafile holding the module as its only object.
  Bytes file;
  put_be32(&file, F_NOPACK_MAGIC);
  put_be32(&file, DAT_MAGIC);
  put_be32(&file, 1);
  put_be32(&file, DAT_JGM);
  // The two sizes are the stored and the unpacked one; they are equal because the object is not
  // compressed.
  put_be32(&file, object.size());
  put_be32(&file, object.size());
  file.insert(file.end(), object.begin(), object.end());
  test_support::write_file("music.dat", std::string(file.begin(), file.end()));
  // Allegro picks an object's loader by its registered type, so this has to come before
  // load_datafile. The second call checks that registering twice does no harm.
  music_register_type();
  music_register_type();
  DATAFILE *dat = load_datafile("music.dat");
  ASSERT_NE(dat, nullptr);
  ASSERT_EQ(dat[0].type, DAT_JGM);
  // The cast holds only because the registered loader turned the object into a JGMOD.
  expect_same_module(m, static_cast<JGMOD *>(dat[0].dat));
  // The datafile owns the loaded module, so it is released here and must not be destroyed
  // separately; m is the test's own.
  unload_datafile(dat);
  destroy_jgm_module(m);
}

}  // namespace
