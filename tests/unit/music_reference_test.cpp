// The player against libxmp: small MOD, S3M and XM files written here, one
// per effect family, rendered by libxmp (cubic interpolation) and, after
// import, by the game's player, compared per 50 ms window by loudness
// envelope and spectrum. Where the trackers themselves differ from libxmp,
// the test names the difference and checks the player against the value
// worked out by hand instead.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "authoring/tracker/tracker_import.h"
#include "tests/support/music_fixture.h"
#include "tests/support/tracker_files.h"

namespace {

using namespace tracker_files;

enum Format { MOD, S3M, XM };
const int kRate = 44100;
const int kWindow = kRate / 20;  // 50 ms

std::vector<unsigned char> file_of(Format f, const Song &song) {
  return f == MOD ? mod_file(song) : f == S3M ? s3m_file(song) : xm_file(song);
}

// libxmp's rendering of `file`: `frames` stereo frames.
std::vector<int16_t> libxmp_render(const std::vector<unsigned char> &file,
                                   int frames) {
  std::vector<int16_t> out(2 * frames, 0);
  xmp_context ctx = xmp_create_context();
  // MOD channels a quarter of the way in from each side, as the xmp player
  // and libopenmpt pan them (the library alone pans them hard); it holds
  // from the load on.
  xmp_set_player(ctx, XMP_PLAYER_DEFPAN, 50);
  if (xmp_load_module_from_memory(ctx, file.data(),
                                  static_cast<long>(file.size())) != 0) {
    xmp_free_context(ctx);
    ADD_FAILURE() << "libxmp refused the file";
    return out;
  }
  xmp_start_player(ctx, kRate, 0);
  xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
  for (int at = 0; at < frames;) {
    int n = std::min(1024, frames - at);
    if (xmp_play_buffer(ctx, &out[2 * at], n * 4, 1) != 0) break;
    at += n;
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return out;
}

std::vector<int16_t> our_render(const std::vector<unsigned char> &file,
                                int frames) {
  TrackerImport got = import_tracker_module(file.data(), file.size());
  EXPECT_NE(got.module, nullptr) << got.error;
  if (!got.module) return std::vector<int16_t>(2 * frames, 0);
  std::vector<int16_t> out = music_fixture::render(got.module, frames);
  destroy_jgm_module(got.module);
  return out;
}

double correlation(const std::vector<double> &a, const std::vector<double> &b) {
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); i++) {
    ma += a[i];
    mb += b[i];
  }
  ma /= a.size();
  mb /= b.size();
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < a.size(); i++) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  if (saa == 0 && sbb == 0) return 1.0;
  if (saa == 0 || sbb == 0) return 0.0;
  return sab / sqrt(saa * sbb);
}

