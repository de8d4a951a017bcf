// Reads MOD, S3M and XM files into module records: the formats' fields
// mapped to the module format's, every count and offset checked first.
#include "authoring/tracker/tracker_import.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "authoring/songs/jgm_build.h"
#include "music/effects.h"
#include "music/seq_internal.h"
#include "platform/memfile.h"

namespace {

// Turns the bytes of a tracker file into a JGMOD, or into an error text when the file can't be
// used. import_tracker_module picks one of three readers by signature, and each reader pulls
// fields through the bounds-checked Bytes and builds the module with the jgm_ calls. A Failure
// thrown at any depth unwinds to that entry point, with ModuleOwner destroying the half-built
// module on the way. Readers fill Importer's order_of_ before they go through the cells, because
// warnings use it to name a position. tracker_module_bytes then serialises a module into memory.
const int kAmigaClock = 3579546;
// Caps the list that warn() fills. Warnings past it are only counted, and finish_warnings turns
// that count into one closing line.
const int kMaxWarnings = 200;

// Thrown for input that can't be imported. `why` becomes the error text of the result, so it is
// worded for the user.
struct Failure {
  std::string why;
};

// Bounded reads of the file's bytes: a read past the end is a failure.
class Bytes {
 public:
  // Keeps only the pointer, so the file's bytes must outlive this object.
  Bytes(const unsigned char *data, size_t size) : d_(data), n_(size) {}
  size_t size() const { return n_; }
  bool has(size_t off, size_t len) const {
    // Subtracts instead of adding off + len, which could wrap for a huge length and pass. The
    // first test keeps n_ - off from going below zero.
    return off <= n_ && len <= n_ - off;
  }
  // The throwing form of has(). Call it once for a whole table when later code reads that table
  // through at().
  void need(size_t off, size_t len, const char *what) const {
    if (!has(off, len)) throw Failure{std::string("truncated: ") + what};
  }
  int u8(size_t off) const {
    need(off, 1, "a header field");
    return d_[off];
  }
  // Reads a byte as two's complement, so 0xFF gives -1. XM finetune and relative note need this.
  int s8(size_t off) const { return static_cast<signed char>(u8(off)); }
  int u16le(size_t off) const {
    need(off, 2, "a header field");
    return d_[off] | d_[off + 1] << 8;
  }
  // High byte first, the order MOD files use for their sample lengths and loop points.
  int u16be(size_t off) const {
    need(off, 2, "a header field");
    return d_[off] << 8 | d_[off + 1];
  }
  unsigned u32le(size_t off) const {
    need(off, 4, "a header field");
    // The top byte is cast before the shift because a byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    return d_[off] | d_[off + 1] << 8 | d_[off + 2] << 16 |
           static_cast<unsigned>(d_[off + 3]) << 24;
  }
  // Does no bounds check, unlike the readers above. The caller must have covered the range with
  // has() or need() first.
  const unsigned char *at(size_t off) const { return d_ + off; }
  // False when the file is too short to hold the text, so probing a tiny file for a signature does
  // not throw.
  bool text_is(size_t off, const char *s) const {
    size_t len = strlen(s);
    return has(off, len) && memcmp(d_ + off, s, len) == 0;
  }

 private:
  const unsigned char *d_;
  size_t n_;
};

// Holds the module while a reader fills it, so that any throw destroys it. A reader ends with
// release(), which hands the pointer over.
struct ModuleOwner {
  JGMOD *m = nullptr;
  ~ModuleOwner() { destroy_jgm_module(m); }
  JGMOD *release() {
    JGMOD *r = m;
    // Cleared so that the destructor does not destroy the module that is being returned.
    m = nullptr;
    return r;
  }
};

// Carries the warnings of one import and the order list needed to say where in the song each one
// applies.
class Importer {
 public:
  explicit Importer(TrackerImport *out) : out_(out) {}

  // Formats one line into the result, cut to 255 characters. The format attribute counts from 2
  // because the implicit `this` is argument 1.
  void warn(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    // Counted before the cap is tested, so dropped warnings still enter the total.
    warning_count_++;
    if (static_cast<int>(out_->warnings.size()) >= kMaxWarnings) return;
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    out_->warnings.push_back(line);
  }
  // Call once, after the last possible warn(). With 250 warnings raised, 200 are listed and the
  // line added here says "and 50 more warnings".
  void finish_warnings() {
    if (warning_count_ > kMaxWarnings) {
      char line[64];
      snprintf(line, sizeof line, "and %d more warnings",
               warning_count_ - kMaxWarnings);
      out_->warnings.push_back(line);
    }
  }

  // "order 3 row 7 channel 8" for the first order that plays `pattern`.
  std::string where(int pattern, int row, int channel) const {
    char buf[80];
    // Stays -1 for a pattern that no order plays, and the text then names the pattern itself.
    int order = -1;
    for (int o = 0; o < static_cast<int>(order_of_.size()); o++)
      if (order_of_[o] == pattern) {
        order = o;
        break;
      }
    if (order >= 0)
      snprintf(buf, sizeof buf, "order %d row %d channel %d", order, row,
               channel + 1);
    else
      snprintf(buf, sizeof buf, "pattern %d row %d channel %d", pattern, row,
               channel + 1);
    return buf;
  }

  // The readers push one entry for each jgm_add_order call, so an index here equals the module's
  // order position.
  std::vector<int> order_of_;  // pattern per order, for positions

