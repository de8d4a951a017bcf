// Structural checks of Allegro datafiles, so that load_datafile never fails
// part-way (which Allegro 4.4 answers with a double free) or overruns.
#include "platform/datafile_check.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/fatal.h"
#include "platform/memfile.h"
#include "platform/resource_load.h"

namespace {

// The checks registered for object types of the floors above.
struct RegisteredCheck {
  uint32_t type;
  DatafileObjectCheck check;
};
const int kMaxRegisteredChecks = 8;
RegisteredCheck registered_checks[kMaxRegisteredChecks];
int registered_check_count = 0;

DatafileObjectCheck object_check(uint32_t type) {
  for (int i = 0; i < registered_check_count; i++)
    if (registered_checks[i].type == type) return registered_checks[i].check;
  return nullptr;
}

const int kMaxDepth = 8;  // nested datafiles
// The game's largest datafile, sound.dat, is 1.6 MB and unpacks to the
// same; its largest picture file unpacks to 0.3 MB. Ten times that is ample
// for any file of the game, and small enough that a bomb stays harmless.
const size_t kMaxFileBytes = 16u << 20;
// All the bytes of one datafile once unpacked: the packed file's stream and
// every packed chunk in it, counted before they are allocated.
const size_t kMaxUnpackedBytes = 16u << 20;
// Objects, properties and font glyphs: each costs Allegro an allocation of
// its own, far more than the few bytes it takes in the file.
const size_t kMaxParts = 65536;
// Allegro grows an object's property list one entry at a time, walking the
// whole list for each, so a long list costs time by its square.
const int kMaxProperties = 64;
const size_t kMinObjectBytes = 12;     // type and two chunk sizes
const uint32_t kV1Magic = 0x616C6C2E;  // "all.", the 1.x format

// Allegro's LZSS: a 4096-byte ring, matches of 3..18 bytes; the decoder
// starts writing at ring position 4078 and only [0, 4078) starts zeroed.
const int kRingSize = 4096;
const int kMaxMatch = 18;
const int kRingStart = kRingSize - kMaxMatch;

// A bounded reader; callers test has() before every read.
struct Bytes {
  const unsigned char *data;
  size_t size;
  size_t pos;

