// Instrument synthesis: band-limited additive oscillators, two-operator FM and
// filtered noise, with the attack/decay phase rendered in full and the
// sustain as a loop of whole cycles so it repeats without a seam.
#include "authoring/songs/synth.h"

#include <algorithm>
#include <cmath>

namespace {

const double kPi = 3.14159265358979323846;
// Harmonics stop below this, at the highest note the instrument plays.
const double kAudibleLimit = 18000.0;
// Times of the decay curve: it lands on its target after this many constants.
const double kDecaySpan = 5.0;
const int kCosSize = 4096;
// Frames between recomputations of the harmonic amplitudes.
const int kBlock = 16;

struct CosTable {
  float v[kCosSize + 1];
  CosTable() {
    for (int i = 0; i <= kCosSize; i++) v[i] = std::cos(2 * kPi * i / kCosSize);
  }
};

// cos(2 pi phase) for any phase, by table.
double fast_cos(const CosTable &t, double phase) {
  double x = (phase - std::floor(phase)) * kCosSize;
  int i = static_cast<int>(x);
  double f = x - i;
  return t.v[i] + (t.v[i + 1] - t.v[i]) * f;
}

// RBJ biquad, direct form I.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  void set(bool high, double corner, double rate) {
    double w = 2 * kPi * std::min(corner, rate * 0.45) / rate;
    double alpha = std::sin(w) / (2 * 0.7071);
    double c = std::cos(w);
    double a0 = 1 + alpha;
    if (high) {
      b0 = (1 + c) / 2 / a0;
      b1 = -(1 + c) / a0;
    } else {
      b0 = (1 - c) / 2 / a0;
      b1 = (1 - c) / a0;
    }
    b2 = b0;
    a1 = -2 * c / a0;
    a2 = (1 - alpha) / a0;
  }
  double run(double x) {
    double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// 1 at the end of the attack, falling to exactly 0 at kDecaySpan constants.
double decay_curve(const SynthPatch &p, double t) {
  if (p.decay <= 0) return 1;
  double u = std::max(0.0, t - p.attack) / p.decay;
  if (u >= kDecaySpan) return 0;
  double floor_value = std::exp(-kDecaySpan);
  return (std::exp(-u) - floor_value) / (1 - floor_value);
}

double amplitude_at(const SynthPatch &p, double t) {
  double rise = p.attack > 0 && t < p.attack ? t / p.attack : 1;
  if (p.decay <= 0) return rise;
  return rise * (p.sustain + (1 - p.sustain) * decay_curve(p, t));
}

// A value that glides from `start` to `end` (geometrically) over the decay.
double glide(const SynthPatch &p, double t, double start, double end) {
  if (end < 0 || start <= 0 || end <= 0) return end < 0 ? start : end;
  return end * std::pow(start / end, decay_curve(p, t));
}

bool additive_wave(int wave) {
  return wave == SYNTH_SINE || wave == SYNTH_SQUARE || wave == SYNTH_SAW ||
         wave == SYNTH_TRIANGLE || wave == SYNTH_ADDITIVE;
}

// Amplitude and phase offset (in cycles) of harmonic h of the wave.
void harmonic(const SynthPatch &p, double duty, int h, double *amp,
              double *offset) {
  *offset = -0.25;  // sine phase
  switch (p.wave) {
    case SYNTH_SINE:
      *amp = h == 1 ? 1 : 0;
      break;
    case SYNTH_SQUARE:
      *amp = 2 / (h * kPi) * std::sin(h * kPi * duty);
      *offset = -h * duty / 2;
      break;
    case SYNTH_SAW:
      *amp = 2 / (kPi * h);
      break;
    case SYNTH_TRIANGLE:
      *amp = h % 2 ? 8 / (kPi * kPi * h * h) * ((h / 2) % 2 ? -1 : 1) : 0;
      break;
    default:
      *amp = h <= p.partial_count ? p.partials[h - 1] : 0;
      break;
  }
}

// The number of root cycles in the sustain loop: enough for the unison beat,
// the pulse-width sweep, a steady noise layer or an FM ratio to come round.
int loop_cycles(const SynthPatch &p, const SynthTone &tone) {
  int k = 1;
  if (p.unison > 1 && p.detune > 0)
    k = std::max(k, static_cast<int>(std::lround(tone.root_hz / p.detune)));
  if (p.pwm_depth > 0)
    k = std::max(k, static_cast<int>(std::lround(tone.root_hz / 2.0)));
  bool steady_noise =
      p.wave == SYNTH_NOISE || (p.noise > 0 && p.noise_decay <= 0);
  if (steady_noise)
    k = std::max(k, static_cast<int>(std::lround(tone.root_hz / 4.0)));
  if (p.wave == SYNTH_FM) {
    int m = k;
    for (int c = k; c <= k * 16; c += k) {
      double x = p.fm_ratio * c;
      if (std::fabs(x - std::round(x)) < 0.01) {
        m = c;
        break;
      }
    }
    k = m;
  }
  return std::max(1, k);
}

}  // namespace

