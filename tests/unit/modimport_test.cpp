// The tracker importer: MOD, S3M and XM files written in code become modules
// the game's reader takes and the player sounds at the trackers' pitch;
// effects map to the module codes; what cannot be held is warned about with
// its position; damaged files fail with a reason.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "authoring/tracker/tracker_import.h"
#include "platform/memfile.h"
#include "tests/support/music_fixture.h"
#include "tests/support/tracker_files.h"

namespace {

using namespace tracker_files;

// Builds small songs, encodes them as tracker files in memory and checks what the importer makes
// of them. one_note() gives a plain song, file_of() encodes it and import() converts it; a test
// changes either a cell before encoding or bytes of the finished file. The pitch test also sends
// the module through round_trip() and plays two ticks of it. Modules from import() and
// round_trip() belong to the test, which destroys them.
enum Format { MOD, S3M, XM };

// Notes are in each format's own units, so a song must be encoded in the format its notes were
// chosen for: 428 is a MOD period, 0x40 an S3M octave and note, 49 an XM key number.
std::vector<unsigned char> file_of(Format f, const Song &song) {
  return f == MOD ? mod_file(song) : f == S3M ? s3m_file(song) : xm_file(song);
}

// A song of `channels` with one 8-bit sine sample (looped when asked) and
// the note `note` with sample 1 on channel 0, row 0.
Song one_note(Format f, int channels, int note, bool looped = true) {
  Song song;
  song.channels = channels;
  Sample smp;
  smp.pcm = sine(2000, 40, 30000);
  if (looped) {
    // Start 400 plus length 1600 ends the loop exactly at the sample's last frame, hence the
    // loop_end of 2000 expected later.
    smp.loop_start = 400;
    smp.loop_length = 1600;
  }
  song.samples.push_back(smp);
  song.patterns.push_back(empty_pattern(song));
  // In S3M an empty note is 255, while 0 is a real note. Without this fill the cells would hold
  // notes nobody asked for.
  if (f == S3M)
    for (Cell &c : song.patterns[0]) c.note = 255;
  Cell &c = cell(song, 0, 0, 0);
  c.note = note;
  c.instrument = 1;
  return song;
}

TrackerImport import(const std::vector<unsigned char> &bytes) {
  return import_tracker_module(bytes.data(), bytes.size());
}

// The module through the game's own writer and reader.
JGMOD *round_trip(const JGMOD *m) {
  // The reader works on this buffer, so it has to live until the file is closed. A null result
  // means that the writer or the reader refused the module; otherwise the caller owns a second
  // module besides the one passed in.
  std::vector<unsigned char> bytes;
  if (!tracker_module_bytes(m, &bytes)) return nullptr;
  PACKFILE *f = open_memory_reader(&bytes);
  JGMOD *back = read_jgm_module(f);
  pack_fclose(f);
  return back;
}

TEST(Modimport, EachFamilyPlaysAtItsTrackersPitch) {
  const double pal = 3546895.0 / 428;
  struct Case {
    const char *name;
    Format format;
    int channels, note;
    bool soundtracker;
    double hz;  // the note's playback rate
    int first_pan;
    int s3m_tracker = 0x1320;
    int c2spd = 8363;
  } cases[] = {
      {"MOD M.K. on a PAL Amiga", MOD, 4, 428, false, pal, 0x40},
      {"MOD 6CHN", MOD, 6, 214, false, 2 * pal, 0x40},
      {"MOD 12CH", MOD, 12, 856, false, pal / 2, 0x40},
      {"15-sample Soundtracker", MOD, 4, 428, true, pal, 0x40},
      {"S3M C-4 at 8363 Hz", S3M, 4, 0x40, false, 8363.0, 0x33},
      {"S3M C-6", S3M, 2, 0x60, false, 4 * 8363.0, 0x33},
      // Scream Tracker's table has D at 1524, Impulse Tracker plays 2^(2/12).
      {"S3M D-4 from Scream Tracker", S3M, 4, 0x42, false, 8363.0 * 1712 / 1524,
       0x33},
      {"S3M D-4 from Impulse Tracker", S3M, 4, 0x42, false,
       8363.0 * pow(2.0, 2 / 12.0), 0x33, 0x3214},
      // Off 8363 Hz, Scream Tracker's periods are rounded down to whole ones
      // (1278.34 at C-4 here); the others are exact.
      {"S3M C-4 at 11,200 Hz from Scream Tracker", S3M, 4, 0x40, false,
       8363.0 * 1712 / 1278, 0x33, 0x1320, 11200},
      {"S3M C-4 at 11,200 Hz from Impulse Tracker", S3M, 4, 0x40, false,
       11200.0, 0x33, 0x3214, 11200},
      {"S3M B-5 at 32,421 Hz from Impulse Tracker", S3M, 4, 0x5B, false,
       32421 * pow(2.0, 23 / 12.0), 0x33, 0x3214, 32421},
      {"XM C-4 linear", XM, 8, 49, false, 8363.0, 128},
      {"XM C-5 linear", XM, 3, 61, false, 2 * 8363.0, 128},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Song song = one_note(c.format, c.channels, c.note);
    song.soundtracker = c.soundtracker;
    song.s3m_tracker = c.s3m_tracker;
    song.samples[0].c2spd = c.c2spd;
    TrackerImport got = import(file_of(c.format, song));
    ASSERT_NE(got.module, nullptr) << got.error;
    EXPECT_TRUE(got.warnings.empty());
    JGMOD *m = round_trip(got.module);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->channel_count, c.channels);
    EXPECT_EQ(m->channel_pans[0], c.first_pan);
    // The sample's frames as the voices play them, and its loop.
    int s = c.format == XM ? m->instruments[0].sample_index[48] : 0;
    const SAMPLE_INFO &si = m->sample_infos[s];
    ASSERT_EQ(si.length, 2000);
    EXPECT_EQ(si.loop_start, 400);
    EXPECT_EQ(si.loop_end, 2000);
    EXPECT_EQ(si.loop_flags, 1);
    const unsigned char *pcm =
        static_cast<const unsigned char *>(m->samples[s].data);
    std::vector<int16_t> want = sine(2000, 40, 30000);
    int off = 0;
    for (int i = 0; i < 2000; i++)
      off = std::max(off, std::abs(pcm[i] - ((want[i] >> 8) + 128)));
    EXPECT_EQ(off, 0);
    std::vector<music_fixture::TickState> ticks =
        music_fixture::run_ticks(m, 2);
    ASSERT_EQ(ticks.size(), 2u);
    // Within 0.05 cents: notes that sound together beat as they should.
    EXPECT_NEAR(ticks[1].freq, c.hz, c.hz * 0.00003);
    EXPECT_EQ(ticks[1].gain64, 64);
    destroy_jgm_module(m);
    destroy_jgm_module(got.module);
  }
}