 private:
  TrackerImport *out_;
  int warning_count_ = 0;
};

// Copies at most 28 characters and stops at the first zero byte. Bytes outside printable ASCII
// become spaces, and no terminator is written.
void set_title(JGMOD *m, const unsigned char *src, size_t len) {
  size_t n = len < 28 ? len : 28;
  for (size_t i = 0; i < n && src[i]; i++)
    m->title[i] =
        src[i] >= 32 && src[i] < 127 ? static_cast<char>(src[i]) : ' ';
}

// Writes the loop into both sample_infos and samples, which must agree. `end` is exclusive, in
// frames. Callers pass flags 1, or 2 for an XM loop of type 2.
void set_loop(JGMOD *m, int s, int start, int end, int flags) {
  SAMPLE_INFO &si = m->sample_infos[s];
  si.loop_start = start;
  si.loop_end = end;
  si.loop_flags = flags;
  m->samples[s].loop_start = start;
  m->samples[s].loop_end = end;
}

// Adds a sample of signed or unsigned 8- or 16-bit frames (16-bit little
// endian), converted to the voices' unsigned PCM.
int add_pcm(JGMOD *m, const unsigned char *src, int frames, int bits,
            bool is_signed) {
  // An empty sample still takes a slot, so the numbers of the samples after it keep matching the
  // file.
  if (frames <= 0) return jgm_add_sample(m, nullptr, 0, 8);
  // The source is read without a check here: callers must have verified frames * bits / 8 bytes at
  // `src`.
  std::vector<unsigned char> pcm(static_cast<size_t>(frames) * bits / 8);
  if (bits == 8) {
    // Flipping the top bit moves signed values to unsigned ones: -128 becomes 0, 0 becomes 128 and
    // 127 becomes 255.
    for (int i = 0; i < frames; i++)
      pcm[i] = static_cast<unsigned char>(src[i] ^ (is_signed ? 0x80 : 0));
  } else {
    // Only the high byte holds the sign bit, so the low byte is copied as it is.
    for (int i = 0; i < frames; i++) {
      pcm[2 * i] = src[2 * i];
      pcm[2 * i + 1] =
          static_cast<unsigned char>(src[2 * i + 1] ^ (is_signed ? 0x80 : 0));
    }
  }
  return jgm_add_sample(m, pcm.data(), frames, bits);
}

// Run last by each reader, when all patterns and samples are in. The sums are 64-bit so that many
// large samples can't wrap around and pass the limit.
void check_totals(const JGMOD *m) {
  long long cells = 0, frames = 0;
  for (int p = 0; p < m->pattern_count; p++)
    cells += 1LL * m->patterns[p].row_count * m->channel_count;
  for (int s = 0; s < m->sample_count; s++) frames += m->sample_infos[s].length;
  if (cells > JGM_MAX_PATTERN_CELLS)
    throw Failure{"more pattern data than the game's module format holds"};
  if (frames > JGM_MAX_MODULE_FRAMES)
    throw Failure{"more sample data than the game's module format holds"};
}

// ---------------------------------------------------------------- MOD

int mod_channels(const Bytes &b, std::string *tag) {
  // Returns the channel count, 0 when there is no known tag, or -1 for FLT8, which read_mod
  // refuses. The tag sits after the 31-sample header: 20 + 31 * 30 + 2 + 128 = 1080.
  if (!b.has(1080, 4)) return 0;
  char sig[5] = {0};
  memcpy(sig, b.at(1080), 4);
  *tag = sig;
  if (!strcmp(sig, "M.K.") || !strcmp(sig, "M!K!") || !strcmp(sig, "M&K!") ||
      !strcmp(sig, "FLT4") || !strcmp(sig, "N.T."))
    return 4;
  if (!strcmp(sig, "OKTA") || !strcmp(sig, "CD81")) return 8;
  if (!strcmp(sig, "FLT8")) return -1;
  // One digit and "CHN", so "6CHN" gives 6 channels.
  if (sig[0] >= '1' && sig[0] <= '9' && !strcmp(sig + 1, "CHN"))
    return sig[0] - '0';
  if (sig[0] >= '1' && sig[0] <= '3' && sig[1] >= '0' && sig[1] <= '9' &&
      (!strcmp(sig + 2, "CH") || !strcmp(sig + 2, "CN"))) {
    int n = (sig[0] - '0') * 10 + sig[1] - '0';
    // Two digits, so "12CH" gives 12. A count above 32, such as "33CH", counts as no tag at all.
    return n >= 10 && n <= 32 ? n : 0;
  }
  if (!strncmp(sig, "TDZ", 3) && sig[3] >= '1' && sig[3] <= '9')
    return sig[3] - '0';
  return 0;
}

// Whether the first 600 bytes look like a 15-sample Soundtracker header.
bool looks_like_soundtracker(const Bytes &b) {
  // These files carry no signature, so plausible fields have to decide. The size covers the
  // 600-byte header and one four-channel pattern of 64 * 4 * 4 = 1024 bytes.
  if (!b.has(0, 600 + 1024)) return false;
  for (int i = 0; i < 20; i++) {
    int c = b.u8(i);
    if (c && (c < 32 || c > 126)) return false;
  }
  for (int s = 0; s < 15; s++) {
    // Each 30-byte sample header starts with a 22-byte name. The finetune byte at 24 may not pass
    // 15, nor the volume at 25 pass 64.
    size_t h = 20 + 30 * s;
    for (int i = 0; i < 22; i++) {
      int c = b.u8(h + i);
      if (c && (c < 32 || c > 126)) return false;
    }
    if (b.u8(h + 25) > 64) return false;
    if (b.u8(h + 24) > 15) return false;
  }
  // The song length follows 15 headers: 20 + 15 * 30 = 470. The 128 order entries start two bytes
  // later.
  int length = b.u8(470);
  if (length < 1 || length > 128) return false;
  for (int o = 0; o < 128; o++)
    if (b.u8(472 + o) > 63) return false;
  return true;
}

JGMOD *read_mod(const Bytes &b, Importer &im, TrackerImport *out) {
  std::string tag;
  int channels = mod_channels(b, &tag);
  if (channels < 0)
    throw Failure{"FLT8 modules (patterns split in halves) are not supported"};
  int samples = 31;
  size_t orders_at = 952, patterns_at = 1084;
  if (channels == 0) {
    if (!looks_like_soundtracker(b)) throw Failure{"not a MOD, S3M or XM file"};
    channels = 4;
    samples = 15;
    orders_at = 472;
    patterns_at = 600;
    tag = "15-sample Soundtracker";
  }
  char desc[80];
  snprintf(desc, sizeof desc, "MOD %s, %d channels", tag.c_str(), channels);
  out->format = desc;
  size_t sample_headers = 20, length_at = orders_at - 2;
  int song_length = b.u8(length_at);
  if (song_length < 1 || song_length > 128)
    throw Failure{"song length outside 1..128"};
  int restart = b.u8(length_at + 1);
  // ProTracker counts every one of the 128 order entries.
  int patterns = 0, played = 0;
  for (int o = 0; o < 128; o++) {
    int p = b.u8(orders_at + o);
    if (p + 1 > patterns) patterns = p + 1;
    if (o < song_length && p + 1 > played) played = p + 1;
  }
  size_t pattern_bytes = 64u * 4 * channels;
  if (patterns > 128 ||
      !b.has(patterns_at, pattern_bytes * static_cast<size_t>(patterns))) {
    patterns = played;  // entries past the song may be junk
    if (patterns > 128) throw Failure{"pattern number above 127"};
    b.need(patterns_at, pattern_bytes * patterns, "pattern data");
  }

  ModuleOwner own;
  own.m = jgm_new_module(channels, JGM_FLAG_PAL_CLOCK);
  JGMOD *m = own.m;
  set_title(m, b.at(0), 20);
  m->restart_pos = samples == 31 && restart < song_length ? restart : 0;
  // Left, right, right, left, a quarter of the way in from each side, as
  // libopenmpt and libxmp play MODs: a hard-panned voice on headphones is
  // harsh, and the level each side gets is then the players' own.
  for (int c = 0; c < channels; c++)
    m->channel_pans[c] = (c & 3) == 0 || (c & 3) == 3 ? 0x40 : 0xC0;

  size_t data = patterns_at + pattern_bytes * patterns;
  for (int s = 0; s < samples; s++) {
    size_t h = sample_headers + 30 * s;
    int length = b.u16be(h + 22) * 2;
    int finetune = b.u8(h + 24) & 15;
    if (finetune >= 8) finetune -= 16;
    int volume = b.u8(h + 25);
    int loop_start = b.u16be(h + 26) * (samples == 15 ? 1 : 2);
    int loop_length = b.u16be(h + 28) * 2;
    if (!b.has(data, length)) {
      char why[64];
      snprintf(why, sizeof why, "truncated: sample %d's data", s + 1);
      throw Failure{why};
    }
    int idx = add_pcm(m, b.at(data), length, 8, true);
    data += length;
    SAMPLE_INFO &si = m->sample_infos[idx];
    if (volume > 64) {
      im.warn("sample %d: volume %d above 64, played at 64", s + 1, volume);
      volume = 64;
    }
    si.volume = volume;
    si.rate = static_cast<int>(lround(8363.0 * pow(2.0, finetune / 96.0)));
    if (loop_length > 2 && length > 0) {
      int end = loop_start + loop_length;
      if (loop_start >= length) {
        im.warn("sample %d: loop starts past the sample's end, not looped",
                s + 1);
      } else {
        if (end > length) {
          im.warn("sample %d: loop ends past the sample's end, shortened",
                  s + 1);
          end = length;
        }
        set_loop(m, idx, loop_start, end, 1);
      }
    }
  }
  for (int p = 0; p < patterns; p++) jgm_add_pattern(m, 64);
  for (int o = 0; o < song_length; o++) {
    int p = b.u8(orders_at + o);
    if (p >= patterns) throw Failure{"order names a pattern past the file"};
    jgm_add_order(m, p);
    im.order_of_.push_back(p);
  }
  for (int p = 0; p < patterns; p++) {
    for (int r = 0; r < 64; r++) {
      for (int c = 0; c < channels; c++) {
        const unsigned char *cell =
            b.at(patterns_at + pattern_bytes * p + (r * channels + c) * 4);
        int sample = (cell[0] & 0xF0) | cell[2] >> 4;
        int period = (cell[0] & 0x0F) << 8 | cell[1];
        int effect = cell[2] & 0x0F, param = cell[3];
        NOTE_INFO *n = jgm_note(m, p, r, c);
        if (sample > samples) {
          im.warn("%s: sample %d past the %d samples, ignored",
                  im.where(p, r, c).c_str(), sample, samples);
          sample = 0;
        }
        n->sample = sample;
        n->note = period > 0 ? kAmigaClock / period : 0;
        int command = effect, parameter = param;
        if (effect == 0xE) {
          int x = param >> 4;
          parameter = x << 4 | (param & 15);
          if (x == 0 || x == 0xF) {
            im.warn("%s: E%X%X (%s) is not played", im.where(p, r, c).c_str(),
                    x, param & 15, x == 0 ? "filter" : "invert loop");
            command = parameter = 0;
          }
        } else if (effect == 0xF && param == 0) {
          im.warn("%s: F00 (stop) is not played", im.where(p, r, c).c_str());
          command = 0;
        }
        if (effect == 0 && param == 0) command = 0;
        n->command = command;
        n->parameter = parameter;
      }
    }
  }
  check_totals(m);
  return own.release();
}

// ---------------------------------------------------------------- S3M

JGMOD *read_s3m(const Bytes &b, Importer &im, TrackerImport *out) {
  if (b.u8(0x1D) != 16) throw Failure{"S3M file of a type other than 16"};
  int orders = b.u16le(0x20), instruments = b.u16le(0x22),
      patterns = b.u16le(0x24), flags = b.u16le(0x26), version = b.u16le(0x28),
      ffi = b.u16le(0x2A);
  if (orders > 256) throw Failure{"more than 256 orders"};
  if (instruments > 255) throw Failure{"more than 255 instruments"};
  if (patterns > 256) throw Failure{"more than 256 patterns"};
  b.need(0x60, orders + 2 * instruments + 2 * patterns, "the S3M tables");
  bool signed_samples = ffi == 1;
  int global = b.u8(0x30), speed = b.u8(0x31), tempo = b.u8(0x32),
      master = b.u8(0x33), default_pans = b.u8(0x35);
  if ((flags & 0x40) || version == 0x1300)
    im.warn("S3M fast volume slides (Scream Tracker 3.00) play from tick 1");

  // Enabled sample channels, in order.
  int map[32], channels = 0;
  for (int c = 0; c < 32; c++) {
    int setting = b.u8(0x40 + c);
    map[c] = -1;
    if (setting < 16) {
      map[c] = channels++;
    } else if (setting < 32) {
      im.warn("channel %d: AdLib channel dropped", c + 1);
    }
  }
  if (channels == 0) throw Failure{"S3M file without sample channels"};

  // Notes keep their numbers and the player takes each period from the
  // rate of the sample that plays it. Scream Tracker itself plays its
  // table of whole periods, a little off equal temperament; files written
  // by Impulse Tracker are played by their writer (and by libopenmpt) in
  // exact equal temperament.
  bool st3_table = version >> 12 == 1;  // the tracker that wrote the file
  ModuleOwner own;
  own.m =
      jgm_new_module(channels, JGM_FLAG_EXACT_PERIODS | JGM_FLAG_NOTE_NUMBERS |
                                   (st3_table ? JGM_FLAG_ST3_TABLE : 0));
  JGMOD *m = own.m;
  set_title(m, b.at(0), 28);
  m->global_volume = global > 64 ? 64 : global;
  m->speed = speed == 0 || speed == 255 ? 6 : speed;
  m->tempo = tempo < 33 ? 125 : tempo;
  size_t pans_at = 0x60 + orders + 2 * instruments + 2 * patterns;
  for (int c = 0; c < 32; c++) {
    if (map[c] < 0) continue;
    int pan = (b.u8(0x40 + c) & 15) < 8 ? 0x33 : 0xCC;
    if (default_pans == 252 && b.has(pans_at + c, 1) &&
        (b.u8(pans_at + c) & 0x20))
      pan = (b.u8(pans_at + c) & 15) * 17;
    if (!(master & 0x80)) pan = 128;  // a mono song
    m->channel_pans[map[c]] = pan;
  }

  // Order list without the marker entries; jumps name positions of the
  // full list, so each maps to the kept position at or after it.
  std::vector<int> kept_at(orders + 1, 0);
  for (int o = 0; o < orders; o++) {
    kept_at[o] = m->order_count;
    int p = b.u8(0x60 + o);
    if (p == 255) {
      for (int k = o; k <= orders; k++) kept_at[k] = m->order_count;
      break;
    }
    if (p == 254) continue;
    if (p >= patterns) {
      im.warn("order %d: pattern %d past the %d patterns, skipped", o, p,
              patterns);
      continue;
    }
    jgm_add_order(m, p);
    im.order_of_.push_back(p);
  }
  kept_at[orders] = m->order_count;
  if (m->order_count == 0) throw Failure{"S3M file with an empty order list"};

  // Samples' rates at C-4.
  struct S3mSample {
    unsigned rate;
    int sample = -1;
  };
  std::vector<S3mSample> info(instruments);
  for (int i = 0; i < instruments; i++) {
    size_t h = static_cast<size_t>(b.u16le(0x60 + orders + 2 * i)) * 16;
    info[i].rate = 8363;
    if (!b.has(h, 80) || b.u8(h) != 1) continue;
    unsigned rate = b.u32le(h + 32);
    if (rate == 0) rate = 8363;
    if (rate > 65535) {
      im.warn("instrument %d: C4 speed %u Hz above 65535, played at 65535",
              i + 1, rate);
      rate = 65535;
    }
    info[i].rate = rate;
  }
  for (int i = 0; i < instruments; i++) {
    size_t h = static_cast<size_t>(b.u16le(0x60 + orders + 2 * i)) * 16;
    b.need(h, 80, "an S3M instrument header");
    int type = b.u8(h);
    if (type != 1) {
      if (type >= 2)
        im.warn("instrument %d: AdLib instrument, left silent", i + 1);
      add_pcm(m, nullptr, 0, 8, false);
      continue;
    }
    size_t at =
        (static_cast<size_t>(b.u8(h + 13)) << 16 | b.u16le(h + 14)) * 16;
    unsigned length = b.u32le(h + 16), loop_start = b.u32le(h + 20),
             loop_end = b.u32le(h + 24);
    int volume = b.u8(h + 28), pack = b.u8(h + 30), sflags = b.u8(h + 31);
    if (pack != 0) throw Failure{"packed S3M samples are not supported"};
    int bits = sflags & 4 ? 16 : 8;
    if (sflags & 2)
      im.warn("instrument %d: stereo sample, left side kept", i + 1);
    if (length > JGM_MAX_SAMPLE_FRAMES)
      throw Failure{"sample longer than the game's module format holds"};
    if (!b.has(at, static_cast<size_t>(length) * bits / 8)) {
      char why[64];
      snprintf(why, sizeof why, "truncated: instrument %d's sample data",
               i + 1);
      throw Failure{why};
    }
    int s =
        add_pcm(m, b.at(at), static_cast<int>(length), bits, signed_samples);
    SAMPLE_INFO &si = m->sample_infos[s];
    if (volume > 64) volume = 64;
    si.volume = volume;
    si.rate = static_cast<int>(info[i].rate);
    info[i].sample = s;
    if ((sflags & 1) && loop_end > loop_start && loop_start < length) {
      if (loop_end > length) {
        im.warn("instrument %d: loop ends past the sample's end, shortened",
                i + 1);
        loop_end = length;
      }
      set_loop(m, s, static_cast<int>(loop_start), static_cast<int>(loop_end),
               1);
    }
  }

  // Where each pattern's data may end at the latest: the next object the
  // file points to (instrument header, sample data, pattern), or its end.
  std::vector<size_t> objects;
  for (int i = 0; i < instruments + patterns; i++)
    objects.push_back(static_cast<size_t>(b.u16le(0x60 + orders + 2 * i)) * 16);
  for (int i = 0; i < instruments; i++) {
    size_t h = objects[i];
    if (b.has(h, 16) && b.u8(h) == 1)
      objects.push_back(
          (static_cast<size_t>(b.u8(h + 13)) << 16 | b.u16le(h + 14)) * 16);
  }
  // The instrument each channel last named, in the file's order: the one
  // a note without its own plays, as far as the file tells before play.
  std::vector<int> last_ins(channels, 0);
  for (int p = 0; p < patterns; p++) {
    int pat = jgm_add_pattern(m, 64);
    size_t at = objects[instruments + p];
    if (at == 0) continue;  // an empty pattern
    b.need(at, 2, "an S3M pattern");
    // Scream Tracker reads 64 rows whatever the packed length says, and
    // files whose length is short play in full in the trackers.
    size_t declared = b.u16le(at);
    size_t end = b.size();
    for (size_t o : objects)
      if (o > at && o < end) end = o;
    size_t i = at + 2;
    int r = 0;
    bool cut = false;
    while (r < 64 && !cut) {
      if (i >= end) {
        cut = true;
        break;
      }
      int what = b.u8(i++);
      if (what == 0) {
        r++;
        continue;
      }
      int note = 255, ins = 0, vol = -1, cmd = 0, info_byte = 0;
      size_t cell_bytes =
          (what & 32 ? 2 : 0) + (what & 64 ? 1 : 0) + (what & 128 ? 2 : 0);
      if (i + cell_bytes > end) {
        cut = true;
        break;
      }
      if (what & 32) {
        note = b.u8(i);
        ins = b.u8(i + 1);
        i += 2;
      }
      if (what & 64) vol = b.u8(i++);
      if (what & 128) {
        cmd = b.u8(i);
        info_byte = b.u8(i + 1);
        i += 2;
      }
      int c = map[what & 31];
      if (c < 0) continue;
      NOTE_INFO *n = jgm_note(m, pat, r, c);
      std::string pos = im.where(p, r, c);
      if (ins > instruments) {
        im.warn("%s: instrument %d past the %d instruments, ignored",
                pos.c_str(), ins, instruments);
        ins = 0;
      }
      n->sample = ins;
      if (ins > 0) last_ins[c] = ins;
      if (note == 254) {
        n->note = -1;
      } else if (note < 254) {
        int semitone = note & 15, octave = note >> 4;
        if (semitone > 11) {
          im.warn("%s: S3M note with semitone %d, ignored", pos.c_str(),
                  semitone);
        } else {
          n->note = octave * 12 + semitone + 1;
          // The player's periods stop at PERIOD_MIN, where libopenmpt
          // stops those of Scream Tracker's table but not the others.
          int at = ins > 0 ? ins : last_ins[c];
          double period = seq_period_of_note_number(
              n->note, at > 0 ? static_cast<int>(info[at - 1].rate) : 8363,
              st3_table);
          double cents = 1200.0 * log2(PERIOD_MIN / period);
          if (!st3_table && cents >= 3.0)
            im.warn("%s: S3M note above the period range, %.0f cents off",
                    pos.c_str(), cents);
        }
      }
      // Volumes 128 to 192 pan to 0..64 (ModPlug Tracker's extension, which
      // libopenmpt plays).
      int pan_vol = vol >= 128 && vol <= 192 ? vol - 128 : -1;
      if (pan_vol >= 0) vol = -1;
      if (vol >= 0) {
        if (vol > 64) {
          im.warn("%s: volume %d above 64, played at 64", pos.c_str(), vol);
          vol = 64;
        }
        n->volume = 0x10 + vol;
      }
      int x = info_byte >> 4, y = info_byte & 15;
      int command = 0, parameter = info_byte;
      switch (cmd) {
        case 0:
          break;
        case 1:
          command = FX_S3M_SPEED;
          break;
        case 2: {
          command = FX_JUMP;
          parameter = kept_at[info_byte < orders ? info_byte : orders];
          break;
        }
        case 3:
          command = FX_BREAK;
          break;
        case 4:
          command = FX_S3M_VOL_SLIDE;
          break;
        case 5:
          command = FX_S3M_PORTA_DOWN;
          break;
        case 6:
          command = FX_S3M_PORTA_UP;
          break;
        case 7:
          command = FX_TONE_PORTA;
          break;
        case 8:
          command = FX_VIBRATO;
          break;
        case 9:
          command = FX_TREMOR;
          break;
        case 10:
          command = FX_S3M_ARPEGGIO;
          break;
        case 11:
          command = FX_S3M_VIBRATO_VOL;
          break;
        case 12:
          command = FX_S3M_TONE_PORTA_VOL;
          break;
        case 15:
          command = FX_OFFSET;
          break;
        case 17:
          command = FX_RETRIG_VOL;
          break;
        case 18:
          command = FX_S3M_TREMOLO;
          break;
        case 19: {
          static const int sub[16] = {-1,   0x30, -1,   0x40, 0x70,  -1,
                                      -1,   -1,   0x80, -1,   0x100, 0x60,
                                      0xC0, 0xD0, 0xE0, -1};
          if (sub[x] < 0) {
            im.warn("%s: S%X%X is not played", pos.c_str(), x, y);
          } else {
            command = FX_EXTENDED;
            parameter = sub[x] + y;
          }
          break;
        }
        case 20:
          command = FX_S3M_TEMPO;
          break;
        case 21:
          command = FX_FINE_VIBRATO;
          break;
        case 22:
          command = FX_GLOBAL_VOLUME;
          break;
        case 24:
          command = FX_S3M_PAN;
          break;
        default:
          im.warn("%s: effect %c%02X is not played", pos.c_str(),
                  cmd >= 1 && cmd <= 26 ? 'A' + cmd - 1 : '?', info_byte);
          break;
      }
      if (command == 0) parameter = 0;
      if (pan_vol >= 0 && command == 0) {
        command = FX_S3M_PAN;
        parameter = pan_vol * 2;
      } else if (pan_vol >= 0) {
        // The effect column is taken: the volume column's 16 pans.
        n->volume = 0xC0 + (pan_vol * 15 + 32) / 64;
        if (pan_vol * 4 != (n->volume & 15) * 16)
          im.warn("%s: volume-column pan %d played as %d", pos.c_str(), pan_vol,
                  (n->volume & 15) * 4);
      }
      n->command = command;
      n->parameter = parameter;
    }
    if (cut && end == b.size())
      throw Failure{r == 0 ? "truncated: an S3M pattern"
                           : "truncated: an S3M pattern row"};
    if (cut)
      im.warn(
          "pattern %d: data runs into the next object after %d rows, "
          "the rest left empty",
          p, r);
    else if (i - at != declared)
      im.warn(
          "pattern %d: packed length %zu bytes, its 64 rows take %zu; all "
          "64 read",
          p, declared, i - at);
  }
  char desc[80];
  snprintf(desc, sizeof desc, "S3M, %d channels", channels);
  out->format = desc;
  check_totals(m);
  return own.release();
}

// ---------------------------------------------------------------- XM

struct XmEffect {
  int command, parameter;
  bool ok;
};

// Translates one effect, numbered 0..9 and then from 10 for the letters A onward. When `ok` is
// false both values are 0, so the caller can store them and just add a warning.
XmEffect xm_effect(int e, int p) {
  int x = p >> 4, y = p & 15;
  switch (e) {
    case 0:
      return {FX_ARPEGGIO, p, true};
    case 1:
      return {FX_XM_PORTA_UP, p, true};
    case 2:
      return {FX_XM_PORTA_DOWN, p, true};
    case 3:
      return {FX_TONE_PORTA, p, true};
    case 4:
      return {FX_VIBRATO, p, true};
    case 5:
      return {FX_XM_TONE_PORTA_VOL, p, true};
    case 6:
      return {FX_XM_VIBRATO_VOL, p, true};
    case 7:
      return {FX_TREMOLO, p, true};
    case 8:
      return {FX_PAN, p, true};
    case 9:
      return {FX_OFFSET, p, true};
    case 10:
      return {FX_XM_VOL_SLIDE, p, true};
    case 11:
      return {FX_JUMP, p, true};
    case 12:
      return {FX_VOLUME, p > 64 ? 64 : p, true};
    case 13:
      return {FX_BREAK, p, true};
    case 14: {
      // XM slides get their own codes from 0x110 up, while the rest keep the MOD ones: E93 gives
      // 0x93 and EA2 gives 0x132.
      static const int sub[16] = {-1,   0x110, 0x120, 0x30, 0x40,  0x50,
                                  0x60, 0x70,  -1,    0x90, 0x130, 0x140,
                                  0xC0, 0xD0,  0xE0,  -1};
      if (sub[x] < 0) return {0, 0, false};
      return {FX_EXTENDED, sub[x] + y, true};
    }
    case 15:
      // F00 is refused here, as it is in MOD files.
      return p ? XmEffect{FX_SPEED_TEMPO, p, true} : XmEffect{0, 0, false};
    case 16:
      return {FX_GLOBAL_VOLUME, p > 64 ? 64 : p, true};
    case 17:
      return {FX_GLOBAL_SLIDE, p, true};
    case 20:
      return {FX_KEY_OFF, p, true};
    case 21:
      return {FX_ENVELOPE_POS, p, true};
    case 25:
      return {FX_PAN_SLIDE, p, true};
    case 27:
      return {FX_RETRIG_VOL, p, true};
    case 29:
      return {FX_TREMOR, p, true};
    case 33:
      // The whole parameter is passed on, so its first digit still tells the two directions apart.
      if (x == 1 || x == 2) return {FX_XFINE_PORTA, p, true};
      return {0, 0, false};
  }
  return {0, 0, false};
}

void read_envelope(const Bytes &b, size_t at, int count, int *values,
                   int *positions) {
  // A point is two words, position and then value, with values capped at 64. The caller limits
  // count to 12 before it gets here.
  for (int k = 0; k < count; k++) {
    positions[k] = b.u16le(at + 4 * k);
    int v = b.u16le(at + 4 * k + 2);
    values[k] = v > 64 ? 64 : v;
  }
}

JGMOD *read_xm(const Bytes &b, Importer &im, TrackerImport *out) {
  b.need(0, 80, "the XM header");
  int version = b.u16le(58);
  if (version < 0x0104)
    throw Failure{"XM files older than version 1.04 are not supported"};
  unsigned header_size = b.u32le(60);
  int song_length = b.u16le(64), restart = b.u16le(66), channels = b.u16le(68),
      patterns = b.u16le(70), instruments = b.u16le(72), flags = b.u16le(74),
      speed = b.u16le(76), bpm = b.u16le(78);
  if (channels < 1 || channels > 32)
    throw Failure{"channel count outside 1..32"};
  if (song_length > 256) throw Failure{"more than 256 orders"};
  if (patterns > 256) throw Failure{"more than 256 patterns"};
  if (instruments > 128) throw Failure{"more than 128 instruments"};
  if (header_size < 20 + 256 || header_size > b.size())
    throw Failure{"XM header size out of range"};
  b.need(80, 256, "the XM order table");

  ModuleOwner own;
  own.m = jgm_new_module(
      channels,
      JGM_FLAG_XM | (flags & 1 ? JGM_FLAG_LINEAR_FREQ : JGM_FLAG_AMIGA_FREQ));
  JGMOD *m = own.m;
  set_title(m, b.at(17), 20);
  if (speed < 1 || speed > 31) {
    im.warn("speed %d outside 1..31, 6 used", speed);
    speed = 6;
  }
  if (bpm < 32 || bpm > 255) {
    im.warn("tempo %d outside 32..255, 125 used", bpm);
    bpm = 125;
  }
  m->speed = speed;
  m->tempo = bpm;
  m->restart_pos = restart < song_length ? restart : 0;

  size_t at = 60 + static_cast<size_t>(header_size);
  std::vector<std::vector<unsigned char>> unpacked(patterns);
  std::vector<int> rows_of(patterns);
  for (int p = 0; p < patterns; p++) {
    unsigned length = b.u32le(at);
    int packing = b.u8(at + 4), rows = b.u16le(at + 5),
        packed = b.u16le(at + 7);
    if (packing != 0) throw Failure{"XM pattern of an unknown packing"};
    if (rows < 1 || rows > 256) throw Failure{"XM pattern rows outside 1..256"};
    if (length < 9 || length > b.size())
      throw Failure{"XM pattern header size"};
    at += length;
    b.need(at, packed, "XM pattern data");
    rows_of[p] = rows;
    std::vector<unsigned char> &cells = unpacked[p];
    cells.assign(static_cast<size_t>(rows) * channels * 5, 0);
    size_t i = at, end = at + packed, cell = 0;
    while (packed && i < end && cell < cells.size() / 5) {
      int first = b.u8(i);
      unsigned char v[5] = {0, 0, 0, 0, 0};
      if (first & 0x80) {
        i++;
        for (int f = 0; f < 5; f++)
          if (first & (1 << f)) {
            if (i >= end) throw Failure{"truncated: an XM pattern"};
            v[f] = static_cast<unsigned char>(b.u8(i++));
          }
      } else {
        if (i + 5 > end) throw Failure{"truncated: an XM pattern"};
        for (int f = 0; f < 5; f++)
          v[f] = static_cast<unsigned char>(b.u8(i++));
      }
      memcpy(&cells[cell * 5], v, 5);
      cell++;
    }
    at = end;
  }
  // An order past the patterns plays an empty one, as in FastTracker 2.
  int empty = -1;
  for (int o = 0; o < song_length; o++) {
    int p = b.u8(80 + o);
    if (p >= patterns) {
      if (empty < 0) empty = patterns;
      im.warn("order %d: pattern %d past the %d patterns, an empty one played",
              o, p, patterns);
      p = empty;
    }
    jgm_add_order(m, p);
    im.order_of_.push_back(p);
  }
  if (m->order_count == 0) throw Failure{"XM file with an empty order list"};

  // Instruments and their samples; note numbers of the key maps are
  // module-wide sample indexes. A silent sample stands for map entries
  // past an instrument's samples.
  int silent = -1;
  auto silent_sample = [&]() {
    if (silent < 0) silent = jgm_add_sample(m, nullptr, 0, 8);
    return silent;
  };
  for (int i = 0; i < instruments; i++) {
    unsigned size = b.u32le(at);
    int count = b.u16le(at + 27);
    if (size < 29 || size > b.size())
      throw Failure{"XM instrument header size"};
    if (count > 16) throw Failure{"XM instrument with more than 16 samples"};
    int ins = jgm_add_instrument(m, 0);
    if (count == 0) {
      for (int n = 0; n < JGM_NOTES_PER_INSTRUMENT; n++)
        m->instruments[ins].sample_index[n] = silent_sample();
      at += size;
      continue;
    }
    if (size < 243) throw Failure{"XM instrument header too short"};
    b.need(at, 243, "an XM instrument header");
    unsigned sample_header = b.u32le(at + 29);
    if (sample_header < 40 || sample_header > b.size())
      throw Failure{"XM sample header size"};
    INSTRUMENT_INFO &ii = m->instruments[ins];
    int vol_points = b.u8(at + 225), pan_points = b.u8(at + 226);
    if (vol_points > 12 || pan_points > 12)
      throw Failure{"XM envelope with more than 12 points"};
    read_envelope(b, at + 129, vol_points, ii.vol_env_value, ii.vol_env_pos);
    read_envelope(b, at + 177, pan_points, ii.pan_env_value, ii.pan_env_pos);
    auto point = [](int v, int points) {
      return points > 0 && v < points ? v : 0;
    };
    ii.vol_points = vol_points;
    ii.pan_points = pan_points;
    ii.vol_flags = vol_points > 0 ? b.u8(at + 233) & 7 : 0;
    ii.pan_flags = pan_points > 0 ? b.u8(at + 234) & 7 : 0;
    ii.vol_sustain_begin = ii.vol_sustain_end =
        point(b.u8(at + 227), vol_points);
    ii.vol_loop_start = point(b.u8(at + 228), vol_points);
    ii.vol_loop_end = point(b.u8(at + 229), vol_points);
    ii.pan_sustain_begin = ii.pan_sustain_end =
        point(b.u8(at + 230), pan_points);
    ii.pan_loop_start = point(b.u8(at + 231), pan_points);
    ii.pan_loop_end = point(b.u8(at + 232), pan_points);
    ii.fadeout = b.u16le(at + 239);
    int vib_type = b.u8(at + 235), vib_sweep = b.u8(at + 236),
        vib_depth = b.u8(at + 237), vib_rate = b.u8(at + 238);
    if (vib_type > 3) {
      im.warn("instrument %d: auto-vibrato waveform %d unknown, sine used",
              i + 1, vib_type);
      vib_type = 0;
    }
    int keymap[96];
    for (int n = 0; n < 96; n++) keymap[n] = b.u8(at + 33 + n);
    at += size;
    size_t headers = at;
    at += static_cast<size_t>(sample_header) * count;
    // Samples no key-map entry names can never play and take no room: some
    // files carry hundreds of empty ones.
    std::vector<int> index_of(count, -1);
    bool named[16] = {false};
    for (int n = 0; n < 96; n++)
      if (keymap[n] < count) named[keymap[n]] = true;
    for (int s = 0; s < count; s++) {
      size_t h = headers + static_cast<size_t>(sample_header) * s;
      b.need(h, 40, "an XM sample header");
      unsigned length = b.u32le(h), loop_start = b.u32le(h + 4),
               loop_length = b.u32le(h + 8);
      int volume = b.u8(h + 12), finetune = b.s8(h + 13), type = b.u8(h + 14),
          pan = b.u8(h + 15), relative = b.s8(h + 16), packing = b.u8(h + 17);
      if (packing == 0xAD)
        throw Failure{"ADPCM-packed XM samples are not supported"};
      bool sixteen = type & 16;
      if (!b.has(at, length)) {
        char why[64];
        snprintf(why, sizeof why, "truncated: instrument %d's sample data",
                 i + 1);
        throw Failure{why};
      }
      if (!named[s]) {
        at += length;
        continue;
      }
      if (m->sample_count >= JGM_MAX_SAMPLES)
        throw Failure{"more than 256 samples in all"};
      unsigned frames = sixteen ? length / 2 : length;
      if (frames > JGM_MAX_SAMPLE_FRAMES)
        throw Failure{"sample longer than the game's module format holds"};
      // Delta-coded signed frames.
      std::vector<unsigned char> pcm(static_cast<size_t>(frames) *
                                     (sixteen ? 2 : 1));
      const unsigned char *src = b.at(at);
      if (sixteen) {
        int old = 0;
        for (unsigned k = 0; k < frames; k++) {
          old = static_cast<int16_t>(old + (src[2 * k] | src[2 * k + 1] << 8));
          unsigned u = static_cast<unsigned>(old + 32768);
          pcm[2 * k] = static_cast<unsigned char>(u & 0xFF);
          pcm[2 * k + 1] = static_cast<unsigned char>(u >> 8);
        }
      } else {
        int old = 0;
        for (unsigned k = 0; k < frames; k++) {
          old = static_cast<signed char>(old + src[k]);
          pcm[k] = static_cast<unsigned char>(old + 128);
        }
      }
      at += length;
      int idx = frames ? jgm_add_sample(m, pcm.data(), static_cast<int>(frames),
                                        sixteen ? 16 : 8)
                       : jgm_add_sample(m, nullptr, 0, 8);
      index_of[s] = idx;
      SAMPLE_INFO &si = m->sample_infos[idx];
      si.volume = volume > 64 ? 64 : volume;
      si.rate = finetune + 128;
      si.pan = pan;
      si.relative_note = relative;
      si.vibrato_waveform = vib_type;
      si.vibrato_sweep = vib_sweep;
      si.vibrato_depth = vib_depth;
      si.vibrato_rate = vib_rate;
      if (sixteen) {
        loop_start /= 2;
        loop_length /= 2;
      }
      int loop = type & 3;
      if (loop && loop_length > 0 && loop_start < frames) {
        unsigned end = loop_start + loop_length;
        if (end > frames || end < loop_start) {
          im.warn(
              "instrument %d sample %d: loop ends past the sample's end, "
              "shortened",
              i + 1, s + 1);
          end = frames;
        }
        set_loop(m, idx, static_cast<int>(loop_start), static_cast<int>(end),
                 loop == 2 ? 2 : 1);
      }
    }
    for (int n = 0; n < 96; n++)
      ii.sample_index[n] =
          keymap[n] < count ? index_of[keymap[n]] : silent_sample();
  }
  if (empty >= 0) {
    rows_of.push_back(64);
    unpacked.emplace_back(static_cast<size_t>(64) * channels * 5, 0);
  }
  for (size_t p = 0; p < unpacked.size(); p++) {
    int pat = jgm_add_pattern(m, rows_of[p]);
    for (int r = 0; r < rows_of[p]; r++)
      for (int c = 0; c < channels; c++) {
        const unsigned char *v =
            &unpacked[p][(static_cast<size_t>(r) * channels + c) * 5];
        NOTE_INFO *n = jgm_note(m, pat, r, c);
        int note = v[0];
        n->note = note == 97 ? -2 : note <= 96 ? note : 0;
        if (note > 97)
          im.warn("%s: note %d past the key-off note, ignored",
                  im.where(pat, r, c).c_str(), note);
        if (v[1] > instruments)
          im.warn("%s: instrument %d past the %d instruments, plays nothing",
                  im.where(pat, r, c).c_str(), v[1], instruments);
        n->sample = v[1];
        int vol = v[2];
        n->volume = (vol >= 0x10 && vol <= 0x50) || vol >= 0x60 ? vol : 0;
        if (v[3] || v[4]) {
          XmEffect fx = xm_effect(v[3], v[4]);
          if (!fx.ok)
            im.warn("%s: effect %c%02X is not played",
                    im.where(pat, r, c).c_str(),
                    v[3] < 10   ? '0' + v[3]
                    : v[3] < 36 ? 'A' + v[3] - 10
                                : '?',
                    v[4]);
          n->command = fx.command;
          n->parameter = fx.parameter;
        }
      }
  }
  char desc[80];
  snprintf(desc, sizeof desc, "XM %x.%02x, %d channels, %s frequencies",
           version >> 8, version & 0xFF, channels,
           flags & 1 ? "linear" : "Amiga");
  out->format = desc;
  check_totals(m);
  return own.release();
}

}  // namespace

