// The mixer benchmarks' music, as a module record and as a MOD file.
#include "bench/bench_modules.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "authoring/songs/jgm_build.h"
#include "music/jgmod.h"

namespace {

// Builds the same synthetic song twice, once in memory as a module record and once on disk as a
// MOD file, so that different players can be timed on equal music. Both writers draw on
// sample_frames and note_at, which depend on their arguments alone; that is what keeps the two
// forms alike. A change to the notes, samples or tempo therefore belongs in the shared helpers and
// constants, not in one writer.
enum {
  kSamples = 4,
  kSampleFrames = 2048,
  kLoopStart = 512,
  kRows = 64,
  kSampleVolume = 40,
  kTempo = 128
};

// Amiga periods of three octaves, finetune 0.
const int periods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538,
                         508, 480, 453, 428, 404, 381, 360, 339, 320,
                         302, 285, 269, 254, 240, 226, 214, 202, 190,
                         180, 170, 160, 151, 143, 135, 127, 120, 113};

// Signed 8-bit frames of sample `s`: a noisy attack, then a looped tone
// whose harmonics differ per sample.
std::vector<signed char> sample_frames(int s) {
  std::vector<signed char> out(kSampleFrames);
  unsigned noise = 12345u + 977u * s;
  for (int i = 0; i < kSampleFrames; i++) {
    // One cycle is 64 frames and the other two tones are whole multiples of it, so the loop of
    // 2048 - 512 = 1536 frames holds exactly 24 cycles and joins smoothly.
    double phase = 2.0 * M_PI * i / 64.0;
    double v = 70.0 * sin(phase) + 25.0 * sin((s + 2) * phase) +
               12.0 * sin((2 * s + 3) * phase);
    if (i < kLoopStart) {
      noise = noise * 1103515245u + 12345u;
      v += ((noise >> 16) % 61 - 30) * (kLoopStart - i) / double(kLoopStart);
    }
    out[i] = static_cast<signed char>(lround(v > 127    ? 127
                                             : v < -128 ? -128
                                                        : v));
  }
  return out;
}

// The note of `row` in `channel` of `pattern`: every second row of each
// channel (channels alternating), sample 1..4 and a period; 0 for none.
void note_at(int pattern, int row, int channel, int *sample, int *period) {
  // In pattern 0, row 5 of channel 1 has an even sum and plays sample 1 + (1 + 1) % 4 = 3 with
  // period index (5 + 15) % 36 = 20, which is 269.
  if ((row + channel) % 2 != 0) {
    *sample = *period = 0;
    return;
  }
  *sample = 1 + (channel + row / 4) % kSamples;
  *period = periods[(channel * 5 + row * 3 + pattern * 7) % 36];
}

// Pans: left, right, right, left, as on the Amiga.
bool pans_left(int channel) { return channel % 4 == 0 || channel % 4 == 3; }

}  // namespace

JGMOD *bench_module(int channels) {
  JGMOD *m = jgm_new_module(channels, 0);
  m->tempo = kTempo;
  for (int c = 0; c < channels; c++)
    m->channel_pans[c] = pans_left(c) ? 64 : 192;
  for (int s = 0; s < kSamples; s++) {
    std::vector<signed char> frames = sample_frames(s);
    std::vector<unsigned char> pcm(frames.size());
    // The record takes unsigned samples, so silence moves from 0 to 128; the MOD file keeps the
    // signed bytes.
    for (size_t i = 0; i < frames.size(); i++) pcm[i] = frames[i] + 128;
    int index = jgm_add_sample(m, pcm.data(), kSampleFrames, 8);
    SAMPLE_INFO &info = m->sample_infos[index];
    info.volume = kSampleVolume;
    info.loop_start = kLoopStart;
    info.loop_end = kSampleFrames;
    info.loop_flags = 1;
  }
  for (int p = 0; p < BENCH_PATTERNS; p++) {
    jgm_add_pattern(m, kRows);
    jgm_add_order(m, p);
    for (int r = 0; r < kRows; r++)
      for (int c = 0; c < channels; c++) {
        int sample, period;
        note_at(p, r, c, &sample, &period);
        NOTE_INFO *n = jgm_note(m, p, r, c);
        n->sample = sample;
        // The record holds a rate instead of a period: 3579546 / 856 gives 4181. The test for 0
        // keeps empty cells from dividing by zero.
        n->note = period ? 3579546 / period : 0;
      }
  }
  return m;
}

bool write_bench_mod(const std::string &path, int channels, bool one_row) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  // MOD stores 16-bit values high byte first.
  auto put16 = [f](int v) {
    fputc((v >> 8) & 0xFF, f);
    fputc(v & 0xFF, f);
  };
  char title[20] = "ion tide bench";
  fwrite(title, 1, 20, f);
  for (int s = 0; s < 31; s++) {
    char name[22] = {0};
    fwrite(name, 1, 22, f);
    bool used = s < kSamples;
    // Lengths and loop points count 2-byte words: 2048 frames are written as 1024, the loop start
    // as 256 and the loop length as 768. An unused slot has length 0 and the customary loop length
    // of 1.
    put16(used ? kSampleFrames / 2 : 0);
    fputc(0, f);  // finetune
    fputc(used ? kSampleVolume : 0, f);
    put16(used ? kLoopStart / 2 : 0);
    put16(used ? (kSampleFrames - kLoopStart) / 2 : 1);
  }
  int orders = one_row ? 1 : BENCH_PATTERNS;
  fputc(orders, f);
  fputc(127, f);
  // The order table has a fixed 128 entries, so unused ones are padded with 0.
  for (int i = 0; i < 128; i++) fputc(i < orders ? i : 0, f);
  char tag[5];
  if (channels == 4)
    snprintf(tag, sizeof tag, "M.K.");
  else
    snprintf(tag, sizeof tag, "%02dCH", channels);
  fwrite(tag, 1, 4, f);
  for (int p = 0; p < orders; p++)
    for (int r = 0; r < kRows; r++)
      for (int c = 0; c < channels; c++) {
        int sample, period;
        note_at(p, r, c, &sample, &period);
        int effect = 0, param = 0;
        if (p == 0 && r == 0 && c == 0) {
          effect = 0xF;  // the tempo, which the module record holds itself
          param = kTempo;
        }
        // The break on row 0 of the only order leaves a song one row long. It sits in channel 1
        // because channel 0 already carries the tempo effect in that row.
        if (one_row && r == 0 && c == 1) effect = 0xD;  // break: the song ends
        // A cell packs the sample number's high nibble with the top 4 period bits, then its low
        // nibble with the effect. Sample 1, period 856 (0x358) and tempo 128 become 03 58 1F 80.
        fputc((sample & 0xF0) | ((period >> 8) & 0x0F), f);
        fputc(period & 0xFF, f);
        fputc(((sample & 0x0F) << 4) | effect, f);
        fputc(param, f);
      }
  for (int s = 0; s < kSamples; s++) {
    std::vector<signed char> frames = sample_frames(s);
    fwrite(frames.data(), 1, frames.size(), f);
  }
  // Buffered bytes may reach the disk only at the close, so its result decides success.
  return fclose(f) == 0;
}