TEST(Modimport, EffectsMapToTheModuleCodes) {
  // S3M effects are numbered from A = 1, so 19 is S; XM effects go on from 9 with A = 10. Several
  // S3M and XM effects land on command 14 with a parameter above 0xFF, such as 0x101 or 0x142, so
  // the parameter field has to hold more than a byte.
  struct Case {
    Format format;
    int effect, param;
    int command, parameter;
  } cases[] = {
      {MOD, 0x0, 0x37, 0, 0x37},  {MOD, 0x3, 0x10, 3, 0x10},
      {MOD, 0xA, 0x04, 10, 0x04}, {MOD, 0xD, 0x12, 13, 0x12},
      {MOD, 0xE, 0x62, 14, 0x62}, {MOD, 0xE, 0xD3, 14, 0xD3},
      {MOD, 0xF, 0x7D, 15, 0x7D}, {S3M, 1, 0x03, 16, 0x03},
      {S3M, 4, 0x0F, 17, 0x0F},   {S3M, 5, 0xF2, 18, 0xF2},
      {S3M, 6, 0x10, 19, 0x10},   {S3M, 7, 0x20, 3, 0x20},
      {S3M, 10, 0x47, 21, 0x47},  {S3M, 17, 0x83, 24, 0x83},
      {S3M, 19, 0xB2, 14, 0x62},  {S3M, 19, 0xA1, 14, 0x101},
      {S3M, 20, 0x90, 26, 0x90},  {S3M, 21, 0x44, 27, 0x44},
      {S3M, 22, 0x20, 28, 0x20},  {S3M, 24, 0x80, 29, 0x80},
      {XM, 0x1, 0x08, 30, 0x08},  {XM, 0x5, 0x02, 32, 0x02},
      {XM, 0xA, 0x20, 34, 0x20},  {XM, 0xE, 0x13, 14, 0x113},
      {XM, 0xE, 0xB2, 14, 0x142}, {XM, 16, 0x30, 28, 0x30},
      {XM, 17, 0x01, 35, 0x01},   {XM, 20, 0x03, 36, 0x03},
      {XM, 25, 0x10, 38, 0x10},   {XM, 27, 0x42, 24, 0x42},
      {XM, 33, 0x21, 39, 0x21},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " effect "
                                    << c.effect << " param " << c.param);
    Song song = one_note(c.format, 4,
                         c.format == MOD   ? 428
                         : c.format == S3M ? 0x40
                                           : 49);
    // The effect goes on row 1, away from the note on row 0.
    Cell &e = cell(song, 0, 1, 0);
    e.effect = c.effect;
    e.param = c.param;
    TrackerImport got = import(file_of(c.format, song));
    ASSERT_NE(got.module, nullptr) << got.error;
    // Notes are stored row by row: row 1 of 4 channels, channel 0, is index 4.
    const NOTE_INFO &n = got.module->patterns[0].notes[1 * 4 + 0];
    EXPECT_EQ(n.command, c.command);
    EXPECT_EQ(n.parameter, c.parameter);
    destroy_jgm_module(got.module);
  }
}

