// Instrument synthesis: seamless sustain loops, band limits, pitch, one-shots.
#include "authoring/songs/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Magnitude of harmonic h over the frames [start, start + len), which hold
// whole cycles of a wave with `cycle` frames per cycle.
double harmonic_level(const SynthResult &r, int start, int len, int cycle,
                      int h) {
  double re = 0, im = 0;
  for (int i = 0; i < len; i++) {
    // Correlating with both cosine and sine makes the result independent of phase. Over whole
    // cycles the other harmonics cancel out; a sine of amplitude 1000 at harmonic h gives about
    // 500, so compare levels only as ratios.
    double a = 2 * M_PI * h * i / cycle;
    re += r.pcm[start + i] * cos(a);
    im += r.pcm[start + i] * sin(a);
  }
  return std::sqrt(re * re + im * im) / len;
}

struct LoopCase {
  const char *name;
  SynthPatch patch;
};

SynthPatch patch_of(int wave) {
  SynthPatch p;
  p.wave = wave;
  return p;
}

// Each patch has something that does not repeat from one cycle to the next, so a loop cut at an
// arbitrary cycle could click.
std::vector<LoopCase> loop_cases() {
  std::vector<LoopCase> cases;
  SynthPatch pwm = patch_of(SYNTH_SQUARE);
  pwm.duty = 0.3;
  pwm.pwm_depth = 0.15;
  cases.push_back({"pulse_width_sweep", pwm});
  SynthPatch unison = patch_of(SYNTH_SAW);
  unison.unison = 3;
  unison.detune = 1.5;
  unison.lowpass = 3000;
  unison.lowpass_end = 800;
  unison.decay = 0.05;
  cases.push_back({"detuned_saws_with_closing_filter", unison});
  SynthPatch bell = patch_of(SYNTH_FM);
  // At 3.5 the modulator lines up with the carrier only after every second cycle.
  bell.fm_ratio = 3.5;
  bell.fm_index = 4;
  bell.fm_index_end = 0.5;
  bell.decay = 0.05;
  cases.push_back({"inharmonic_fm", bell});
  SynthPatch breathy = patch_of(SYNTH_TRIANGLE);
  breathy.noise = 0.3;
  breathy.noise_highpass = 2000;
  cases.push_back({"tone_with_steady_noise", breathy});
  return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in LoopCase's namespace;
// failures then show the name instead of raw bytes.
void PrintTo(const LoopCase &c, std::ostream *os) { *os << c.name; }

class SynthLoops : public testing::TestWithParam<LoopCase> {};

// At the seam the wave steps no further than it does anywhere in the loop.
TEST_P(SynthLoops, WrapWithoutASeam) {
  SynthTone tone;
  tone.root_hz = 261.6256;
  // One cycle spans exactly 125 frames, so the loop can hold whole cycles.
  tone.rate = 125 * tone.root_hz;
  SynthResult r;
  synth_render(GetParam().patch, tone, &r);
  ASSERT_GT(r.loop_end, r.loop_start);
  ASSERT_EQ(r.loop_end, static_cast<int>(r.pcm.size()));
  EXPECT_EQ((r.loop_end - r.loop_start) % synth_cycle_frames(tone), 0);
  int largest_step = 0;
  // Starting one past loop_start leaves the wrap itself out of the maximum. Square and saw waves
  // have large steps of their own, so no fixed bound would do.
  for (int i = r.loop_start + 1; i < r.loop_end; i++)
    largest_step = std::max(largest_step, std::abs(r.pcm[i] - r.pcm[i - 1]));
  int seam = std::abs(r.pcm[r.loop_start] - r.pcm[r.loop_end - 1]);
  EXPECT_LE(seam, largest_step * 1.05 + 2);
}

INSTANTIATE_TEST_SUITE_P(Patches, SynthLoops, testing::ValuesIn(loop_cases()),
                         [](const testing::TestParamInfo<LoopCase> &i) {
                           return std::string(i.param.name);
                         });

TEST(Synth, HarmonicsStopBelowTheLimitAtTheHighestNote) {
  SynthPatch saw = patch_of(SYNTH_SAW);
  SynthTone tone;
  tone.root_hz = 261.6256;
  // This gives the 128 frames per cycle that harmonic_level is passed below.
  tone.rate = 128 * tone.root_hz;
  tone.top_ratio = 4;  // played two octaves up: 18 kHz / (4 x 261.6) = 17
  SynthResult r;
  synth_render(saw, tone, &r);
  int len = r.loop_end - r.loop_start;
  double fundamental = harmonic_level(r, r.loop_start, len, 128, 1);
  // An ideal saw's harmonic h has 1/h of the fundamental, so the 17th must still be there at
  // nearly full strength.
  EXPECT_GT(harmonic_level(r, r.loop_start, len, 128, 17),
            fundamental / 17 * 0.9);
  // Harmonic 18 would otherwise stand near 1/18 of the fundamental; the bound is 60 dB down. All
  // of these lie below 64, half the frames in a cycle.
  for (int h = 18; h < 40; h++)
    EXPECT_LT(harmonic_level(r, r.loop_start, len, 128, h), fundamental * 1e-3)
        << h;
}

TEST(Synth, OneShotHasItsLengthItsGainAndEndsSilent) {
  SynthPatch kick = patch_of(SYNTH_SINE);
  kick.pitch_drop = 30;
  kick.pitch_time = 0.02;
  kick.decay = 0.08;
  kick.sustain = 0;
  kick.length = 0.3;
  kick.gain = 0.8;
  SynthTone tone;
  tone.root_hz = 49;
  tone.rate = 32000;
  SynthResult r;
  synth_render(kick, tone, &r);
  EXPECT_EQ(r.loop_end, 0);
  // 0.3 s at 32000 frames a second.
  EXPECT_EQ(r.pcm.size(), 9600u);
  int peak = 0;
  for (int16_t s : r.pcm) peak = std::max(peak, std::abs(static_cast<int>(s)));
  // The gain fixes the peak of the finished sound: 0.8 of 32767 rounds to 26214.
  EXPECT_EQ(peak, static_cast<int>(std::lround(0.8 * 32767)));
  EXPECT_EQ(r.pcm.back(), 0);
  // The pitch falls: the first 10 ms cross zero more often than 10 ms later on.
  auto crossings = [&](int from) {
    int n = 0;
    for (int i = from + 1; i < from + 320; i++)
      n += (r.pcm[i - 1] < 0) != (r.pcm[i] < 0);
    return n;
  };
  // Each window is 320 frames, or 10 ms, and the second starts at 100 ms, five times pitch_time.
  // Near 49 Hz a half cycle lasts 10.2 ms, so about one crossing is left there.
  EXPECT_GT(crossings(0), 2 * crossings(3200));
}

}  // namespace