// Files without the XM or S3M signature go to read_mod, which does the final rejection, so its
// message covers all three formats. A failure gives a null module and an error text, and warnings
// raised before it are kept.
TrackerImport import_tracker_module(const unsigned char *data, size_t size) {
  TrackerImport out;
  Importer im(&out);
  Bytes b(data, size);
  try {
    if (b.text_is(0, "Extended Module: "))
      out.module = read_xm(b, im, &out);
    else if (b.text_is(0x2C, "SCRM"))
      out.module = read_s3m(b, im, &out);
    else
      out.module = read_mod(b, im, &out);
  } catch (const Failure &f) {
    out.error = f.why;
    out.module = nullptr;
  } catch (const std::bad_alloc &) {
    out.error = "out of memory";
    out.module = nullptr;
  }
  // Runs after the catch blocks, so the count of dropped warnings is added on failure too.
  im.finish_warnings();
  return out;
}

// Replaces the contents of `bytes` with the written module. When it returns false, the contents
// must not be used.
bool tracker_module_bytes(const JGMOD *module,
                          std::vector<unsigned char> *bytes) {
  bytes->clear();
  PACKFILE *f = open_memory_writer(bytes);
  if (!f) return false;
  int result = write_jgm_module(f, module);
  // Closed before the result is looked at, so a failed write does not leave the writer open.
  pack_fclose(f);
  return result == 0;
}