  size_t left() const { return size - pos; }
  bool has(size_t n) const { return left() >= n; }
  unsigned u8() { return data[pos++]; }
  unsigned mget16() {  // big-endian, as pack_mgetw
    unsigned v = (data[pos] << 8) | data[pos + 1];
    pos += 2;
    return v;
  }
  uint32_t mget32() {
    uint32_t v = (uint32_t(data[pos]) << 24) | (uint32_t(data[pos + 1]) << 16) |
                 (uint32_t(data[pos + 2]) << 8) | data[pos + 3];
    pos += 4;
    return v;
  }
  unsigned iget16() {  // little-endian, as pack_igetw
    unsigned v = data[pos] | (data[pos + 1] << 8);
    pos += 2;
    return v;
  }
  uint32_t iget32() {
    uint32_t v = data[pos] | (uint32_t(data[pos + 1]) << 8) |
                 (uint32_t(data[pos + 2]) << 16) |
                 (uint32_t(data[pos + 3]) << 24);
    pos += 4;
    return v;
  }
  void skip(size_t n) { pos += n; }
};

std::string format(const char *fmt, ...) {
  char text[256];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

// A type id as its four characters, or in hex when they are not printable.
std::string type_name(uint32_t type) {
  char c[4] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
  for (char ch : c)
    if (ch < 32 || ch > 126) return format("0x%08X", type);
  return format("'%c%c%c%c'", c[0], c[1], c[2], c[3]);
}

// Decodes Allegro's LZSS stream `in`. With `want` > 0 it stops once `want`
// bytes are out, as a packed chunk does, and a stream that ends sooner or a
// match that runs past `want` is refused; with `want` 0 it decodes to the
// end of the input and drops a cut final item, as a packed file does. A
// match that reads ring bytes Allegro never initialised is refused: Allegro
// would see other bytes than this check does. Output beyond `budget` bytes
// is refused before it is allocated. *used is the input consumed.
bool lzss_unpack(const unsigned char *in, size_t in_size, size_t want,
                 size_t budget, std::vector<unsigned char> &out, size_t *used,
                 std::string &why) {
  out.clear();
  if (want > budget) {
    why = format("the datafile unpacks to more than %zu bytes",
                 kMaxUnpackedBytes);
    return false;
  }
  // A flag byte and eight 2-byte matches of 18 bytes each are the most a
  // stream can grow: 17 bytes into 144.
  const size_t most = in_size / 17 * 144 + 144;
  out.reserve(want ? want : (most < budget ? most : budget));
  std::vector<unsigned char> ring(kRingSize, 0);
  int r = kRingStart;
  size_t pos = 0;
  unsigned flags = 0;
  const size_t limit = want ? want : budget;
  while (!want || out.size() < want) {
    if (((flags >>= 1) & 256) == 0) {
      if (pos >= in_size) break;
      flags = in[pos++] | 0xFF00;
    }
    if (flags & 1) {
      if (pos >= in_size) break;
      if (out.size() >= limit) {
        why = format("the datafile unpacks to more than %zu bytes",
                     kMaxUnpackedBytes);
        return false;
      }
      ring[r] = in[pos];
      r = (r + 1) & (kRingSize - 1);
      out.push_back(in[pos++]);
      continue;
    }
    if (in_size - pos < 2) {
      pos = in_size;
      break;
    }
    int from = in[pos] | ((in[pos + 1] & 0xF0) << 4);
    int length = (in[pos + 1] & 0x0F) + 3;
    pos += 2;
    for (int k = 0; k < length; k++) {
      if (out.size() >= limit) {
        why = want ? format("a packed match runs past the chunk's %zu bytes",
                            want)
                   : format("the datafile unpacks to more than %zu bytes",
                            kMaxUnpackedBytes);
        return false;
      }
      int p = (from + k) & (kRingSize - 1);
      if (p >= kRingStart && size_t(p - kRingStart) >= out.size()) {
        why =
            format("a packed match at byte %zu reads ring bytes never written",
                   out.size());
        return false;
      }
      unsigned char c = ring[p];
      ring[r] = c;
      r = (r + 1) & (kRingSize - 1);
      out.push_back(c);
    }
  }
  *used = pos;
  if (want && out.size() < want) {
    why =
        format("packed data ends after %zu of its %zu bytes", out.size(), want);
    return false;
  }
  return true;
}

// Bytes per pixel that read_bitmap reads for a stored colour depth (a
// negative depth is RGBA), or 0 for a depth it cannot load.
int stored_pixel_bytes(int bits) {
  switch (bits) {
    case 8:
      return 1;
    case 15:
    case 16:
      return 2;
    case 24:
    case 32:
      return 3;  // without alpha a 32-bit pixel is stored as RGB
    case -32:
      return 4;
    default:
      return 0;
  }
}

class Checker {
 public:
  std::string why;
  size_t unpacked_left = kMaxUnpackedBytes;  // for packed chunks
  size_t parts_left = kMaxParts;

  // The objects of one datafile, from its object count on.
  bool datafile(Bytes &in, int depth, const std::string &where) {
    if (!in.has(4)) return fail(where, "the object count is cut short");
    int32_t count = int32_t(in.mget32());
    if (count < 0) return fail(where, format("object count %d", count));
    if (size_t(count) > in.left() / kMinObjectBytes)
      return fail(where, format("%d objects cannot fit in the %zu bytes that "
                                "follow",
                                count, in.left()));
    for (int32_t c = 0; c < count; c++) {
      std::string here =
          (where.empty() ? "object " : where + ", object ") + std::to_string(c);
      if (!take_part(here)) return false;
      if (!object_with_properties(in, depth, here)) return false;
    }
    return true;
  }

  bool fail(const std::string &where, const std::string &what) {
    why = where.empty() ? what : where + ": " + what;
    return false;
  }

 private:
  bool take_part(const std::string &where) {
    if (parts_left == 0)
      return fail(where, format("more than %zu objects, properties and glyphs",
                                kMaxParts));
    parts_left--;
    return true;
  }

  bool object_with_properties(Bytes &in, int depth, const std::string &where) {
    for (int properties = 0;; properties++) {
      if (!in.has(4)) return fail(where, "the data ends before it");
      uint32_t type = in.mget32();
      if (type != uint32_t(DAT_PROPERTY)) return chunk(in, type, depth, where);
      if (!in.has(8)) return fail(where, "a property header is cut short");
      if (properties == kMaxProperties)
        return fail(where, format("more than %d properties", kMaxProperties));
      if (!take_part(where)) return false;
      // Allegro finds the end of a property list by this type: a property
      // of it hides the rest of the list, and its memory is never freed.
      if (in.mget32() == uint32_t(DAT_END))
        return fail(where, "a property of the end marker's type");
      int32_t size = int32_t(in.mget32());
      if (size < 0 || size_t(size) > in.left())
        return fail(where, format("a property of %d bytes, with %zu left", size,
                                  in.left()));
      in.skip(size);
    }
  }

  // The chunk of one object: two big-endian sizes, then the data (packed
  // when the second size is negative).
  bool chunk(Bytes &in, uint32_t type, int depth, const std::string &where) {
    std::string here = where + " " + type_name(type);
    if (type == uint32_t(DAT_END))
      return fail(here, "the end marker cannot be an object type");
    if (!in.has(8)) return fail(here, "the chunk header is cut short");
    int32_t stored = int32_t(in.mget32());
    int32_t unpacked = int32_t(in.mget32());
    if (unpacked >= 0) {
      if (stored != unpacked)
        return fail(here,
                    format("chunk sizes %d and %d differ", stored, unpacked));
      if (size_t(unpacked) > in.left())
        return fail(here, format("a chunk of %d bytes, with %zu left", unpacked,
                                 in.left()));
      if (!contents(type, in.data + in.pos, size_t(unpacked), depth, here))
        return false;
      in.skip(unpacked);
      return true;
    }
    if (unpacked == INT32_MIN || stored < 0 || size_t(stored) > in.left())
      return fail(here, format("a packed chunk of %d bytes, with %zu left",
                               stored, in.left()));
    std::vector<unsigned char> out;
    size_t used = 0;
    std::string reason;
    if (!lzss_unpack(in.data + in.pos, size_t(stored),
                     size_t(-int64_t(unpacked)), unpacked_left, out, &used,
                     reason))
      return fail(here, reason);
    unpacked_left -= out.size();
    if (used != size_t(stored))
      return fail(here, format("the packed chunk uses %zu of its %d bytes",
                               used, stored));
    if (!contents(type, out.data(), out.size(), depth, here)) return false;
    in.skip(stored);
    return true;
  }

  bool contents(uint32_t type, const unsigned char *data, size_t size,
                int depth, const std::string &where) {
    Bytes b{data, size, 0};
    switch (type) {
      case DAT_FILE:
        if (depth + 1 > kMaxDepth)
          return fail(where,
                      format("datafiles nested more than %d deep", kMaxDepth));
        if (!datafile(b, depth + 1, where)) return false;
        return all_used(b, where);
      case DAT_BITMAP:
      case DAT_C_SPRITE:
      case DAT_XC_SPRITE:
        return bitmap(b, where);
      case DAT_RLE_SPRITE:
        return rle_sprite(b, where);
      case DAT_FONT:
        return font(b, where);
      case DAT_SAMPLE:
        return sample(b, where);
      case DAT_MIDI:
        return midi(b, where);
      default:
        return registered(type, data, size, where);
    }
  }

  bool all_used(const Bytes &b, const std::string &where) {
    if (b.left() == 0) return true;
    return fail(where, format("%zu bytes are left over", b.left()));
  }

  bool bitmap(Bytes &b, const std::string &where) {
    if (!b.has(6)) return fail(where, "the bitmap header is cut short");
    int bits = int16_t(b.mget16());
    unsigned w = b.mget16(), h = b.mget16();
    int bytes = stored_pixel_bytes(bits);
    if (!bytes) return fail(where, format("colour depth %d", bits));
    if (w == 0 || h == 0)
      return fail(where, format("an empty %ux%u bitmap", w, h));
    uint64_t need = uint64_t(w) * h * bytes;
    if (need != b.left())
      return fail(where,
                  format("a %ux%u bitmap of depth %d needs %llu bytes, "
                         "the chunk holds %zu",
                         w, h, bits, (unsigned long long)need, b.left()));
    return true;
  }

  // How Allegro reads an RLE sprite of one depth. The loader reads stored
  // values of `unit` bytes (1, 2 or 4) up to the stored end-of-line marker
  // and `pixel` bytes per stored pixel; the drawing code, which also turns
  // the sprite to the screen's depth as it loads, ends a row at `drawn_eol`,
  // its marker for that depth, read as a signed value of `unit` bytes.
  struct RleDepth {
    int unit;
    int pixel;
    int64_t drawn_eol;
  };

  // One row of an RLE sprite: runs until the stored end-of-line marker,
  // whose pixels and skips must add up to the sprite's width. A drawing
  // clipped at the sprite's edges reads any part of a run as a count, so no
  // part may be the drawn marker either.
  bool rle_row(Bytes &b, const RleDepth &d, unsigned w, uint64_t *items,
               const std::string &where) {
    uint64_t x = 0;
    for (;;) {
      if (!b.has(d.unit)) return fail(where, "an RLE row is cut short");
      int64_t run;
      if (d.unit == 1) {
        run = int8_t(b.u8());
        if (run == 0) break;
      } else if (d.unit == 2) {
        unsigned v = b.iget16();
        if (v == MASK_COLOR_16) break;
        run = int16_t(v);
      } else {
        uint32_t v = b.iget32();
        if (v == MASK_COLOR_32) break;
        run = int32_t(v);
      }
      *items += 1;
      if ((run > 0 && d.drawn_eol > 0 && d.drawn_eol <= run) ||
          (run < 0 && d.drawn_eol < 0 && d.drawn_eol >= run))
        return fail(where, format("an RLE run of %lld holds the count %lld "
                                  "that ends a row when drawn",
                                  (long long)run, (long long)d.drawn_eol));
      if (run < 0) {
        x += uint64_t(-run);
      } else {
        if (uint64_t(run) > w || !b.has(size_t(run) * d.pixel))
          return fail(where, "an RLE run is cut short");
        b.skip(size_t(run) * d.pixel);
        x += uint64_t(run);
        *items += uint64_t(run);
      }
      if (x > w) return fail(where, format("an RLE row is wider than %u", w));
    }
    *items += 1;  // the end-of-line marker
    if (x != w)
      return fail(where, format("an RLE row of %llu pixels in a "
                                "sprite %u wide",
                                (unsigned long long)x, w));
    return true;
  }

  bool rle_sprite(Bytes &b, const std::string &where) {
    if (!b.has(10)) return fail(where, "the RLE sprite header is cut short");
    int bits = int16_t(b.mget16());
    unsigned w = b.mget16(), h = b.mget16();
    int32_t size = int32_t(b.mget32());
    if (w == 0 || h == 0)
      return fail(where, format("an empty %ux%u sprite", w, h));
    if (size < 0) return fail(where, format("RLE data size %d", size));
    RleDepth d;
    switch (bits) {
      case 8:
        d = {1, 1, 0};
        break;
      case 15:
        d = {2, 2, MASK_COLOR_15};
        break;
      case 16:
        d = {2, 2, int16_t(MASK_COLOR_16)};
        break;
      case 24:
        d = {4, 3, MASK_COLOR_24};
        break;
      case 32:
        d = {4, 3, MASK_COLOR_32};
        break;
      case -32:
        d = {4, 4, MASK_COLOR_32};
        break;
      default:
        return fail(where, format("colour depth %d", bits));
    }
    uint64_t items = 0;
    for (unsigned y = 0; y < h; y++)
      if (!rle_row(b, d, w, &items, where)) return false;
    // In memory every value takes `unit` bytes, a 24-bit pixel too; the
    // loader writes them into a block of the stored size.
    uint64_t in_memory = items * d.unit;
    if (in_memory != uint64_t(size))
      return fail(where, format("RLE rows of %llu bytes in a sprite of %d",
                                (unsigned long long)in_memory, size));
    return all_used(b, where);
  }

  // The ranged font format (a stored height of 0); every range must hold
  // the same kind of glyphs, since Allegro keeps one glyph kind per font.
  bool font(Bytes &b, const std::string &where) {
    if (!b.has(4)) return fail(where, "the font header is cut short");
    int height = int16_t(b.mget16());
    if (height != 0)
      return fail(where,
                  "a font in the fixed or proportional format of "
                  "Allegro 3");
    unsigned ranges = b.mget16();
    if (ranges == 0) return fail(where, "a font with no ranges");
    int kind = -1;  // 1 mono, 0 colour
    for (unsigned r = 0; r < ranges; r++) {
      std::string here = where + format(" range %u", r);
      if (!b.has(9)) return fail(here, "the range header is cut short");
      int depth = b.u8();
      int32_t begin = int32_t(b.mget32());
      int32_t last = int32_t(b.mget32());
      bool mono = depth == 1 || depth == 255;
      if (depth == 0) depth = 8;
      int bytes = mono ? 0 : stored_pixel_bytes(depth);
      if (!mono && !bytes) return fail(here, format("colour depth %d", depth));
      if (kind >= 0 && kind != int(mono))
        return fail(here, "mono and colour ranges in one font");
      kind = mono;
      if (begin < 0 || last < begin || last == INT32_MAX)
        return fail(here, format("characters %d to %d", begin, last));
      uint64_t glyphs = uint64_t(int64_t(last) - begin) + 1;
      if (glyphs > b.left() / 4)
        return fail(here, format("%llu glyphs cannot fit in %zu bytes",
                                 (unsigned long long)glyphs, b.left()));
      for (uint64_t g = 0; g < glyphs; g++) {
        if (!take_part(here)) return false;
        if (!b.has(4)) return fail(here, "a glyph header is cut short");
        unsigned w = b.mget16(), h = b.mget16();
        if (!mono && (w == 0 || h == 0))
          return fail(here, format("an empty %ux%u colour glyph", w, h));
        uint64_t need =
            mono ? uint64_t((w + 7) / 8) * h : uint64_t(w) * h * bytes;
        if (need > b.left())
          return fail(here, format("glyph %llu needs %llu bytes, %zu left",
                                   (unsigned long long)g,
                                   (unsigned long long)need, b.left()));
        b.skip(size_t(need));
      }
    }
    return all_used(b, where);
  }

  bool sample(Bytes &b, const std::string &where) {
    if (!b.has(8)) return fail(where, "the sample header is cut short");
    int bits = int16_t(b.mget16());
    b.mget16();  // frequency
    uint32_t length = b.mget32();
    int channels = bits < 0 ? 2 : 1;
    if (bits < 0) bits = -bits;
    if (bits != 8 && bits != 16)
      return fail(where, format("%d-bit sample", bits));
    if (length == 0 || length > INT32_MAX / 4)
      return fail(where, format("a sample of %u frames", length));
    uint64_t need = uint64_t(length) * channels * (bits / 8);
    if (need != b.left())
      return fail(where, format("a sample of %u frames needs %llu bytes, the "
                                "chunk holds %zu",
                                length, (unsigned long long)need, b.left()));
    return true;
  }

  bool midi(Bytes &b, const std::string &where) {
    if (!b.has(2)) return fail(where, "the MIDI header is cut short");
    b.mget16();  // divisions
    for (int t = 0; t < MIDI_TRACKS; t++) {
      if (!b.has(4))
        return fail(where, format("MIDI track %d is cut short", t));
      int32_t length = int32_t(b.mget32());
      if (length < 0 || size_t(length) > b.left())
        return fail(where, format("MIDI track %d of %d bytes, with %zu left", t,
                                  length, b.left()));
      b.skip(length);
    }
    return all_used(b, where);
  }

  // A type whose loader lives above this floor (the music modules) is
  // checked by the check registered for it, as its loader will read it.
  bool registered(uint32_t type, const unsigned char *data, size_t size,
                  const std::string &where) {
    DatafileObjectCheck check = object_check(type);
    if (!check) return true;  // loaded as a block of bytes
    std::string reason;
    if (!check(data, size, &reason)) return fail(where, reason);
    return true;
  }
};

bool set_why(std::string *why, const std::string &text) {
  if (why) *why = text;
  return false;
}

}  // namespace

// The check; for a packed file `unpacked` keeps the stream unpacked, which
// is the datafile that follows the plain magic.
static bool check_bytes(const unsigned char *data, size_t size,
                        std::string *why,
                        std::vector<unsigned char> &unpacked) {
  Bytes file{data, size, 0};
  if (!file.has(4)) return set_why(why, "too short for a packfile magic");
  uint32_t magic = file.mget32();
  Bytes body{data + 4, size - 4, 0};
  if (magic == uint32_t(F_PACK_MAGIC)) {
    size_t used = 0;
    std::string reason;
    if (!lzss_unpack(data + 4, size - 4, 0, kMaxUnpackedBytes, unpacked, &used,
                     reason))
      return set_why(why, reason);
    body = Bytes{unpacked.data(), unpacked.size(), 0};
  } else if (magic != uint32_t(F_NOPACK_MAGIC)) {
    return set_why(why,
                   "not an Allegro packfile (magic " + type_name(magic) + ")");
  }
  if (!body.has(4)) return set_why(why, "no datafile magic");
  uint32_t dat_magic = body.mget32();
  if (dat_magic == kV1Magic)
    return set_why(why, "a datafile in the format of Allegro 1.x");
  if (dat_magic != uint32_t(DAT_MAGIC))
    return set_why(why, "not a datafile (magic " + type_name(dat_magic) + ")");
  Checker check;
  if (body.size > kMaxUnpackedBytes)
    return set_why(why, format("%zu bytes of datafile, more than %zu",
                               body.size, kMaxUnpackedBytes));
  check.unpacked_left = kMaxUnpackedBytes - body.size;
  if (!check.datafile(body, 0, "")) return set_why(why, check.why);
  if (body.left())
    return set_why(why,
                   format("%zu bytes follow the last object", body.left()));
  return true;
}

void register_datafile_object_check(int type, DatafileObjectCheck check) {
  for (int i = 0; i < registered_check_count; i++) {
    if (registered_checks[i].type == uint32_t(type)) {
      registered_checks[i].check = check;
      return;
    }
  }
  if (registered_check_count < kMaxRegisteredChecks)
    registered_checks[registered_check_count++] = {uint32_t(type), check};
}

bool check_datafile_bytes(const unsigned char *data, size_t size,
                          std::string *why) {
  std::vector<unsigned char> unpacked;
  return check_bytes(data, size, why, unpacked);
}

bool check_datafile_file(const char *path, std::string *why) {
  std::vector<unsigned char> bytes;
  if (!read_regular_file(path, kMaxFileBytes, &bytes, why)) return false;
  return check_datafile_bytes(bytes.data(), bytes.size(), why);
}

// Set by an object loader that Allegro called and that ran out of memory.
static bool object_out_of_memory = false;

void note_datafile_object_out_of_memory() { object_out_of_memory = true; }

DATAFILE *load_checked_datafile(const char *path, std::string *why) {
  // Memory that runs out anywhere in the load (the read, the unpacking, the
  // check, an object's loader) stops the game naming the file, as a damaged
  // file does; an uncaught std::bad_alloc would abort it with a core dump.
  try {
    std::vector<unsigned char> bytes, unpacked;
    if (!read_regular_file(path, kMaxFileBytes, &bytes, why)) return nullptr;
    if (!check_bytes(bytes.data(), bytes.size(), why, unpacked)) return nullptr;
    if (!unpacked.empty()) {
      // Allegro need not unpack again what the check unpacked.
      bytes.resize(4);
      bytes[0] = F_NOPACK_MAGIC >> 24;
      bytes[1] = (F_NOPACK_MAGIC >> 16) & 0xFF;
      bytes[2] = (F_NOPACK_MAGIC >> 8) & 0xFF;
      bytes[3] = F_NOPACK_MAGIC & 0xFF;
      bytes.insert(bytes.end(), unpacked.begin(), unpacked.end());
      std::vector<unsigned char>().swap(unpacked);
    }
    // Pictures grow at most twice as they convert to the screen's depth
    // (8 bits to 16); the rest load at their stored size.
    make_sure_of_memory(2 * bytes.size() + (1u << 20));
    object_out_of_memory = false;
    DATAFILE *dat = load_datafile_from_memory(bytes.data(), bytes.size(), why);
    if (object_out_of_memory) {
      if (dat) unload_datafile(dat);
      throw std::bad_alloc();
    }
    return dat;
  } catch (const std::bad_alloc &) {
    stop_for_missing_file(path, "out of memory");
  }
}
