// The datafile checker: files Allegro writes pass and load, damaged ones are
// refused with a reason, whatever passes loads without failing, and the
// size bounds hold to the byte. Also the memory files the checks read.
#include "platform/datafile_check.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "authoring/songs/jgm_build.h"
#include "music/jgmod.h"
#include "music/music.h"
#include "platform/memfile.h"
#include "tests/support/support.h"

namespace {

using Bytes = std::vector<unsigned char>;
using test_support::ScratchDir;

// Builds datafiles in memory, byte by byte or with Allegro's packfile writer, and runs them
// through the checker and, where they pass, through Allegro's loader. Out is a chained byte
// writer; the functions after it make the data of one object each, which datafile_body, plain_file
// and allegro_file wrap into a file. why_refused turns the checker's verdict into text that the
// tests compare. The files written for loading have fixed relative names and are overwritten by
// each call. Chains on a temporary Out end in .b, which is copied out before the temporary dies.
struct Out {
  Bytes b;
  Out &u8(unsigned v) {
    b.push_back(static_cast<unsigned char>(v));
    return *this;
  }
  Out &be16(unsigned v) { return u8(v >> 8).u8(v); }
  Out &be32(uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
  Out &le16(unsigned v) { return u8(v).u8(v >> 8); }
  Out &le32(uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
  // Writes a pattern, not a constant: fill(4, 3) gives 3, 10, 17, 24, and larger sums wrap to a
  // byte. A seed of 0 therefore gives zero only in the first byte.
  Out &fill(size_t n, unsigned seed) {
    for (size_t i = 0; i < n; i++) u8(seed + i * 7);
    return *this;
  }
  Out &bytes(const Bytes &more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

struct Object {
  // Not explicit, so that lists of objects can be written as nested braces.
  Object(uint32_t type_, Bytes data_, std::string name_ = "")
      : type(type_), data(std::move(data_)), name(std::move(name_)) {}
  uint32_t type;
  Bytes data;
  // Only datafile_body writes it; allegro_file leaves names out, except those already inside
  // nested data.
  std::string name;  // written as a NAME property when set
};

Bytes bitmap(int bits, int w, int h) {
  // A depth of 32 is stored in three bytes a pixel like 24; -32 marks the form with four. Rows
  // have no padding, so a 16-bit 5x4 bitmap is 6 header bytes and 40 of pixels.
  int bytes = bits == 8                  ? 1
              : bits == 15 || bits == 16 ? 2
              : bits == -32              ? 4
                                         : 3;
  return Out()
      .be16(bits & 0xFFFF)
      .be16(w)
      .be16(h)
      .fill(size_t(w) * h * bytes, 3)
      .b;
}

// A font of mono 8x8 glyphs for `first`..`last`, in one or two ranges.
Bytes mono_font(int first, int last, bool split) {
  Out o;
  // The leading 0 marks a font made of ranges; the next word is how many follow. A fixed-height
  // font has its height there instead.
  o.be16(0).be16(split ? 2 : 1);
  auto range = [&](int a, int z) {
    // Depth 1, then the first and last character, both included. A glyph is its width, its height
    // and one byte for each row of eight pixels.
    o.u8(1).be32(a).be32(z);
    for (int c = a; c <= z; c++) o.be16(8).be16(8).fill(8, c);
  };
  if (split) {
    // The ranges must meet without overlap: 32 to 40 splits into 32 to 36 and 37 to 40.
    range(first, (first + last) / 2);
    range((first + last) / 2 + 1, last);
  } else {
    range(first, last);
  }
  return o.b;
}

Bytes colour_font(int depth, int first, int last) {
  Out o;
  o.be16(0).be16(1).u8(depth).be32(first).be32(last);
  // Depth 0 takes one byte a pixel, as 8 does, so a 5x7 glyph has 35 bytes; at 16 bits it has 70.
  int bytes = depth == 0 || depth == 8 ? 1 : depth <= 16 ? 2 : 3;
  for (int c = first; c <= last; c++) o.be16(5).be16(7).fill(35 * bytes, c);
  return o.b;
}

Bytes sample(int bits, bool stereo, int frames) {
  // Stereo is marked by a negative bit count, and the length counts frames, not bytes: 6 frames of
  // 16-bit stereo take 24 bytes.
  return Out()
      .be16((stereo ? -bits : bits) & 0xFFFF)
      .be16(22050)
      .be32(frames)
      .fill(size_t(frames) * (stereo ? 2 : 1) * (bits / 8), 0x80)
      .b;
}

Bytes midi() {
  Out o;
  o.be16(96);
  for (int t = 0; t < MIDI_TRACKS; t++) {
    // Every track has a length, even an unused one, so the loop writes all MIDI_TRACKS of them.
    // The first two hold 5 and 6 bytes, the rest none.
    int length = t < 2 ? 5 + t : 0;
    o.be32(length).fill(length, t);
  }
  return o.b;
}

// A 6x2 16-bit RLE sprite: two skipped pixels and four solid ones per row.
Bytes rle16() {
  Out rows;
  int items = 0;
  for (int y = 0; y < 2; y++) {
    // A skip of -2, a run count of 4, its four pixels and the end-of-line mark: 7 items a row. The
    // size field is in bytes, so two rows give 14 * 2 = 28.
    rows.le16(0xFFFE).le16(4).fill(8, y).le16(MASK_COLOR_16);
    items += 1 + 1 + 4 + 1;
  }
  return Out().be16(16).be16(6).be16(2).be32(items * 2).bytes(rows.b).b;
}

// A 15- or 16-bit RLE sprite one row high of `runs` in order: negative
// ones skip, positive ones are solid pixels of one colour.
Bytes rle_row16(int bits, const std::vector<int> &runs) {
  Out row;
  // items starts at 1 for the end-of-line mark. The runs {-2016, 1} give a width of 2017 and 4
  // items: the skip, the count, one pixel and the mark.
  int w = 0, items = 1;
  for (int run : runs) {
    row.le16(run & 0xFFFF);
    items++;
    w += run < 0 ? -run : run;
    for (int i = 0; i < run; i++, items++) row.le16(0x1234);
  }
  row.le16(MASK_COLOR_16);
  return Out().be16(bits).be16(w).be16(1).be32(items * 2).bytes(row.b).b;
}

// Allegro's LZSS stream of `n` zero bytes (n a multiple of 144): flag bytes
// of eight matches, each of 18 bytes from the zeroed ring.
Bytes lzss_zeros(size_t n) {
  Out o;
  for (size_t i = 0; i < n / 144; i++) {
    // A clear flag bit means a match. The low four bits of its second byte hold the length less 3,
    // so 0x0F gives 18 bytes, and 17 stored bytes unpack to 144.
    o.u8(0);
    for (int m = 0; m < 8; m++) o.u8(0).u8(0x0F);
  }
  return o.b;
}

// Allegro's LZSS stream of `head` as literals, then `zeros` zero bytes in
// matches of up to 18 bytes from ring position 100, which a head of fewer
// than 100 bytes never reaches and every later byte written there is zero.
Bytes lzss_head_and_zeros(const Bytes &head, size_t zeros) {
  Out o;
  size_t flags_at = 0;
  int item = 8;
  auto next_item = [&](bool literal) {
    if (item == 8) {
      flags_at = o.b.size();
      o.u8(0);
      item = 0;
    }
    if (literal) o.b[flags_at] |= 1 << item;
    item++;
  };
  for (unsigned char c : head) {
    next_item(true);
    o.u8(c);
  }
  while (zeros > 0) {
    size_t n = zeros < 18 ? zeros : 18;
    if (n < 3) {
      next_item(true);
      o.u8(0);
      zeros--;
      continue;
    }
    next_item(false);
    o.u8(100).u8(unsigned(n - 3));
    zeros -= n;
  }
  return o.b;
}

// The same shape at 8 bits: signed byte runs, 0 ends a row.
Bytes rle8() {
  Out rows;
  // Row 0 also has a pixel of value 0. Inside a run that is a pixel; only where a count is
  // expected does 0 end the row.
  for (int y = 0; y < 2; y++) rows.u8(0xFE).u8(4).fill(4, y).u8(0);
  return Out().be16(8).be16(6).be16(2).be32(rows.b.size()).bytes(rows.b).b;
}

Bytes jgm_module() {
  JGMOD *m = jgm_new_module(2, 0);
  unsigned char pcm[64];
  for (int i = 0; i < 64; i++) pcm[i] = static_cast<unsigned char>(128 + i);
  jgm_add_sample(m, pcm, 64, 8);
  int p = jgm_add_pattern(m, 4);
  jgm_add_order(m, p);
  jgm_note(m, p, 0, 0)->sample = 1;
  jgm_note(m, p, 0, 0)->note = 8363;
  Bytes bytes;
  PACKFILE *f = open_memory_writer(&bytes);
  EXPECT_EQ(write_jgm_module(f, m), 0);
  // The writer holds a pointer to the local vector, so it is closed before the vector is returned.
  pack_fclose(f);
  destroy_jgm_module(m);
  return bytes;
}

// The objects of a datafile laid out by hand, uncompressed, from the count.
Bytes datafile_body(const std::vector<Object> &objects) {
  Out o;
  // The count covers objects only; a name is a property written ahead of the object it belongs to.
  // There is no magic number here, because nested DAT_FILE data starts straight at its count.
  o.be32(objects.size());
  for (const Object &obj : objects) {
    if (!obj.name.empty())
      o.be32(DAT_PROPERTY)
          .be32(DAT_NAME)
          .be32(obj.name.size())
          .bytes(Bytes(obj.name.begin(), obj.name.end()));
    // The size is written twice, as stored and as unpacked. Equal values mark a chunk that is not
    // compressed.
    o.be32(obj.type)
        .be32(obj.data.size())
        .be32(obj.data.size())
        .bytes(obj.data);
  }
  return o.b;
}

Bytes plain_file(const std::vector<Object> &objects) {
  return Out()
      .be32(F_NOPACK_MAGIC)
      .be32(DAT_MAGIC)
      .bytes(datafile_body(objects))
      .b;
}

// PACKED_OBJECTS compresses each object's chunk inside a plain file. PACKED_FILE compresses the
// whole stream and leaves its chunks as they are.
enum Packing { PLAIN, PACKED_OBJECTS, PACKED_FILE };

// Writes a datafile with Allegro's own packfile writer, as the dat tool does.
Bytes allegro_file(const std::vector<Object> &objects, Packing packing) {
  const char *path = "written.dat";
  PACKFILE *f = pack_fopen(
      path, packing == PACKED_FILE ? F_WRITE_PACKED : F_WRITE_NOPACK);
  EXPECT_NE(f, nullptr);
  pack_mputl(DAT_MAGIC, f);
  pack_mputl(objects.size(), f);
  for (const Object &obj : objects) {
    pack_mputl(obj.type, f);
    // Opening a chunk gives a new PACKFILE and closing it gives back the parent, so f must be
    // reassigned both times. The chunk functions write the two size fields themselves.
    f = pack_fopen_chunk(f, packing == PACKED_OBJECTS);
    pack_fwrite(obj.data.data(), obj.data.size(), f);
    f = pack_fclose_chunk(f);
  }
  pack_fclose(f);
  std::string text = test_support::read_file(path);
  return Bytes(text.begin(), text.end());
}

std::string why_refused(const Bytes &file) {
  std::string why;
  // The word "accepted" stands for a pass, so one string comparison covers both outcomes and a
  // failed test prints the reason.
  if (check_datafile_bytes(file.data(), file.size(), &why)) return "accepted";
  return why;
}

// Loads `file` through a real file with Allegro's loader.
DATAFILE *allegro_load(const Bytes &file) {
  FILE *f = fopen("load.dat", "wb");
  fwrite(file.data(), 1, file.size(), f);
  // Closed before loading, so that all buffered bytes are in the file when Allegro opens it.
  fclose(f);
  return load_datafile("load.dat");
}

std::vector<Object> mixed_objects() {
  // The nested datafile gives the checker an inner level to walk, with one named and one unnamed
  // object.
  std::vector<Object> nested = {{DAT_BITMAP, bitmap(8, 3, 2), "INNER"},
                                {DAT_DATA, Out().fill(9, 1).b, ""}};
  return {{DAT_BITMAP, bitmap(16, 5, 4), "SHIP"},
          {DAT_FONT, mono_font(32, 40, true), "SMALL"},
          {DAT_FONT, colour_font(16, 65, 67), ""},
          {DAT_SAMPLE, sample(16, true, 6), ""},
          {DAT_RLE_SPRITE, rle16(), ""},
          {DAT_FILE, datafile_body(nested), "NESTED"},
          {DAT_JGM, jgm_module(), ""},
          {DAT_DATA, Out().fill(11, 2).b, ""}};
}

class DatafileCheckTest : public testing::Test {
 protected:
  // mixed_objects includes a DAT_JGM object, so the music type is registered before any file is
  // checked or loaded.
  void SetUp() override { music_register_type(); }
  ScratchDir scratch;
};

TEST_F(DatafileCheckTest, FilesAllegroWritesPassAndLoad) {
  // The RLE limits come from the end-of-line marks: MASK_COLOR_16 is -2017 as a signed word and
  // MASK_COLOR_15 is 31775. Clipping only shortens a run, so a skip of -2016 or a run of 31774 can
  // never become the mark.
  struct Case {
    const char *what;
    std::vector<Object> objects;
  } cases[] = {
      {"bitmaps of every depth",
       {{DAT_BITMAP, bitmap(8, 4, 3)},
        {DAT_BITMAP, bitmap(15, 4, 3)},
        {DAT_BITMAP, bitmap(16, 4, 3)},
        {DAT_BITMAP, bitmap(24, 4, 3)},
        {DAT_BITMAP, bitmap(32, 4, 3)},
        {DAT_BITMAP, bitmap(-32, 4, 3)},
        {DAT_C_SPRITE, bitmap(16, 2, 2)}}},
      {"fonts",
       {{DAT_FONT, mono_font(32, 126, false)},
        {DAT_FONT, colour_font(0, 48, 57)},
        {DAT_FONT, colour_font(24, 32, 33)}}},
      {"samples and MIDI",
       {{DAT_SAMPLE, sample(8, false, 100)},
        {DAT_SAMPLE, sample(16, false, 3)},
        {DAT_MIDI, midi()}}},
      {"RLE sprites", {{DAT_RLE_SPRITE, rle8()}, {DAT_RLE_SPRITE, rle16()}}},
      {"RLE runs just short of the drawn end of line",
       {{DAT_RLE_SPRITE, rle_row16(16, {-2016, 1})},
        {DAT_RLE_SPRITE, rle_row16(15, {MASK_COLOR_15 - 1})}}},
      {"an empty datafile", {}},
      {"everything", mixed_objects()},
  };
  for (const Case &c : cases) {
    for (Packing packing : {PLAIN, PACKED_OBJECTS, PACKED_FILE}) {
      SCOPED_TRACE(std::string(c.what) + " packing " + std::to_string(packing));
      Bytes file = allegro_file(c.objects, packing);
      EXPECT_EQ(why_refused(file), "accepted");
      DATAFILE *dat = allegro_load(file);
      ASSERT_NE(dat, nullptr);
      size_t n = 0;
      while (dat[n].type != DAT_END) {
        // Stops before c.objects is indexed past its end if the loader returns more objects than
        // were written.
        ASSERT_LT(n, c.objects.size());
        EXPECT_EQ(uint32_t(dat[n].type), c.objects[n].type);
        n++;
      }
      EXPECT_EQ(n, c.objects.size());
      unload_datafile(dat);
    }
  }
}

TEST_F(DatafileCheckTest, EveryCutShortFileIsRefused) {
  for (Packing packing : {PLAIN, PACKED_OBJECTS, PACKED_FILE}) {
    Bytes file = allegro_file(mixed_objects(), packing);
    // n is the length kept, from the empty file up to one byte short of the whole.
    for (size_t n = 0; n < file.size(); n++) {
      Bytes cut(file.begin(), file.begin() + n);
      EXPECT_NE(why_refused(cut), "accepted")
          << "cut at " << n << " packing " << packing;
    }
  }
}

// Flips a low, a middle and the top bit of every byte in turn: whatever the
// check lets through must load, since a failed load in Allegro frees memory
// twice.
TEST_F(DatafileCheckTest, DamageThatPassesStillLoads) {
  for (Packing packing : {PLAIN, PACKED_OBJECTS}) {
    Bytes file = allegro_file(mixed_objects(), packing);
    int passed = 0;
    for (size_t i = 0; i < file.size(); i++) {
      for (int bit : {0, 3, 7}) {
        // A fresh copy each time, so every damaged file differs from the good one in exactly one
        // bit.
        Bytes damaged = file;
        damaged[i] ^= 1 << bit;
        if (!check_datafile_bytes(damaged.data(), damaged.size(), nullptr))
          continue;
        passed++;
        DATAFILE *dat = allegro_load(damaged);
        ASSERT_NE(dat, nullptr) << "byte " << i << " bit " << bit;
        unload_datafile(dat);
      }
    }
    // Pixel, glyph, sample and name bytes can change freely.
    EXPECT_GT(passed, 100);
  }
}

TEST_F(DatafileCheckTest, DamagedStructureIsRefusedWithAReason) {
  // A file with a single object, so that its data is the only thing that can be refused.
  auto one = [](uint32_t type, const Bytes &data) {
    return plain_file({{type, data}});
  };
  Bytes bad_property = Out()
                           .be32(F_NOPACK_MAGIC)
                           .be32(DAT_MAGIC)
                           .be32(1)
                           .be32(DAT_PROPERTY)
                           .be32(DAT_NAME)
                           .be32(1000)
                           .fill(4, 0)
                           .b;
  // Both sizes are positive, so the chunk counts as uncompressed, where 4 and 3 must be the same
  // number.
  Bytes sizes_differ = Out()
                           .be32(F_NOPACK_MAGIC)
                           .be32(DAT_MAGIC)
                           .be32(1)
                           .be32(DAT_DATA)
                           .be32(4)
                           .be32(3)
                           .fill(3, 0)
                           .b;
  // 0xFFFFFFFF is DAT_END as an unsigned value. In a loaded array that type ends the list, so no
  // real object may carry it.
  Bytes end_type = Out()
                       .be32(F_NOPACK_MAGIC)
                       .be32(DAT_MAGIC)
                       .be32(1)
                       .be32(0xFFFFFFFF)
                       .be32(1)
                       .be32(1)
                       .u8(0)
                       .b;
  // Character 65 is a mono 8x1 glyph and 66 an 8-bit 1x1 glyph. Each range is well formed, so only
  // the mix can be refused.
  Bytes mixed_font = Out()
                         .be16(0)
                         .be16(2)
                         .u8(1)
                         .be32(65)
                         .be32(65)
                         .be16(8)
                         .be16(1)
                         .u8(0xFF)
                         .u8(8)
                         .be32(66)
                         .be32(66)
                         .be16(1)
                         .be16(1)
                         .u8(7)
                         .b;
  Bytes no_ranges = Out().be16(0).be16(0).b;
  Bytes old_font = Out().be16(8).fill(95 * 8, 0).b;
  Bytes wide_rle = rle16();
  // Byte 10 is the first after the header of three words and a 32-bit size. It turns the skip
  // 0xFFFE into 0xFFFD, and 3 + 4 = 7 pixels exceed the width of 6.
  wide_rle[10] = 0xFD;  // a skip of 3 in a 6-wide row that then has 4 pixels
  Bytes deep = datafile_body({{DAT_DATA, Bytes(1, 0)}});
  // Nine wraps here and one more in the case below put the innermost object ten DAT_FILE levels
  // down, past the limit of 8.
  for (int i = 0; i < 9; i++) deep = datafile_body({{DAT_FILE, deep}});
  Bytes bad_module = jgm_module();
  bad_module[52] = 200;  // 200 channels
  Bytes packed = allegro_file({{DAT_DATA, Bytes(40, 'a')}}, PACKED_OBJECTS);
  // One DAT_DATA object after `count` properties of `type`.
  auto properties = [](int count, uint32_t type) {
    Out o;
    o.be32(F_NOPACK_MAGIC).be32(DAT_MAGIC).be32(1);
    for (int i = 0; i < count; i++)
      o.be32(DAT_PROPERTY).be32(type).be32(3).fill(3, i);
    return o.be32(DAT_DATA).be32(1).be32(1).u8(0).b;
  };
  // A packed chunk of 17 MB of zeros, and one that claims 2 GB.
  Bytes zeros = lzss_zeros(17u << 20);
  // A negative second size marks a packed chunk. The stream yields 123790 groups of 144 bytes,
  // 17825760 in all, well above the limit of 16777216.
  Bytes big_chunk = Out()
                        .be32(F_NOPACK_MAGIC)
                        .be32(DAT_MAGIC)
                        .be32(1)
                        .be32(DAT_DATA)
                        .be32(zeros.size())
                        .be32(-int32_t(17u << 20))
                        .bytes(zeros)
                        .b;
  // The size claimed is 2147483647 bytes, with only a few stored. It has to be refused on the
  // claim, since the data could never reach the limit.
  Bytes claimed_chunk = Out()
                            .be32(F_NOPACK_MAGIC)
                            .be32(DAT_MAGIC)
                            .be32(1)
                            .be32(DAT_DATA)
                            .be32(18)
                            .be32(-INT32_MAX)
                            .bytes(lzss_zeros(288))
                            .b;
  // A packed file states no unpacked size, so the limit has to be noticed while unpacking. The
  // zeros are no datafile either, but the size is the reason expected.
  Bytes big_file = Out().be32(F_PACK_MAGIC).bytes(lzss_zeros(17u << 20)).b;
  Bytes packed_longer = packed;
  // Four 32-bit fields come before the stored size, so byte 19 is its lowest byte. The zero
  // appended below keeps the file as long as the size says.
  packed_longer[19] += 1;  // the stored size claims a byte the data never uses
  packed_longer.push_back(0);
  struct Case {
    const char *what;
    Bytes file;
    // A part of the message to look for, not all of it, so the wording around it may change.
    const char *reason;
  } cases[] = {
      {"empty", {}, "too short"},
      {"no packfile magic", Out().be32(0x12345678).be32(DAT_MAGIC).be32(0).b,
       "not an Allegro packfile"},
      {"old format", Out().be32(F_NOPACK_MAGIC).be32(0x616C6C2E).be32(0).b,
       "Allegro 1.x"},
      {"negative count", Out().be32(F_NOPACK_MAGIC).be32(DAT_MAGIC).be32(-1).b,
       "object count -1"},
      {"count beyond the data",
       Out().be32(F_NOPACK_MAGIC).be32(DAT_MAGIC).be32(1000).fill(60, 0).b,
       "1000 objects cannot fit"},
      {"property past the end", bad_property, "a property of 1000 bytes"},
      {"chunk sizes differ", sizes_differ, "chunk sizes 4 and 3 differ"},
      {"the end marker as a type", end_type, "end marker"},
      {"trailing bytes", Out().bytes(one(DAT_DATA, Bytes(2, 0))).u8(0).b,
       "1 bytes follow the last object"},
      {"bitmap depth 12",
       one(DAT_BITMAP, Out().be16(12).be16(1).be16(1).fill(2, 0).b),
       "colour depth 12"},
      {"bitmap with pixels missing",
       one(DAT_BITMAP, Out().be16(16).be16(10).be16(10).fill(199, 0).b),
       "needs 200 bytes, the chunk holds 199"},
      {"empty bitmap", one(DAT_BITMAP, Out().be16(8).be16(0).be16(5).b),
       "empty 0x5 bitmap"},
      {"font mixing mono and colour", one(DAT_FONT, mixed_font),
       "mono and colour ranges"},
      {"font with no ranges", one(DAT_FONT, no_ranges), "no ranges"},
      {"fixed-height font", one(DAT_FONT, old_font), "Allegro 3"},
      {"font range backwards",
       one(DAT_FONT, Out().be16(0).be16(1).u8(1).be32(70).be32(60).b),
       "characters 70 to 60"},
      {"12-bit sample",
       one(DAT_SAMPLE, Out().be16(12).be16(8000).be32(1).fill(2, 0).b),
       "12-bit sample"},
      {"sample longer than its chunk",
       one(DAT_SAMPLE, Out().be16(8).be16(8000).be32(100).fill(99, 0).b),
       "needs 100 bytes"},
      {"MIDI track past the end", one(DAT_MIDI, Out().be16(96).be32(50).b),
       "MIDI track 0 of 50 bytes"},
      {"RLE row wider than the sprite", one(DAT_RLE_SPRITE, wide_rle),
       "wider than 6"},
      {"nested too deep", plain_file({{DAT_FILE, deep}}), "nested more than 8"},
      {"module the music reader refuses", one(DAT_JGM, bad_module),
       "module rejected: Channel count 200"},
      {"packed chunk with bytes it never uses", packed_longer,
       "the packed chunk uses"},
      {"a property of the end marker's type", properties(1, DAT_END),
       "a property of the end marker's type"},
      {"too many properties", properties(65, DAT_NAME),
       "more than 64 properties"},
      {"15-bit RLE run whose count is the drawn end of line",
       one(DAT_RLE_SPRITE, rle_row16(15, {MASK_COLOR_15})),
       "holds the count 31775"},
      {"15-bit RLE run that holds the drawn end of line when clipped",
       one(DAT_RLE_SPRITE, rle_row16(15, {-2, MASK_COLOR_15 + 1})),
       "holds the count 31775"},
      {"16-bit RLE skip that holds the drawn end of line when clipped",
       one(DAT_RLE_SPRITE, rle_row16(16, {-2019, 1})), "holds the count -2017"},
      {"packed chunk of 17 MB", big_chunk, "unpacks to more than 16777216"},
      {"packed chunk that claims 2 GB", claimed_chunk,
       "unpacks to more than 16777216"},
      {"packed file of 17 MB", big_file, "unpacks to more than 16777216"},
      {"packed match into unwritten ring bytes",
       Out().be32(F_PACK_MAGIC).u8(0).u8(0xFF).u8(0xF0).b,
       "ring bytes never written"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string why = why_refused(c.file);
    // A file that is accepted fails here as well, since none of the reasons occur in the word
    // "accepted".
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

// All that a datafile unpacks to, the file's own bytes included, may reach
// 16 MB and not one byte more: a packed chunk of exactly what is left of
// that budget passes, and the same chunk in a file one byte longer does
// not; so does a packed file of exactly 16 MB, and not one of 16 MB + 1.
TEST_F(DatafileCheckTest, UnpackingMayReachTheBudgetExactly) {
  const size_t budget = 16u << 20;
  const size_t chunk_bytes = 15000000;
  const Bytes chunk = lzss_head_and_zeros({}, chunk_bytes);
  // Two objects, the packed chunk and a raw one of `pad` bytes.
  auto chunk_file = [&](size_t pad) {
    return Out()
        .be32(F_NOPACK_MAGIC)
        .be32(DAT_MAGIC)
        .be32(2)
        .be32(DAT_DATA)
        .be32(chunk.size())
        .be32(-int32_t(chunk_bytes))
        .bytes(chunk)
        .be32(DAT_DATA)
        .be32(pad)
        .be32(pad)
        .fill(pad, 0)
        .b;
  };
  // The datafile after the packfile magic: count, header, then zeros.
  const size_t header_bytes = 4 + 4 + 12;
  auto packed_file = [&](size_t unpacked) {
    size_t data = unpacked - header_bytes;
    Bytes head =
        Out().be32(DAT_MAGIC).be32(1).be32(DAT_DATA).be32(data).be32(data).b;
    return Out().be32(F_PACK_MAGIC).bytes(lzss_head_and_zeros(head, data)).b;
  };
  // Everything but the padding's data: the datafile magic, the count and
  // the two objects' headers.
  const size_t pad = budget - chunk_bytes - (4 + 4 + 12 + chunk.size() + 12);
  const char *over = "the datafile unpacks to more than 16777216 bytes";
  struct Case {
    const char *what;
    Bytes file;
    const char *reason;
  } cases[] = {
      {"a packed chunk of exactly the budget", chunk_file(pad), "accepted"},
      {"a packed chunk of the budget + 1", chunk_file(pad + 1), over},
      {"a packed file of exactly the budget", packed_file(budget), "accepted"},
      {"a packed file of the budget + 1", packed_file(budget + 1), over},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string why = why_refused(c.file);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

// The loader reads a file of up to 16 MB, and names the size of one a byte
// longer as the reason it refuses it.
TEST_F(DatafileCheckTest, AFileOfTheCapIsReadAndOneByteMoreIsRefused) {
  const size_t cap = 16u << 20;
  // A plain datafile of `size` bytes: one raw object of zeros.
  auto write_datafile = [](const char *path, size_t size) {
    size_t data = size - 4 - 4 - 4 - 12;
    Bytes head = Out()
                     .be32(F_NOPACK_MAGIC)
                     .be32(DAT_MAGIC)
                     .be32(1)
                     .be32(DAT_DATA)
                     .be32(data)
                     .be32(data)
                     .b;
    test_support::write_file(path, std::string(head.begin(), head.end()));
    ASSERT_EQ(truncate(path, off_t(size)), 0);
  };
  write_datafile("cap.dat", cap);
  write_datafile("over.dat", cap + 1);
  std::string why;
  EXPECT_TRUE(check_datafile_file("cap.dat", &why)) << why;
  DATAFILE *dat = load_checked_datafile("cap.dat", &why);
  ASSERT_NE(dat, nullptr) << why;
  EXPECT_EQ(dat[0].size, long(cap - 24));
  unload_datafile(dat);
  EXPECT_FALSE(check_datafile_file("over.dat", &why));
  EXPECT_EQ(why, "too large: bytes 16777217");
  why.clear();
  EXPECT_EQ(load_checked_datafile("over.dat", &why), nullptr);
  EXPECT_EQ(why, "too large: bytes 16777217");
}

// A memory file seeks up to its end and no further: a seek past the end is
// refused and leaves the file at its end, so what follows reads as the end
// of the data, as after a cut file.
TEST(MemoryFile, SeeksToTheEndButNotPastIt) {
  const Bytes bytes = {1, 2, 3, 4, 5, 6};
  struct Case {
    const char *what;
    int first, second;  // two seeks in turn
    int result;         // of the second
    int next;           // the byte read after it
  } cases[] = {
      {"to the last byte", 0, 5, 0, 6},
      {"to the end at once", 0, 6, 0, EOF},
      {"to the end in two steps", 2, 4, 0, EOF},
      {"one past the end at once", 0, 7, -1, EOF},
      {"one past the end in two steps", 2, 5, -1, EOF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PACKFILE *f = open_memory_reader(&bytes);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(pack_fseek(f, c.first), 0);
    EXPECT_EQ(pack_fseek(f, c.second), c.result);
    EXPECT_EQ(pack_feof(f) != 0, c.next == EOF);
    EXPECT_EQ(pack_getc(f), c.next);
    char rest[8];
    EXPECT_EQ(pack_fread(rest, sizeof rest, f), 0);
    pack_fclose(f);
  }
}

TEST_F(DatafileCheckTest, LoadCheckedDatafileNamesWhatFailed) {
  std::string why;
  EXPECT_EQ(load_checked_datafile("missing.dat", &why), nullptr);
  EXPECT_EQ(why, "No such file or directory");
  // Opening a directory for reading can succeed on Unix systems, so it needs a refusal of its own,
  // apart from the missing file.
  mkdir("folder.dat", 0755);
  EXPECT_EQ(load_checked_datafile("folder.dat", &why), nullptr);
  EXPECT_EQ(why, "not a regular file");
  test_support::write_file("garbage.dat", "this is no datafile at all");
  EXPECT_EQ(load_checked_datafile("garbage.dat", &why), nullptr);
  EXPECT_NE(why.find("not an Allegro packfile"), std::string::npos);
  Bytes good = plain_file({{DAT_BITMAP, bitmap(16, 2, 2)}});
  test_support::write_file("good.dat", std::string(good.begin(), good.end()));
  DATAFILE *dat = load_checked_datafile("good.dat", &why);
  ASSERT_NE(dat, nullptr);
  // Reading the width back shows that the returned datafile holds a usable bitmap and not just a
  // non-null pointer.
  EXPECT_EQ(static_cast<BITMAP *>(dat[0].dat)->w, 2);
  unload_datafile(dat);
}

TEST_F(DatafileCheckTest, TheGamesDatafilesPass) {
  const char *names[] = {"bitmap/menu.dat",    "bitmap/font.dat",
                         "bitmap/bonus.dat",   "bitmap/enemi.dat",
                         "bitmap/explode.dat", "bitmap/level.dat",
                         "sound/sound.dat"};
  int present = 0;
  for (const char *name : names) {
    std::string path = test_support::run_dir() + "/" + name;
    // Files that are absent are passed over, so a partly filled run directory still has the rest
    // checked. With none present the test reports a skip instead of a pass.
    if (!test_support::file_exists(path)) continue;
    present++;
    std::string why;
    EXPECT_TRUE(check_datafile_file(path.c_str(), &why)) << name << ": " << why;
  }
  if (present == 0) GTEST_SKIP() << "the run directory holds no datafiles";
}

}  // namespace
