// Mixer and renderer: loops, bit depths, the music volume, tick boundaries at
// exact frames, and ramps against clicks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "tests/support/music_fixture.h"

namespace {

using namespace music_fixture;

// A module holding one note of sample 1 at Amiga period `period`.
JGMOD *held_note(JGMOD *m, int period) {
  m->speed = 6;
  int p = jgm_add_pattern(m, 64);
  jgm_add_order(m, p);
  *jgm_note(m, p, 0, 0) = {1, hz(period), 0, 0, 0};
  return m;
}

int max_step(const std::vector<int16_t> &pcm, size_t from, size_t to) {
  int worst = 0;
  for (size_t i = from + 2; i < to; i += 2) {
    worst = std::max(worst, abs(pcm[i] - pcm[i - 2]));
    worst = std::max(worst, abs(pcm[i + 1] - pcm[i - 1]));
  }
  return worst;
}

TEST(MusicMixer, PingPongLoopRendersAsItsUnrolledCopy) {
  const int length = 100, ls = 20, le = 80;
  std::vector<unsigned char> pcm(length);
  for (int i = 0; i < length; i++)
    pcm[i] = static_cast<unsigned char>(128 + 100 * sin(i * 0.37) + (i % 7));
  // Forward over [ls, le), then back over the same frames, then again.
  std::vector<unsigned char> unrolled(pcm.begin(), pcm.begin() + le);
  for (int i = le - 1; i >= ls; i--) unrolled.push_back(pcm[i]);

  JGMOD *a = jgm_new_module(1, 0);
  jgm_add_sample(a, pcm.data(), length, 8);
  a->sample_infos[0].loop_flags = 2;
  a->sample_infos[0].loop_start = ls;
  a->sample_infos[0].loop_end = le;
  held_note(a, 301);
  JGMOD *b = jgm_new_module(1, 0);
  jgm_add_sample(b, unrolled.data(), static_cast<int>(unrolled.size()), 8);
  b->sample_infos[0].loop_flags = 1;
  b->sample_infos[0].loop_start = ls;
  b->sample_infos[0].loop_end = static_cast<int>(unrolled.size());
  held_note(b, 301);

  std::vector<int16_t> ra = render(a, 44100), rb = render(b, 44100);
  int differing = 0, loud = 0;
  for (size_t i = 0; i < ra.size(); i++) {
    differing += ra[i] != rb[i];
    loud += abs(ra[i]) > 1000;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(loud, static_cast<int>(ra.size()) / 2);  // still sounding
  destroy_jgm_module(a);
  destroy_jgm_module(b);
}

TEST(MusicMixer, EightAndSixteenBitSamplesSoundAlike) {
  const int length = 2000;
  std::vector<unsigned char> pcm8(length);
  std::vector<unsigned short> pcm16(length);
  for (int i = 0; i < length; i++) {
    int v = static_cast<int>(lround(120 * sin(i * 2 * M_PI / 100)));
    pcm8[i] = static_cast<unsigned char>(128 + v);
    pcm16[i] = static_cast<unsigned short>(32768 + v * 256);
  }
  JGMOD *a = jgm_new_module(1, 0);
  jgm_add_sample(a, pcm8.data(), length, 8);
  held_note(a, 428);
  JGMOD *b = jgm_new_module(1, 0);
  jgm_add_sample(b, pcm16.data(), length, 16);
  held_note(b, 428);
  std::vector<int16_t> ra = render(a, 10000), rb = render(b, 10000);
  int worst = 0, peak = 0;
  for (size_t i = 0; i < ra.size(); i++) {
    worst = std::max(worst, abs(ra[i] - rb[i]));
    peak = std::max(peak, abs(int(ra[i])));
  }
  EXPECT_LE(worst, 1);
  // Centred at full volume: a quarter of 32767 x 120/128 on each side.
  EXPECT_GT(peak, 7000);
  destroy_jgm_module(a);
  destroy_jgm_module(b);
}

TEST(MusicMixer, MusicVolumeScalesLinearly) {
  JGMOD *m = jgm_new_module(1, 0);
  add_saw_sample(m, 3000, true);
  held_note(m, 250);
  std::vector<int16_t> full = render(m, 20000, 255);
  std::vector<int16_t> third = render(m, 20000, 85);
  std::vector<int16_t> none = render(m, 20000, 0);
  int off = 0, silent = 0, peak = 0;
  for (size_t i = 0; i < full.size(); i++) {
    off = std::max(off, abs(full[i] / 3 - third[i]));
    silent += none[i] == 0;
    peak = std::max(peak, abs(int(full[i])));
  }
  EXPECT_LE(off, 1);
  EXPECT_EQ(silent, static_cast<int>(none.size()));
  EXPECT_GT(peak, 6000);  // centred: a quarter of full scale
  destroy_jgm_module(m);
}

// Every tick starts on frame floor(k * rate * 5 / (2 * tempo)): a short
// click sample struck on every tick shows where.
TEST(MusicMixer, TicksStartOnExactFrames) {
  for (int tempo : {125, 127, 200}) {
    SCOPED_TRACE(tempo);
    JGMOD *m = jgm_new_module(1, 0);
    m->speed = 1;
    m->tempo = tempo;
    std::vector<unsigned char> dc(40, 0xFF);
    jgm_add_sample(m, dc.data(), 40, 8);
    int p = jgm_add_pattern(m, 64);
    jgm_add_order(m, p);
    for (int r = 0; r < 64; r++) *jgm_note(m, p, r, 0) = {1, hz(428), 0, 0, 0};
    const int ticks = 30;
    long long frames = 1LL * ticks * 44100 * 5 / (2 * tempo) + 10;
    std::vector<int16_t> pcm = render(m, static_cast<int>(frames));
    std::vector<long long> onsets;
    for (long long f = 1; f < frames; f++)
      if (pcm[2 * f] != 0 && pcm[2 * (f - 1)] == 0) onsets.push_back(f);
    ASSERT_GE(onsets.size(), static_cast<size_t>(ticks));
    for (int k = 0; k < ticks; k++)  // the ramp's first frame is silent
      EXPECT_EQ(onsets[k], 1LL * k * 44100 * 5 / (2 * tempo) + 1) << k;
    destroy_jgm_module(m);
  }
}

// A note replaced by another, and a volume cut, ramp instead of jumping.
TEST(MusicMixer, ReplacedNotesAndVolumeChangesDoNotClick) {
  struct Case {
    const char *name;
    std::vector<Cell> rows;
  } cases[] = {
      {"new note of the opposite level",
       {{hz(428), 1, 0, 0, 0}, {hz(428), 2, 0, 0, 0}}},
      {"volume cut by Cxx", {{hz(428), 1, 0, 0, 0}, {0, 0, 0, 12, 0}}},
      {"note cut", {{hz(428), 1, 0, 0, 0}, {-1, 0, 0, 0, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    JGMOD *m = jgm_new_module(1, 0);
    m->speed = 3;
    std::vector<unsigned char> high(1000, 0xF0), low(1000, 0x10);
    jgm_add_sample(m, high.data(), 1000, 8);
    jgm_add_sample(m, low.data(), 1000, 8);
    for (int s = 0; s < 2; s++) {
      m->sample_infos[s].loop_flags = 1;
      m->sample_infos[s].loop_end = 1000;
    }
    int p = jgm_add_pattern(m, static_cast<int>(c.rows.size()) + 1);
    jgm_add_order(m, p);
    for (size_t r = 0; r < c.rows.size(); r++) {
      const Cell &e = c.rows[r];
      *jgm_note(m, p, r, 0) = {e.sample, e.note, e.volume, e.command,
                               e.parameter};
    }
    std::vector<int16_t> pcm = render(m, 3 * 882 + 2000);
    // Around the second row (frame 2646): a level change of about 7000
    // spread over the ramp, not one jump.
    int jump = abs(pcm[2 * 2600] - pcm[2 * 2800]);
    EXPECT_GT(jump, 5000);
    EXPECT_LT(max_step(pcm, 2 * 2600, 2 * 2800), jump / 20);
    destroy_jgm_module(m);
  }
}

// Four voices at full level, two on each side as a MOD pans them: each gives
// half scale on its side (127/128 of 16384 for this sine), so the sum fits
// where unit gain clipped.
TEST(MusicMixer, FourFullVoicesFitAtFullVolume) {
  const int length = 3200;
  std::vector<unsigned char> pcm(length);
  for (int i = 0; i < length; i++)
    pcm[i] = static_cast<unsigned char>(128 + lround(127 * sin(i * M_PI / 16)));
  JGMOD *m = jgm_new_module(4, 0);
  jgm_add_sample(m, pcm.data(), length, 8);
  m->sample_infos[0].loop_flags = 1;
  m->sample_infos[0].loop_end = length;
  const int pans[4] = {0, 255, 255, 0};
  for (int c = 0; c < 4; c++) m->channel_pans[c] = pans[c];
  int p = jgm_add_pattern(m, 64);
  jgm_add_order(m, p);
  for (int c = 0; c < 4; c++) *jgm_note(m, p, 0, c) = {1, hz(428), 0, 0, 0};
  std::vector<int16_t> out = render(m, 20000, 255);
  int clipped = 0, peak = 0;
  for (size_t i = 4000; i < out.size(); i++) {
    clipped += out[i] >= 32767 || out[i] <= -32767;
    peak = std::max(peak, abs(int(out[i])));
  }
  EXPECT_EQ(clipped, 0);
  // Two voices reach full scale (2 x 16384 x 127/128); the peak bends just
  // below it.
  EXPECT_GT(peak, 31500);
  destroy_jgm_module(m);
}

// A one-shot sample that ends at full level ramps down over about 100
// frames (2.3 ms) instead of dropping to silence within a few.
TEST(MusicMixer, OneShotSampleEndsWithoutAClick) {
  JGMOD *m = jgm_new_module(1, 0);
  m->channel_pans[0] = 0;
  std::vector<unsigned char> high(1000, 0xF0);
  jgm_add_sample(m, high.data(), 1000, 8);
  held_note(m, 428);  // 8363 Hz: the sample lasts 5274 frames
  std::vector<int16_t> pcm = render(m, 8000);
  int level = pcm[2 * 4000];
  size_t last = 0;  // the last frame still at the sample's level
  for (size_t f = 0; f < 8000; f++)
    if (pcm[2 * f] >= level - 100 && pcm[2 * f] <= level + 100) last = f;
  size_t silent = last;
  while (silent < 8000 && pcm[2 * silent] != 0) silent++;
  EXPECT_GT(level, 10000);
  EXPECT_GE(silent - last, 80u);
  EXPECT_LE(silent - last, 130u);
  EXPECT_LT(max_step(pcm, 2 * (last - 10), 2 * (silent + 10)), level / 50);
  destroy_jgm_module(m);
}

}  // namespace