// Magnitudes of a 2048-point FFT of one window of one side (Hann).
std::vector<double> spectrum(const std::vector<int16_t> &pcm, size_t frame,
                             int side) {
  const int n = 2048;
  std::vector<std::complex<double>> x(n);
  for (int i = 0; i < n; i++)
    x[i] = pcm[2 * (frame + i) + side] * (0.5 - 0.5 * cos(2 * M_PI * i / n));
  for (int i = 1, j = 0; i < n; i++) {
    int bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (int len = 2; len <= n; len <<= 1) {
    std::complex<double> w(cos(-2 * M_PI / len), sin(-2 * M_PI / len));
    for (int i = 0; i < n; i += len) {
      std::complex<double> u(1);
      for (int k = 0; k < len / 2; k++, u *= w) {
        std::complex<double> a = x[i + k], b = x[i + k + len / 2] * u;
        x[i + k] = a + b;
        x[i + k + len / 2] = a - b;
      }
    }
  }
  std::vector<double> mag(n / 2);
  for (int i = 0; i < n / 2; i++) mag[i] = std::abs(x[i]);
  return mag;
}

struct Figures {
  double envelope;  // correlation of the 50 ms loudness envelopes
  double spectral;  // median correlation of the windows' spectra
  double level_db;  // our loudness against libxmp's
  int clipped_ours, clipped_theirs;  // samples at full scale
};

Figures compare(const std::vector<int16_t> &ours,
                const std::vector<int16_t> &theirs) {
  size_t windows = ours.size() / 2 / kWindow;
  std::vector<double> ea, eb, spectral;
  double sa = 0, sb = 0;
  for (size_t w = 0; w < windows; w++)
    for (int side = 0; side < 2; side++) {
      double a = 0, b = 0;
      for (int i = 0; i < kWindow; i++) {
        double x = ours[2 * (w * kWindow + i) + side];
        double y = theirs[2 * (w * kWindow + i) + side];
        a += x * x;
        b += y * y;
      }
      sa += a;
      sb += b;
      ea.push_back(sqrt(a / kWindow));
      eb.push_back(sqrt(b / kWindow));
      if (sqrt(b / kWindow) > 300 && (w + 1) * kWindow + 2048 < ours.size() / 2)
        spectral.push_back(correlation(spectrum(ours, w * kWindow, side),
                                       spectrum(theirs, w * kWindow, side)));
    }
  if (getenv("REFERENCE_DUMP"))
    for (size_t i = 0; i < ea.size(); i += 2)
      printf("%zu: %.0f %.0f | %.0f %.0f\n", i / 2, ea[i], eb[i], ea[i + 1],
             eb[i + 1]);
  Figures f;
  f.envelope = correlation(ea, eb);
  std::sort(spectral.begin(), spectral.end());
  f.spectral = spectral.empty() ? 0.0 : spectral[spectral.size() / 2];
  f.level_db = sb > 0 && sa > 0 ? 10 * log10(sa / sb) : -99;
  f.clipped_ours = f.clipped_theirs = 0;
  for (size_t i = 0; i < ours.size(); i++) {
    f.clipped_ours += ours[i] >= 32767 || ours[i] <= -32767;
    f.clipped_theirs += theirs[i] >= 32767 || theirs[i] <= -32767;
  }
  return f;
}

// A song of one looped sine (a saw for the pitch families) and 64 rows.
Song base(Format f, int channels, bool saw = false) {
  Song song;
  song.channels = channels;
  Sample smp;
  if (saw) {
    smp.pcm.resize(3200);
    for (int i = 0; i < 3200; i++)
      smp.pcm[i] = static_cast<int16_t>((i % 32) * 1600 - 25600);
  } else {
    smp.pcm = sine(3200, 32, 24000);
  }
  smp.loop_start = 0;
  smp.loop_length = 3200;
  song.samples.push_back(smp);
  song.patterns.push_back(empty_pattern(song));
  if (f == S3M)
    for (Cell &c : song.patterns[0]) c.note = 255;
  return song;
}

void put(Song &s, int row, int channel, int note, int ins, int effect,
         int param, int volume = -1) {
  Cell &c = cell(s, 0, row, channel);
  c.note = note;
  c.instrument = ins;
  c.effect = effect;
  c.param = param;
  c.volume = volume;
}

struct Family {
  const char *name;
  Format format;
  Song song;
};

// MOD notes by period, S3M by octave and semitone, XM by number.
std::vector<Family> families() {
  std::vector<Family> out;
  const int mod_notes[] = {428, 381, 339, 320, 285, 254, 226, 214};
  {
    Song s = base(MOD, 4);
    // Each note at its own volume, cut after a few ticks now and then, so
    // the envelope has a shape to follow.
    for (int r = 0; r < 64; r += 2)
      put(s, r, r / 2 % 4, mod_notes[r / 2 % 8], 1, 0xC, 8 + (r * 7) % 56);
    for (int r = 1; r < 64; r += 6) put(s, r, (r - 1) / 2 % 4, 0, 0, 0xE, 0xC3);
    out.push_back({"MOD notes on four channels", MOD, s});
  }
  {
    Song s = base(MOD, 4, true);
    put(s, 0, 0, 428, 1, 0, 0x37);
    for (int r = 1; r < 16; r++) put(s, r, 0, 0, 0, 0, 0x37);
    put(s, 16, 0, 339, 1, 1, 0x03);
    for (int r = 17; r < 32; r++) put(s, r, 0, 0, 0, 1, 0x03);
    put(s, 32, 0, 254, 1, 2, 0x02);
    for (int r = 33; r < 48; r++) put(s, r, 0, 0, 0, 2, 0x02);
    out.push_back({"MOD arpeggio and portamento up and down", MOD, s});
  }
  {
    Song s = base(MOD, 4, true);
    put(s, 0, 0, 428, 1, 0, 0);
    put(s, 8, 0, 285, 0, 3, 0x06);
    for (int r = 9; r < 24; r++) put(s, r, 0, 0, 0, 3, 0);
    put(s, 24, 0, 428, 0, 5, 0x01);
    for (int r = 25; r < 40; r++) put(s, r, 0, 0, 0, 5, 0x01);
    out.push_back({"MOD tone portamento and its volume slide", MOD, s});
  }
  {
    Song s = base(MOD, 4, true);
    put(s, 0, 0, 428, 1, 4, 0x48);
    for (int r = 1; r < 24; r++) put(s, r, 0, 0, 0, 4, 0);
    put(s, 24, 0, 0, 0, 6, 0x01);
    for (int r = 25; r < 40; r++) put(s, r, 0, 0, 0, 6, 0x01);
    put(s, 40, 0, 339, 1, 7, 0x6A);
    for (int r = 41; r < 64; r++) put(s, r, 0, 0, 0, 7, 0);
    out.push_back({"MOD vibrato, vibrato and volume slide, tremolo", MOD, s});
  }
  {
    Song s = base(MOD, 4);
    put(s, 0, 0, 428, 1, 0xA, 0x02);
    for (int r = 1; r < 16; r++) put(s, r, 0, 0, 0, 0xA, 0x02);
    put(s, 16, 0, 0, 0, 0xC, 0x40);
    for (int r = 17; r < 24; r++) put(s, r, 0, 0, 0, 0xA, 0x30);
    put(s, 24, 0, 0, 0, 0xE, 0xB8);
    put(s, 28, 0, 0, 0, 0xE, 0xA4);
    put(s, 32, 1, 339, 1, 0xC, 0x20);
    out.push_back({"MOD volume slides and set volume", MOD, s});
  }
  {
    Song s = base(MOD, 4);
    s.samples[0].loop_length = 0;  // one-shot: the offset shows
    put(s, 0, 0, 428, 1, 9, 0x04);
    put(s, 8, 0, 428, 1, 0xE, 0x93);
    put(s, 16, 0, 428, 1, 0xE, 0xC3);
    put(s, 24, 0, 339, 1, 0xE, 0xD2);
    put(s, 32, 0, 428, 1, 0, 0);
    out.push_back({"MOD offset, retrigger, note cut, note delay", MOD, s});
  }
  {
    Song s = base(MOD, 4);
    s.patterns.push_back(empty_pattern(s));
    s.orders = {0, 1, 0};
    put(s, 0, 0, 428, 1, 0xF, 0x03);
    put(s, 4, 0, 339, 1, 0xF, 0x96);
    put(s, 8, 0, 285, 1, 0xE, 0xE2);
    put(s, 12, 0, 254, 1, 0xD, 0x10);
    Cell &c = cell(s, 1, 16, 1);
    c.note = 214;
    c.instrument = 1;
    cell(s, 1, 24, 1).effect = 0xB;
    cell(s, 1, 24, 1).param = 2;
    out.push_back({"MOD speed, tempo, pattern delay, break and jump", MOD, s});
  }
  {
    Song s = base(S3M, 4, true);
    put(s, 0, 0, 0x40, 1, 0, 0, 48);
    put(s, 4, 0, 255, 0, 4, 0x03);  // D03
    for (int r = 5; r < 12; r++) put(s, r, 0, 255, 0, 4, 0);
    put(s, 12, 0, 255, 0, 6, 0x04);  // F04
    for (int r = 13; r < 20; r++) put(s, r, 0, 255, 0, 6, 0);
    put(s, 20, 0, 0x47, 0, 7, 0x10);  // G10
    for (int r = 21; r < 32; r++) put(s, r, 0, 255, 0, 7, 0);
    put(s, 32, 0, 255, 0, 8, 0x46);  // H46
    for (int r = 33; r < 40; r++) put(s, r, 0, 255, 0, 8, 0);
    put(s, 40, 0, 255, 0, 10, 0x47);  // J47
    for (int r = 41; r < 48; r++) put(s, r, 0, 255, 0, 10, 0);
    put(s, 48, 1, 0x52, 1, 17, 0x03, 64);  // Q03
    put(s, 56, 1, 255, 0, 21, 0x84);       // U84
    out.push_back(
        {"S3M slides, portamento, vibrato, arpeggio, retrigger", S3M, s});
  }
  {
    Song s = base(S3M, 4);
    put(s, 0, 0, 0x40, 1, 20, 0x60, 64);   // T60
    put(s, 8, 0, 255, 0, 1, 0x03);         // A03
    put(s, 12, 1, 0x47, 1, 19, 0xD2, 40);  // SD2
    put(s, 20, 1, 255, 0, 19, 0xC3);       // SC3
    put(s, 24, 2, 0x50, 1, 24, 0x20, 50);  // X20
    put(s, 32, 2, 255, 0, 22, 0x20);       // V20
    put(s, 40, 0, 0x43, 1, 18, 0x48);      // R48
    out.push_back(
        {"S3M tempo, speed, delay, cut, panning, global volume", S3M, s});
  }
  {
    Song s = base(XM, 4, true);
    Envelope &env = s.samples[0].volume_envelope;
    env.points = {{0, 64}, {8, 20}, {16, 48}, {40, 10}};
    env.flags = 1 | 2;
    env.sustain = 2;
    s.samples[0].fadeout = 1024;
    put(s, 0, 0, 49, 1, 0, 0);
    put(s, 16, 0, 97, 0, 0, 0);
    put(s, 32, 1, 56, 1, 0, 0);
    put(s, 40, 1, 0, 0, 20, 0x02);  // K02
    out.push_back({"XM volume envelope, sustain, key off, fadeout", XM, s});
  }
  {
    Song s = base(XM, 4, true);
    s.samples[0].vibrato_type = 0;
    s.samples[0].vibrato_depth = 8;
    s.samples[0].vibrato_rate = 16;
    s.samples[0].vibrato_sweep = 20;
    put(s, 0, 0, 49, 1, 0, 0);
    put(s, 16, 1, 61, 1, 0, 0, 0x30);
    put(s, 20, 1, 0, 0, 0, 0, 0x84);  // volume column slide down
    put(s, 28, 1, 0, 0, 0, 0, 0xB6);  // volume column vibrato
    put(s, 40, 2, 52, 1, 1, 0x04);    // 104
    put(s, 44, 2, 0, 0, 0xE, 0x23);   // E23
    put(s, 48, 2, 0, 0, 33, 0x15);    // X15
    out.push_back({"XM auto-vibrato, volume column, portamento", XM, s});
  }
  {
    Song s = base(XM, 4, true);
    s.linear = false;
    put(s, 0, 0, 49, 1, 3, 0x00);
    put(s, 4, 0, 49, 1, 0, 0);
    put(s, 8, 0, 61, 0, 3, 0x08);
    for (int r = 9; r < 20; r++) put(s, r, 0, 0, 0, 3, 0);
    put(s, 32, 0, 0, 0, 17, 0x02);   // H02
    put(s, 40, 1, 54, 1, 27, 0x83);  // R83
    put(s, 48, 1, 0, 0, 16, 0x40);   // G40
    out.push_back(
        {"XM Amiga table, tone portamento, global volume slide, retrigger", XM,
         s});
  }
  {
    Song s = base(MOD, 4, true);
    put(s, 0, 0, 428, 1, 0, 0);
    put(s, 1, 0, 0, 0, 0xE, 0x13);  // fine portamento up
    put(s, 2, 0, 0, 0, 0xE, 0x22);  // and down
    put(s, 4, 0, 0, 0, 0xE, 0x60);  // loop start
    put(s, 5, 0, 0, 0, 1, 0x02);
    put(s, 7, 0, 0, 0, 0xE, 0x62);   // loop back twice
    put(s, 10, 0, 0, 0, 0xE, 0x31);  // glissando on
    put(s, 11, 0, 320, 0, 3, 0x04);
    for (int r = 12; r < 24; r++) put(s, r, 0, 0, 0, 3, 0);
    put(s, 24, 1, 339, 1, 0xE, 0x42);  // square vibrato waveform
    put(s, 25, 1, 0, 0, 4, 0x38);
    for (int r = 26; r < 36; r++) put(s, r, 1, 0, 0, 4, 0);
    out.push_back(
        {"MOD pattern loop, fine portamento, glissando, waveforms", MOD, s});
  }
  {
    Song s = base(XM, 4, true);
    Envelope &pan = s.samples[0].panning_envelope;
    pan.points = {{0, 0}, {20, 64}, {40, 32}};
    pan.flags = 1;
    put(s, 0, 0, 49, 1, 0, 0);
    put(s, 16, 1, 56, 1, 29, 0x21);  // tremor
    for (int r = 17; r < 24; r++) put(s, r, 1, 0, 0, 29, 0);
    put(s, 32, 0, 0, 0, 21, 0x10);  // envelope position
    put(s, 40, 2, 52, 1, 0xE, 0x60);
    put(s, 42, 2, 0, 0, 4, 0x26);
    put(s, 44, 2, 0, 0, 0xE, 0x62);
    out.push_back(
        {"XM panning envelope, tremor, envelope position, pattern loop", XM,
         s});
  }
  {
    Song s = base(S3M, 4, true);
    // (No tremor: libxmp keeps S3M's Ixy on x ticks and off y, the player
    // on x + 1 and off y + 1, as the sequencer's table checks.)
    put(s, 0, 0, 0x40, 1, 0, 0, 64);
    put(s, 8, 0, 255, 0, 4, 0x2F);    // D2F fine volume up
    put(s, 9, 0, 255, 0, 4, 0xF4);    // DF4 fine volume down
    put(s, 10, 0, 255, 0, 6, 0xF3);   // FF3 fine portamento up
    put(s, 11, 0, 255, 0, 5, 0xE8);   // EE8 extra fine down
    put(s, 12, 0, 255, 0, 19, 0xB0);  // SB0 loop start
    put(s, 13, 0, 255, 0, 6, 0x02);
    put(s, 15, 0, 255, 0, 19, 0xB2);       // SB2 loop twice
    put(s, 20, 1, 0x45, 1, 11, 0x03, 40);  // K03 vibrato + slide
    for (int r = 21; r < 28; r++) put(s, r, 1, 255, 0, 11, 0);
    put(s, 32, 1, 0x50, 1, 12, 0x02);      // L02 portamento + slide
    put(s, 36, 2, 0x43, 1, 19, 0x80, 30);  // S80 pan left
    out.push_back({"S3M fine slides, pattern loop, K and L, S8x", S3M, s});
  }
  {
    // Scream Tracker's one memory for D, E, F, I, J, K, L, Q, R and S: a
    // zero parameter repeats the last one of any of them.
    Song s = base(S3M, 4, true);
    put(s, 0, 0, 0x40, 1, 5, 0x04, 64);                           // E04
    for (int r = 1; r < 8; r++) put(s, r, 0, 255, 0, 4, 0x00);    // D00: D04
    put(s, 16, 1, 0x40, 1, 4, 0x03, 64);                          // D03
    for (int r = 17; r < 32; r++) put(s, r, 1, 255, 0, 6, 0x00);  // F00: F03
    out.push_back(
        {"S3M shared effect memory, E04 then D00, D03 then F00", S3M, s});
  }
  {
    // An S3M whose packed pattern lengths are short, once in the middle of
    // a cell and once on a row's end: the trackers read all 64 rows.
    Song s = base(S3M, 4);
    // (C notes only: elsewhere Scream Tracker's period table departs from
    // the equal temperament libxmp plays.)
    for (int r = 0; r < 64; r += 4)
      put(s, r, r / 4 % 4, (3 + r / 4 % 3) << 4, 1, 0, 0, 16 + r % 48);
    s.patterns.push_back(s.patterns[0]);
    s.orders = {0, 1};
    s.s3m_short_lengths = {8, 6};  // before row 60, inside its cell
    out.push_back({"S3M patterns longer than their packed length", S3M, s});
  }
  {
    // FastTracker 2's key off with an instrument number: the note goes on
    // in its release; without a volume envelope it keeps sounding.
    Song s = base(XM, 4, true);
    put(s, 0, 0, 49, 1, 0, 0);
    put(s, 24, 0, 97, 1, 0, 0);
    put(s, 40, 1, 56, 1, 0, 0);
    put(s, 48, 1, 97, 0, 0, 0);  // without the number it stops
    out.push_back({"XM key off with an instrument number", XM, s});
  }
  {
    // A full-scale square on the two channels of one side at a time, at
    // the game's loudest music volume: as loud as the players, and not
    // clipped (each voice reaches the other side too).
    Song s = base(MOD, 4);
    for (int i = 0; i < 3200; i++)
      s.samples[0].pcm[i] = i % 32 < 16 ? 32767 : -32768;
    for (int r = 0; r < 64; r += 4) {
      int a = r % 8 ? 1 : 0, b = r % 8 ? 2 : 3;
      put(s, r, a, r % 16 < 8 ? 428 : 285, 1, 0xC, 0x40);
      put(s, r, b, r % 16 < 8 ? 428 : 285, 1, 0xC, 0x40);
      put(s, r + 2, a, 0, 0, 0xE, 0xC2);
      put(s, r + 2, b, 0, 0, 0xE, 0xC2);
    }
    out.push_back({"MOD full-scale voices at full volume", MOD, s});
  }
  return out;
}

TEST(MusicReference, EachEffectFamilyFollowsLibxmp) {
  const int frames = 6 * kRate;
  for (const Family &f : families()) {
    SCOPED_TRACE(f.name);
    std::vector<unsigned char> file = file_of(f.format, f.song);
    Figures fig =
        compare(our_render(file, frames), libxmp_render(file, frames));
    printf("  %-62s envelope %.4f spectrum %.4f level %+.2f dB\n", f.name,
           fig.envelope, fig.spectral, fig.level_db);
    EXPECT_GT(fig.envelope, 0.99);
    EXPECT_GT(fig.spectral, 0.98);
    EXPECT_NEAR(fig.level_db, 0.0, f.format == MOD ? 0.5 : 1.0);
    EXPECT_LE(fig.clipped_ours, fig.clipped_theirs);  // at volume 255
  }
}

// Where FastTracker 2's own rule is followed and libxmp goes the other way:
// Pxy slides the panning right by x or left by y on each later tick (the
// volume column's Lx/Rx likewise); libxmp slides P0F to the right.
TEST(MusicReference, XmPanningSlideFollowsFastTracker) {
  Song s = base(XM, 1, true);
  put(s, 0, 0, 49, 1, 25, 0x0F);  // P0F: left by 15 on ticks 1..5
  put(s, 1, 0, 0, 0, 25, 0x20);   // P20: right by 2
  std::vector<unsigned char> file = xm_file(s);
  TrackerImport got = import_tracker_module(file.data(), file.size());
  ASSERT_NE(got.module, nullptr) << got.error;
  std::vector<music_fixture::TickState> ticks =
      music_fixture::run_ticks(got.module, 12);
  std::vector<int> pans;
  for (const music_fixture::TickState &t : ticks) pans.push_back(t.pan);
  EXPECT_EQ(pans, (std::vector<int>{128, 113, 98, 83, 68, 53, 53, 55, 57, 59,
                                    61, 63}));
  destroy_jgm_module(got.module);
}

// The XM volume column's pans, CF (240, not hard right), C8 and C0, share
// each voice between the sides as libxmp does: each side's level within
// 1 dB of libxmp's, and the quiet side of CF heard, not silent.
TEST(MusicReference, XmVolumeColumnPanSharesTheSidesAsLibxmp) {
  const int pans[] = {0xCF, 0xC8, 0xC0};
  for (int pan : pans) {
    SCOPED_TRACE(pan);
    Song s = base(XM, 1, true);
    put(s, 0, 0, 49, 1, 0, 0, pan);
    std::vector<unsigned char> file = xm_file(s);
    const int frames = kRate / 2;
    std::vector<int16_t> ours = our_render(file, frames);
    std::vector<int16_t> theirs = libxmp_render(file, frames);
    for (int side = 0; side < 2; side++) {
      double a = 0, b = 0;
      for (int i = kWindow; i < frames; i++) {
        a += static_cast<double>(ours[2 * i + side]) * ours[2 * i + side];
        b += static_cast<double>(theirs[2 * i + side]) * theirs[2 * i + side];
      }
      if (b == 0) {
        EXPECT_EQ(a, 0) << "side " << side;
        continue;
      }
      ASSERT_GT(a, 0) << "side " << side;
      EXPECT_NEAR(10 * log10(a / b), 0.0, 1.0) << "side " << side;
    }
  }
}

// Key off with an instrument number where the instrument has a volume
// envelope: FastTracker 2 (and libopenmpt) give the note its sample's volume
// again and let it go on into its release and fadeout; libxmp starts the
// envelope over.
TEST(MusicReference, XmKeyOffWithInstrumentReleasesAsFastTracker) {
  Song s = base(XM, 1, true);
  Envelope &env = s.samples[0].volume_envelope;
  env.points = {{0, 64}, {2, 32}, {200, 32}};
  env.flags = 1 | 2;  // on, sustained at the point of tick 2
  env.sustain = 1;
  s.samples[0].fadeout = 4096;      // 8 ticks from full to silence
  put(s, 0, 0, 49, 1, 0, 0, 0x30);  // volume 32
  put(s, 1, 0, 97, 1, 0, 0);
  std::vector<unsigned char> file = xm_file(s);
  TrackerImport got = import_tracker_module(file.data(), file.size());
  ASSERT_NE(got.module, nullptr) << got.error;
  std::vector<music_fixture::TickState> t =
      music_fixture::run_ticks(got.module, 18);
  ASSERT_EQ(t.size(), 18u);
  EXPECT_EQ(t[5].volume, 32);
  EXPECT_EQ(t[5].gain64, 16);  // half volume at the sustained half
  EXPECT_EQ(t[6].volume, 64);  // the instrument's volume again
  // Released from the sustain point: the envelope holds 32 and the fadeout
  // takes 1/8 of full level a tick, down to silence and no further.
  std::vector<int> gains;
  for (size_t i = 6; i < t.size(); i++) gains.push_back(t[i].gain64);
  EXPECT_EQ(gains, (std::vector<int>{28, 24, 20, 16, 12, 8, 4, 0, 0, 0, 0, 0}));
  EXPECT_GT(t[6].pos, t[5].pos);  // never started again
  destroy_jgm_module(got.module);
}

}  // namespace
