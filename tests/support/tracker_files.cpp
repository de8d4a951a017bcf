// Writes the song model of tracker_files.h as MOD, S3M and XM bytes.
#include "tests/support/tracker_files.h"

#include <cmath>
#include <cstring>
#include <string>

namespace tracker_files {

namespace {

using Bytes = std::vector<unsigned char>;

// Keeps the low eight bits, so signed fields and deltas can be passed as they are: -1 is stored as
// 0xFF.
void put(Bytes &b, int v) { b.push_back(static_cast<unsigned char>(v & 0xFF)); }
void put16le(Bytes &b, int v) {
  put(b, v);
  put(b, v >> 8);
}
void put16be(Bytes &b, int v) {
  put(b, v >> 8);
  put(b, v);
}
void put32le(Bytes &b, unsigned v) {
  put16le(b, static_cast<int>(v & 0xFFFF));
  put16le(b, static_cast<int>(v >> 16));
}
// Writes exactly `width` bytes: a longer string is cut, a shorter one is filled with zeros, and a
// string that fills the field gets no terminator.
void text(Bytes &b, const char *s, size_t width) {
  size_t n = strlen(s);
  for (size_t i = 0; i < width; i++) put(b, i < n ? s[i] : 0);
}
// Overwrites two bytes already in the buffer, for offsets and lengths known only after later data
// is written.
void set16le(Bytes &b, size_t at, int v) {
  b[at] = static_cast<unsigned char>(v & 0xFF);
  b[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}
// S3M pointers count units of 16 bytes, so whatever one points to must start on such a boundary.
// An aligned buffer gains nothing.
void pad16(Bytes &b) {
  while (b.size() % 16) put(b, 0);
}

}  // namespace

std::vector<Cell> empty_pattern(const Song &song, int rows) {
  return std::vector<Cell>(static_cast<size_t>(rows) * song.channels);
}

// Cells lie row by row: with 4 channels, row 2 channel 1 is index 9. The pattern must already be
// in the song, and the reference lasts until that pattern's vector is resized.
Cell &cell(Song &song, int pattern, int row, int channel) {
  return song.patterns[pattern][row * song.channels + channel];
}

// Starts at phase zero: with a cycle of 32 and amplitude 100, frame 0 is 0 and frame 8 is 100. The
// amplitude must fit in 16 signed bits.
std::vector<int16_t> sine(int frames, double cycle, int amplitude) {
  std::vector<int16_t> out(frames);
  for (int i = 0; i < frames; i++)
    out[i] =
        static_cast<int16_t>(lround(amplitude * sin(2 * M_PI * i / cycle)));
  return out;
}

std::vector<unsigned char> mod_file(const Song &song) {
  Bytes b;
  text(b, "tracker test", 20);
  int slots = song.soundtracker ? 15 : 31;
  for (int s = 0; s < slots; s++) {
    text(b, "", 22);
    if (s < static_cast<int>(song.samples.size())) {
      const Sample &smp = song.samples[s];
      // MOD counts sample lengths in two-byte words, so an odd last frame is dropped: 101 frames
      // give 50 words. The data loop at the end rounds the same way, or later samples would be
      // read from the wrong place.
      put16be(b, static_cast<int>(smp.pcm.size() / 2));
      // A signed nibble: -1 becomes 15 and -8 becomes 8.
      put(b, smp.finetune & 15);
      put(b, smp.volume);
      // The 15-sample layout stores the loop start in bytes, the other in words.
      put16be(b, song.soundtracker ? smp.loop_start : smp.loop_start / 2);
      // A loop of one word is how MOD marks a one-shot sample.
      put16be(b, smp.loop_length > 0 ? smp.loop_length / 2 : 1);
    } else {
      put16be(b, 0);
      put(b, 0);
      put(b, 0);
      put16be(b, 0);
      put16be(b, 1);
    }
  }
  put(b, static_cast<int>(song.orders.size()));
  put(b, song.soundtracker ? 120 : 127);
  for (int o = 0; o < 128; o++)
    put(b, o < static_cast<int>(song.orders.size()) ? song.orders[o] : 0);
  // A leading zero means that no signature is written. Otherwise it is four characters naming the
  // channel count, such as 8CHN or 12CH.
  char sig[16];
  if (song.soundtracker)
    sig[0] = 0;
  else if (song.channels == 4)
    strcpy(sig, "M.K.");
  else if (song.channels < 10)
    snprintf(sig, sizeof sig, "%dCHN", song.channels);
  else
    snprintf(sig, sizeof sig, "%dCH", song.channels);
  if (sig[0]) text(b, sig, 4);
  for (const std::vector<Cell> &p : song.patterns)
    for (int r = 0; r < 64; r++)
      for (int c = 0; c < song.channels; c++) {
        const Cell &e = p[r * song.channels + c];
        // The instrument number is split across two bytes to leave room for the 12-bit period.
        // Instrument 17, period 428, effect 12 and parameter 64 give 0x11 0xAC 0x1C 0x40.
        put(b, (e.instrument & 0xF0) | ((e.note >> 8) & 15));
        put(b, e.note);
        put(b, (e.instrument & 15) << 4 | (e.effect & 15));
        put(b, e.param);
      }
  for (const Sample &smp : song.samples)
    for (size_t i = 0; i < smp.pcm.size() / 2 * 2; i++) put(b, smp.pcm[i] >> 8);
  return b;
}

std::vector<unsigned char> s3m_file(const Song &song) {
  int ins = static_cast<int>(song.samples.size());
  int pats = static_cast<int>(song.patterns.size());
  int ords = static_cast<int>(song.orders.size());
  Bytes b;
  text(b, "tracker test", 28);
  put(b, 0x1A);
  put(b, 16);
  put16le(b, 0);
  put16le(b, ords);
  put16le(b, ins);
  put16le(b, pats);
  put16le(b, 0);  // flags
  put16le(b, song.s3m_tracker);
  put16le(b, 2);  // unsigned samples
  text(b, "SCRM", 4);
  put(b, 64);  // global volume
  put(b, song.speed);
  put(b, song.tempo);
  put(b, 0x80 | 48);  // stereo
  put(b, 0);
  // 252 announces the pan table written after the pointers, so both places test the same
  // condition.
  put(b, song.pans.empty() ? 0 : 252);
  while (b.size() < 0x40) put(b, 0);
  // Even channels go left (0 up) and odd ones right (8 up): four channels give 0, 8, 1, 9. 255
  // marks a channel as unused.
  for (int c = 0; c < 32; c++)
    put(b, c < song.channels ? ((c & 1) ? 8 + c / 2 : c / 2) : 255);
  for (int o : song.orders) put(b, o);
  // Kept as an offset because the buffer may move as it grows. The zeros reserve one pointer per
  // instrument, then one per pattern, filled in as each is placed.
  size_t ins_ptrs = b.size();
  for (int i = 0; i < ins + pats; i++) put16le(b, 0);
  // Bit 0x20 marks a pan as given: pan 3 is stored as 0x23.
  if (!song.pans.empty())
    for (int c = 0; c < 32; c++)
      put(b, c < static_cast<int>(song.pans.size()) ? 0x20 | song.pans[c] : 0);
  pad16(b);
  std::vector<size_t> headers;
  for (int i = 0; i < ins; i++) {
    // Each header is 80 bytes, so after the first padding the following ones stay aligned.
    set16le(b, ins_ptrs + 2 * i, static_cast<int>(b.size() / 16));
    headers.push_back(b.size());
    const Sample &smp = song.samples[i];
    put(b, 1);
    text(b, "", 12);
    put(b, 0);
    put16le(b, 0);  // data pointer, set below
    put32le(b, static_cast<unsigned>(smp.pcm.size()));
    put32le(b, smp.loop_start);
    // S3M stores the loop's end, not its length: start 100 and length 50 give 150.
    put32le(b, smp.loop_start + smp.loop_length);
    put(b, smp.volume);
    put(b, 0);
    put(b, 0);
    put(b, (smp.loop_length > 0 ? 1 : 0) | (smp.sixteen ? 4 : 0));
    put32le(b, smp.c2spd);
    text(b, "", 12);
    text(b, "", 28);
    text(b, "SCRS", 4);
  }
  for (int p = 0; p < pats; p++) {
    pad16(b);
    set16le(b, ins_ptrs + 2 * (ins + p), static_cast<int>(b.size() / 16));
    size_t start = b.size();
    put16le(b, 0);
    for (int r = 0; r < 64; r++) {
      for (int c = 0; c < song.channels; c++) {
        const Cell &e = song.patterns[p][r * song.channels + c];
        // Note and instrument share one flag, so an instrument alone is written with note 255. A
        // default Cell has note 0, which counts as a note here; a cell meant to be empty needs
        // 255.
        bool has_note = e.note != 255 || e.instrument;
        bool has_vol = e.volume >= 0;
        bool has_fx = e.effect || e.param;
        // An empty cell on channel 0 would write a zero byte, which ends the row.
        if (!has_note && !has_vol && !has_fx) continue;
        put(b,
            c | (has_note ? 32 : 0) | (has_vol ? 64 : 0) | (has_fx ? 128 : 0));
        if (has_note) {
          put(b, e.note);
          put(b, e.instrument);
        }
        if (has_vol) put(b, e.volume);
        if (has_fx) {
          put(b, e.effect);
          put(b, e.param);
        }
      }
      put(b, 0);
    }
    int short_by = p < static_cast<int>(song.s3m_short_lengths.size())
                       ? song.s3m_short_lengths[p]
                       : 0;
    // The length counts its own two bytes: 64 empty rows give 66. A short length changes only this
    // number; the data stays whole.
    set16le(b, start, static_cast<int>(b.size() - start) - short_by);
  }
  for (int i = 0; i < ins; i++) {
    pad16(b);
    size_t seg = b.size() / 16;
    // The data pointer has 24 bits, high byte first and then the low word: 0x12345 is stored as
    // 0x01, 0x45, 0x23.
    b[headers[i] + 13] = static_cast<unsigned char>(seg >> 16);
    set16le(b, headers[i] + 14, static_cast<int>(seg & 0xFFFF));
    const Sample &smp = song.samples[i];
    for (int16_t v : smp.pcm) {
      if (smp.sixteen) {
        // Shifts signed values to the unsigned form the header declares: silence becomes 32768, or
        // 128 in 8 bits.
        put16le(b, v + 32768);
      } else {
        put(b, (v >> 8) + 128);
      }
    }
  }
  return b;
}

std::vector<unsigned char> xm_file(const Song &song) {
  int pats = static_cast<int>(song.patterns.size());
  int ins = static_cast<int>(song.samples.size());
  Bytes b;
  text(b, "Extended Module: ", 17);
  text(b, "tracker test", 20);
  put(b, 0x1A);
  text(b, "FastTracker v2.00", 20);
  put16le(b, 0x0104);
  // The header size counts from this field: 20 bytes of fields and the 256-byte order table.
  put32le(b, 276);
  put16le(b, static_cast<int>(song.orders.size()));
  put16le(b, 0);
  put16le(b, song.channels);
  put16le(b, pats);
  put16le(b, ins);
  put16le(b, song.linear ? 1 : 0);
  put16le(b, song.speed);
  put16le(b, song.tempo);
  for (int o = 0; o < 256; o++)
    put(b, o < static_cast<int>(song.orders.size()) ? song.orders[o] : 0);
  for (int p = 0; p < pats; p++) {
    int rows = p < static_cast<int>(song.rows.size()) ? song.rows[p] : 64;
    // Packed separately because the pattern header stores the data's size ahead of the data.
    Bytes data;
    for (int r = 0; r < rows; r++)
      for (int c = 0; c < song.channels; c++) {
        const Cell &e = song.patterns[p][r * song.channels + c];
        int vol = e.volume < 0 ? 0 : e.volume;
        int mask = (e.note ? 1 : 0) | (e.instrument ? 2 : 0) | (vol ? 4 : 0) |
                   (e.effect ? 8 : 0) | (e.param ? 16 : 0);
        // The high bit marks a packed cell, and the low bits tell which bytes follow. Note 49 with
        // instrument 1 gives 0x83, 49, 1; an empty cell is just 0x80.
        put(data, 0x80 | mask);
        if (mask & 1) put(data, e.note);
        if (mask & 2) put(data, e.instrument);
        if (mask & 4) put(data, vol);
        if (mask & 8) put(data, e.effect);
        if (mask & 16) put(data, e.param);
      }
    put32le(b, 9);
    put(b, 0);
    put16le(b, rows);
    put16le(b, static_cast<int>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
  }
  for (const Sample &smp : song.samples) {
    put32le(b, 263);
    text(b, "", 22);
    put(b, 0);
    put16le(b, 1 + smp.xm_unnamed);
    put32le(b, 40);
    // The 96 keys map to sample 0, which leaves the extra samples unreachable.
    for (int n = 0; n < 96; n++) put(b, 0);
    const Envelope &env = smp.volume_envelope;
    // The 12 point slots are always written to keep the header's size; the counts after them tell
    // how many are in use.
    for (int k = 0; k < 12; k++) {
      bool used = k < static_cast<int>(env.points.size());
      put16le(b, used ? env.points[k].first : 0);
      put16le(b, used ? env.points[k].second : 0);
    }
    const Envelope &pan = smp.panning_envelope;
    for (int k = 0; k < 12; k++) {
      bool used = k < static_cast<int>(pan.points.size());
      put16le(b, used ? pan.points[k].first : 0);
      put16le(b, used ? pan.points[k].second : 0);
    }
    put(b, static_cast<int>(env.points.size()));
    put(b, static_cast<int>(pan.points.size()));
    put(b, env.sustain);
    put(b, env.loop_start);
    put(b, env.loop_end);
    put(b, pan.sustain);
    put(b, pan.loop_start);
    put(b, pan.loop_end);
    put(b, env.flags);
    put(b, pan.flags);
    put(b, smp.vibrato_type);
    put(b, smp.vibrato_sweep);
    put(b, smp.vibrato_depth);
    put(b, smp.vibrato_rate);
    put16le(b, smp.fadeout);
    put16le(b, 0);
    text(b, "", 20);  // to 263 bytes
    int width = smp.sixteen ? 2 : 1;
    // XM lengths and loops are in bytes: 1000 frames of 16 bits give 2000.
    put32le(b, static_cast<unsigned>(smp.pcm.size() * width));
    put32le(b, smp.loop_start * width);
    put32le(b, smp.loop_length * width);
    put(b, smp.volume);
    put(b, smp.finetune);
    put(b, (smp.loop_length > 0 ? (smp.pingpong ? 2 : 1) : 0) |
               (smp.sixteen ? 16 : 0));
    put(b, smp.pan);
    put(b, smp.relative);
    put(b, 0);
    text(b, "", 22);
    // The extra headers must come before the sample data, as XM keeps an instrument's sample
    // headers together.
    for (int k = 0; k < smp.xm_unnamed; k++) text(b, "", 40);
    // XM stores differences, starting from 0 for each sample: 10, 30, 20 become 10, 20, -10. A
    // difference too large for its width wraps, and the reader's sum wraps back to the right
    // value.
    int old = 0;
    for (int16_t v : smp.pcm) {
      int value = smp.sixteen ? v : v >> 8;
      int delta = value - old;
      old = value;
      if (smp.sixteen)
        put16le(b, delta);
      else
        put(b, delta);
    }
  }
  return b;
}

}  // namespace tracker_files