int synth_cycle_frames(const SynthTone &tone) {
  return std::max(2, static_cast<int>(std::lround(tone.rate / tone.root_hz)));
}

void synth_render(const SynthPatch &patch, const SynthTone &tone,
                  SynthResult *out) {
  static const CosTable table;
  const SynthPatch &p = patch;
  const double rate = tone.rate;
  const int cycle = synth_cycle_frames(tone);
  const bool looped = p.length <= 0;

  int loop_start = 0, loop_len = 0, total = 0;
  int k = 1;
  if (looped) {
    k = loop_cycles(p, tone);
    double settle = p.attack + (p.decay > 0 ? p.decay * kDecaySpan : 0);
    if (p.pitch_drop > 0) settle = std::max(settle, p.pitch_time * kDecaySpan);
    if (p.noise > 0 && p.noise_decay > 0)
      settle = std::max(settle, p.noise_decay * kDecaySpan);
    loop_start = static_cast<int>(std::ceil(settle * rate));
    loop_len = k * cycle;
    total = loop_start + loop_len;
  } else {
    total = std::max(1, static_cast<int>(p.length * rate));
  }

  // Unison copies sit whole cycles apart per loop, so each one loops exactly.
  const int voices =
      std::clamp(p.unison, 1, static_cast<int>(SYNTH_MAX_UNISON));
  double voice_ratio[SYNTH_MAX_UNISON];
  for (int v = 0; v < voices; v++) {
    int offset = v - voices / 2;
    if (voices > 1 && p.detune > 0) {
      voice_ratio[v] = looped ? 1 + static_cast<double>(offset) / k
                              : 1 + offset * p.detune / tone.root_hz;
    } else {
      voice_ratio[v] = 1;
    }
  }
  double fm_ratio = p.fm_ratio;
  if (looped && p.wave == SYNTH_FM)
    fm_ratio = std::max(1.0, std::round(p.fm_ratio * k)) / k;

  int max_h = static_cast<int>(kAudibleLimit /
                               (tone.root_hz * std::max(1.0, tone.top_ratio)));
  max_h = std::clamp(max_h, 1, cycle / 2);
  if (p.wave == SYNTH_ADDITIVE) max_h = std::min(max_h, p.partial_count);

  std::vector<double> amp_now(max_h + 1), amp_next(max_h + 1), offs(max_h + 1);
  std::vector<double> signal(total, 0.0);
  double phase[SYNTH_MAX_UNISON] = {};
  double mod_phase[SYNTH_MAX_UNISON] = {};
  const double base_inc = 1.0 / cycle;

  // Harmonic amplitudes at time t (the brightness corner and duty may move).
  auto harmonics_at = [&](double t, std::vector<double> &amps) {
    double duty = p.duty;
    if (p.pwm_depth > 0 && looped) {
      double lfo = std::sin(2 * kPi * (t * rate) / loop_len);
      duty = std::clamp(p.duty + p.pwm_depth * lfo, 0.02, 0.98);
    }
    double corner = p.lowpass > 0 ? glide(p, t, p.lowpass, p.lowpass_end) : 0;
    for (int h = 1; h <= max_h; h++) {
      double a, o;
      harmonic(p, duty, h, &a, &o);
      if (corner > 0) {
        double r = h * tone.root_hz / corner;
        a /= std::sqrt(1 + r * r * r * r);
      }
      amps[h] = a;
      offs[h] = o;
    }
  };

  for (int start = 0; start < total; start += kBlock) {
    int end = std::min(total, start + kBlock);
    bool in_loop = looped && start >= loop_start;
    double t0 = static_cast<double>(start) / rate;
    double t1 = static_cast<double>(end) / rate;
    if (in_loop) t0 = t1 = static_cast<double>(loop_start) / rate;
    if (additive_wave(p.wave)) {
      harmonics_at(t0, amp_now);
      harmonics_at(t1, amp_next);
    }
    for (int i = start; i < end; i++) {
      double t = in_loop ? t0 : static_cast<double>(i) / rate;
      double mult = 1;
      if (p.pitch_drop > 0 && !in_loop && p.pitch_time > 0)
        mult = std::pow(2.0, p.pitch_drop * std::exp(-t / p.pitch_time) / 12);
      double f = static_cast<double>(i - start) / (end - start);
      double value = 0;
      for (int v = 0; v < voices; v++) {
        double inc = base_inc * voice_ratio[v] * mult;
        if (additive_wave(p.wave)) {
          // Harmonics that would pass the render's Nyquist limit are left out.
          int top = std::min(max_h, static_cast<int>(0.45 / inc));
          for (int h = 1; h <= top; h++) {
            double a = amp_now[h] + (amp_next[h] - amp_now[h]) * f;
            if (a != 0) value += a * fast_cos(table, h * phase[v] + offs[h]);
          }
        } else if (p.wave == SYNTH_FM) {
          double index = p.fm_index_end < 0
                             ? p.fm_index
                             : p.fm_index_end + (p.fm_index - p.fm_index_end) *
                                                    decay_curve(p, t);
          double m = fast_cos(table, mod_phase[v] - 0.25);
          value += fast_cos(table, phase[v] - 0.25 + index * m / (2 * kPi));
          mod_phase[v] += inc * fm_ratio;
        }
        phase[v] += inc;
        if (phase[v] >= 1024) phase[v] -= 1024;
        if (mod_phase[v] >= 1024 * fm_ratio) mod_phase[v] -= 1024 * fm_ratio;
      }
      signal[i] =
          value / std::sqrt(static_cast<double>(voices)) * amplitude_at(p, t);
    }
  }

  // Noise: the wave itself or a layer under the tone.
  double noise_level = p.wave == SYNTH_NOISE ? 1 : p.noise;
  if (noise_level > 0) {
    Biquad hp, lp;
    if (p.noise_highpass > 0) hp.set(true, p.noise_highpass, rate);
    if (p.noise_lowpass > 0) lp.set(false, p.noise_lowpass, rate);
    unsigned state = tone.seed * 2654435761u + 12345u;
    std::vector<double> noise(total);
    for (int i = 0; i < total; i++) {
      state = state * 1664525u + 1013904223u;
      double x = static_cast<double>(state >> 8) / (1u << 24) * 2 - 1;
      if (p.noise_highpass > 0) x = hp.run(x);
      if (p.noise_lowpass > 0) x = lp.run(x);
      noise[i] = x;
    }
    // In the loop the noise level holds at its value where the loop starts.
    double loop_t = static_cast<double>(loop_start) / rate;
    for (int i = 0; i < total; i++) {
      double t =
          looped && i >= loop_start ? loop_t : static_cast<double>(i) / rate;
      double env;
      if (p.wave != SYNTH_NOISE && p.noise_decay > 0)
        env = std::exp(-t / p.noise_decay) *
              (p.attack > 0 && t < p.attack ? t / p.attack : 1);
      else
        env = amplitude_at(p, t);
      signal[i] += noise_level * noise[i] * env;
    }
  }

  // Normalise, saturate, and fade the tail of a one-shot against a click.
  double peak = 0;
  for (double s : signal) peak = std::max(peak, std::fabs(s));
  if (peak > 0)
    for (double &s : signal) s /= peak;
  if (p.drive > 0) {
    double norm = std::tanh(p.drive);
    peak = 0;
    for (double &s : signal) {
      s = std::tanh(p.drive * s) / norm;
      peak = std::max(peak, std::fabs(s));
    }
    if (peak > 0)
      for (double &s : signal) s /= peak;
  }
  if (!looped) {
    int fade = std::min(total / 4, static_cast<int>(rate * 0.004));
    for (int i = 0; i < fade; i++)
      signal[total - 1 - i] *= static_cast<double>(i) / fade;
  }

  double gain = std::clamp(p.gain, 0.0, 1.0) * 32767;
  out->pcm.resize(total);
  for (int i = 0; i < total; i++)
    out->pcm[i] = static_cast<int16_t>(
        std::lround(std::clamp(signal[i], -1.0, 1.0) * gain));
  out->loop_start = looped ? loop_start : 0;
  out->loop_end = looped ? total : 0;
}