// S3M volumes 128 to 192 pan the channel to 0..64, as libopenmpt plays
// them: by the X effect, or by the volume column's 16 pans when the effect
// column is taken, a pan between those warned about.
TEST(Modimport, S3mVolumesFrom128Pan) {
  struct Case {
    int volume, effect, param;
    int pan;
    const char *warning;
  } cases[] = {
      {139, 0, 0, 44, nullptr},
      {160, 1, 0x06, 128, nullptr},
      {192, 1, 0x06, 240,
       "order 0 row 0 channel 1: volume-column pan 64 played as 60"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.volume);
    Song song = one_note(S3M, 4, 0x40);
    Cell &e = cell(song, 0, 0, 0);
    e.volume = c.volume;
    e.effect = c.effect;
    e.param = c.param;
    TrackerImport got = import(file_of(S3M, song));
    ASSERT_NE(got.module, nullptr) << got.error;
    if (c.warning) {
      ASSERT_EQ(got.warnings.size(), 1u);
      EXPECT_EQ(got.warnings[0], c.warning);
    } else {
      EXPECT_TRUE(got.warnings.empty());
    }
    std::vector<music_fixture::TickState> ticks =
        music_fixture::run_ticks(got.module, 2);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[1].pan, c.pan);
    EXPECT_EQ(ticks[1].volume, 64);  // the sample's own
    destroy_jgm_module(got.module);
  }
}

