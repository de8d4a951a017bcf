// Synthesizes the game's two sound effects as 16-bit mono WAV files: a short
// noisy blast for explosions and a bright rising chime for power-ups.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The mixer's own rate: a lower one would leave mirror images of the top
// octave in the mix when Allegro resamples.
static const int kRate = 44100;
static const double kPi = 3.14159265358979323846;

// A fixed linear congruential generator, so every build gives the same noise.
static uint32_t noise_state = 0x1f2e3d4cu;
static double white_noise() {
  noise_state = noise_state * 1664525u + 1013904223u;
  return ((noise_state >> 8) & 0xffff) / 32768.0 - 1.0;
}

// Scales the signal so its peak sits at the given fraction of full scale.
static void normalise(std::vector<double> &s, double peak) {
  double m = 0;
  for (double v : s) m = std::max(m, std::fabs(v));
  if (m > 0)
    for (double &v : s) v *= peak / m;
}

static bool write_wav(const std::string &path, const std::vector<double> &s) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  auto u32 = [f](uint32_t v) {
    for (int i = 0; i < 4; i++) std::fputc((v >> (8 * i)) & 0xff, f);
  };
  auto u16 = [f](uint16_t v) {
    std::fputc(v & 0xff, f);
    std::fputc(v >> 8, f);
  };
  uint32_t data = static_cast<uint32_t>(s.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + data);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(data);
  for (double v : s) {
    long q = std::lround(v * 32767.0);
    if (q > 32767) q = 32767;
    if (q < -32768) q = -32768;
    u16(static_cast<uint16_t>(static_cast<int16_t>(q)));
  }
  return std::fclose(f) == 0;
}

// Low-passed noise whose cutoff and level fall away, over a thump that
// drops in pitch: 0.7 s.
static std::vector<double> explosion() {
  const int n = kRate * 7 / 10;
  std::vector<double> s(n);
  double lp1 = 0, lp2 = 0, phase = 0, crackle = 0;
  const double crackle_decay = std::pow(0.985, 22050.0 / kRate);
  for (int i = 0; i < n; i++) {
    double t = static_cast<double>(i) / kRate;
    double cutoff = 200.0 + 5200.0 * std::exp(-t * 7.0);
    double a = 1.0 - std::exp(-2.0 * kPi * cutoff / kRate);
    double w = white_noise();
    lp1 += a * (w - lp1);
    lp2 += a * (lp1 - lp2);
    double env = std::min(1.0, t / 0.004) * std::exp(-t * 5.5);
    double thump_freq = 38.0 + 90.0 * std::exp(-t * 14.0);
    phase += 2 * kPi * thump_freq / kRate;
    double thump = std::sin(phase) * std::exp(-t * 9.0);
    // Sparse crackles in the tail, about 16 a second, each gone in 3 ms.
    if (white_noise() > 1.0 - 2.0 * 16.5 / kRate) crackle = 1.0;
    crackle *= crackle_decay;
    double tail = crackle * w * 0.35 * std::exp(-t * 3.0);
    s[i] = lp2 * env * 1.6 + thump * 0.7 + tail;
  }
  // Fade the last 20 ms to silence so the sample ends without a click.
  for (int i = n - kRate / 50; i < n; i++)
    s[i] *= static_cast<double>(n - i) / (kRate / 50);
  normalise(s, 0.85);
  return s;
}

// Four quick notes climbing an arpeggio, each a bell of a few partials with
// a shimmer, ringing into each other: 0.5 s.
static std::vector<double> powerup() {
  const int n = kRate / 2;
  std::vector<double> s(n, 0.0);
  const double notes[] = {659.25, 830.61, 987.77, 1318.51};  // E5 G#5 B5 E6
  for (int k = 0; k < 4; k++) {
    int start = k * kRate * 55 / 1000;
    for (int i = start; i < n; i++) {
      double t = static_cast<double>(i - start) / kRate;
      double env = std::min(1.0, t / 0.003) * std::exp(-t * (7.0 - k));
      double f = notes[k] * (1.0 + 0.004 * std::sin(2 * kPi * 6.0 * t));
      double v = std::sin(2 * kPi * f * t) +
                 0.35 * std::sin(2 * kPi * 2 * f * t) +
                 0.12 * std::sin(2 * kPi * 3.01 * f * t);
      s[i] += v * env * 0.5;
    }
  }
  for (int i = n - kRate / 50; i < n; i++)
    s[i] *= static_cast<double>(n - i) / (kRate / 50);
  normalise(s, 0.8);
  return s;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_sfx <sound folder>\n");
    return 2;
  }
  std::string dir = argv[1];
  if (!write_wav(dir + "/explosion.wav", explosion()) ||
      !write_wav(dir + "/powerup.wav", powerup())) {
    std::fprintf(stderr, "gen_sfx: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