// What the module format cannot hold: one line each, with its position.
TEST(Modimport, WarnsOfWhatItCannotHoldWithThePosition) {
  struct Case {
    const char *name;
    Format format;
    int row, channel, note, effect, param;
    const char *line;
    int s3m_tracker = 0x1320;
  } cases[] = {
      {"ProTracker filter", MOD, 3, 1, 0, 0xE, 0x01,
       "order 0 row 3 channel 2: E01 (filter) is not played"},
      // (Scream Tracker's own files stop at the same period in libopenmpt.)
      {"S3M note high above the periods", S3M, 7, 2, 0x9B, 0, 0,
       "order 0 row 7 channel 3: S3M note above the period range, 1410 "
       "cents off",
       0x3214},
      {"S3M panbrello", S3M, 2, 0, 255, 25, 0x11,
       "order 0 row 2 channel 1: effect Y11 is not played"},
      {"XM set envelope of an unknown effect", XM, 5, 3, 0, 35, 0x01,
       "order 0 row 5 channel 4: effect Z01 is not played"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Song song = one_note(c.format, 4,
                         c.format == MOD   ? 428
                         : c.format == S3M ? 0x40
                                           : 49);
    Cell &e = cell(song, 0, c.row, c.channel);
    e.note = c.note;
    if (c.format == S3M && c.note != 255) e.instrument = 1;
    song.s3m_tracker = c.s3m_tracker;
    e.effect = c.effect;
    e.param = c.param;
    TrackerImport got = import(file_of(c.format, song));
    ASSERT_NE(got.module, nullptr) << got.error;
    ASSERT_EQ(got.warnings.size(), 1u);
    EXPECT_EQ(got.warnings[0], c.line);
    destroy_jgm_module(got.module);
  }
}

// Scream Tracker reads 64 rows of a pattern whatever its packed length
// says; a short length (ending on a row's end or inside a cell) is warned
// about once, and only the next object in the file or its end bound the rows.
TEST(Modimport, S3mPatternsReadAllTheirRowsWhateverTheirLength) {
  struct Case {
    const char *name;
    int short_by;    // bytes the stored length falls short
    bool into_next;  // the sample's data starts where the length ends
    const char *line;
    int last_row_with_a_note;
  } cases[] = {
      // 72 bytes: the length word, row 0's note, 64 row ends, row 63's note
      {"short by a cell, the length ending on a row's end", 4, false,
       "pattern 0: packed length 68 bytes, its 64 rows take 72; all 64 read",
       63},
      {"short inside a cell", 2, false,
       "pattern 0: packed length 70 bytes, its 64 rows take 72; all 64 read",
       63},
      {"the sample's data where the length ends", 8, true,
       "pattern 0: data runs into the next object after 59 rows, the rest "
       "left empty",
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Song song = one_note(S3M, 1, 0x40);
    for (int r = 1; r < 63; r++) cell(song, 0, r, 0).note = 255;
    Cell &last = cell(song, 0, 63, 0);
    last.note = 0x45;
    last.instrument = 1;
    song.s3m_short_lengths = {c.short_by};
    std::vector<unsigned char> file = s3m_file(song);
    if (c.into_next) {
      // The sample's data starts where the short length ends: the rows
      // past it would be the sample's.
      size_t pat =
          static_cast<size_t>(file[0x60 + 1 + 2] | file[0x60 + 1 + 3] << 8) *
          16;
      size_t ins =
          static_cast<size_t>(file[0x60 + 1] | file[0x60 + 2] << 8) * 16;
      size_t end = pat + (file[pat] | file[pat + 1] << 8);
      ASSERT_EQ(end % 16, 0u);
      file[ins + 13] = 0;
      file[ins + 14] = static_cast<unsigned char>((end / 16) & 0xFF);
      file[ins + 15] = static_cast<unsigned char>((end / 16) >> 8);
    }
    TrackerImport got = import(file);
    ASSERT_NE(got.module, nullptr) << got.error;
    ASSERT_EQ(got.warnings.size(), 1u);
    EXPECT_EQ(got.warnings[0], c.line);
    int last_row = -1;
    for (int r = 0; r < 64; r++)
      if (got.module->patterns[0].notes[r].note > 0) last_row = r;
    EXPECT_EQ(last_row, c.last_row_with_a_note);
    destroy_jgm_module(got.module);
  }
}

// Samples no key-map entry names never play: 20 instruments of 16 samples
// each, 15 of them unnamed, fit the format's 256 samples.
TEST(Modimport, XmSamplesNoKeyNamesAreLeftOut) {
  Song song = one_note(XM, 4, 49);
  song.samples[0].xm_unnamed = 15;
  song.samples.resize(20, song.samples[0]);
  TrackerImport got = import(xm_file(song));
  ASSERT_NE(got.module, nullptr) << got.error;
  EXPECT_EQ(got.module->sample_count, 20);
  EXPECT_EQ(got.module->instruments[19].sample_index[48], 19);
  EXPECT_EQ(got.module->sample_infos[19].length, 2000);
  destroy_jgm_module(got.module);
}

// Every cut of a whole file, and fields out of their bounds: a reason, no
// module, no crash.
TEST(Modimport, DamagedFilesFailWithAReason) {
  for (Format f : {MOD, S3M, XM}) {
    std::vector<unsigned char> whole = file_of(f, one_note(f, 4,
                                                           f == MOD   ? 428
                                                           : f == S3M ? 0x40
                                                                      : 49));
    // Cuts go byte by byte through the first 1200 bytes, which takes in the whole MOD header, then
    // in steps of 97 to keep the test short. The first cut is an empty file, and the full length
    // is never reached.
    for (size_t n = 0; n < whole.size(); n += n < 1200 ? 1 : 97) {
      std::vector<unsigned char> cut(whole.begin(), whole.begin() + n);
      TrackerImport got = import(cut);
      EXPECT_EQ(got.module, nullptr) << "format " << f << " cut at " << n;
      EXPECT_FALSE(got.error.empty());
      destroy_jgm_module(got.module);
    }
  }
  struct Case {
    const char *name;
    Format format;
    // Position of the field in the finished file. Two-byte values are little-endian: 0x2C, 0x01 is
    // 300. The XM pattern header starts at 336, and its row count sits 5 bytes in.
    size_t offset;
    std::vector<unsigned char> bytes;
    const char *error;
  } cases[] = {
      {"FLT8 layout", MOD, 1080, {'F', 'L', 'T', '8'}, "FLT8"},
      {"MOD song length 0", MOD, 950, {0}, "song length"},
      {"S3M order count 300", S3M, 0x20, {0x2C, 0x01}, "more than 256 orders"},
      {"XM 33 channels", XM, 68, {33, 0}, "channel count"},
      {"XM 300 patterns", XM, 70, {0x2C, 0x01}, "more than 256 patterns"},
      {"XM pattern of 0 rows", XM, 336 + 5, {0, 0}, "rows outside"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> file =
        file_of(c.format, one_note(c.format, 4,
                                   c.format == MOD   ? 428
                                   : c.format == S3M ? 0x40
                                                     : 49));
    // Bytes are overwritten in place and the length stays the same, so the refusal comes from the
    // field and not from a short file.
    for (size_t k = 0; k < c.bytes.size(); k++) file[c.offset + k] = c.bytes[k];
    TrackerImport got = import(file);
    EXPECT_EQ(got.module, nullptr);
    // Only a fragment of the reason is matched, so its wording can change around that.
    EXPECT_NE(got.error.find(c.error), std::string::npos) << got.error;
    destroy_jgm_module(got.module);
  }
}

}  // namespace
