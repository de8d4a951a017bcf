// Instrument synthesis: renders a patch of synthesis parameters into 16-bit
// mono sample frames with an optional seamless sustain loop.
#pragma once

#include <cstdint>
#include <vector>

enum SynthWave {
  SYNTH_SINE,
  SYNTH_SQUARE,  // pulse with `duty`
  SYNTH_SAW,
  SYNTH_TRIANGLE,
  SYNTH_NOISE,    // filtered white noise (the noise filters apply)
  SYNTH_FM,       // two-operator FM: sine carrier, sine modulator
  SYNTH_ADDITIVE  // the `partials` amplitudes of harmonics 1..n
};

enum { SYNTH_MAX_PARTIALS = 16, SYNTH_MAX_UNISON = 5 };

// The sound of one instrument. Times are in seconds, frequencies in Hz at the
// root note (they follow the pitch when the sample is played higher).
struct SynthPatch {
  int wave = SYNTH_SQUARE;
  double duty = 0.5;         // pulse width 0..1
  double pwm_depth = 0;      // duty swing, one cycle per sustain loop
  double fm_ratio = 1;       // modulator frequency / carrier frequency
  double fm_index = 0;       // modulation index at the start
  double fm_index_end = -1;  // index after the decay phase; -1: unchanged
  double partials[SYNTH_MAX_PARTIALS] = {};
  int partial_count = 0;
  int unison = 1;          // detuned copies of the oscillator
  double detune = 0;       // beat frequency between neighbouring copies
  double noise = 0;        // level of a noise layer mixed with the tone
  double noise_decay = 0;  // its own decay time constant; 0: follows the tone
  double noise_highpass = 0, noise_lowpass = 0;  // noise filter corners, 0 off
  double lowpass = 0;       // tone brightness corner at the start, 0 off
  double lowpass_end = -1;  // corner after the decay phase; -1: unchanged
  double pitch_drop = 0;    // semitones above the note at the start
  double pitch_time = 0;    // time constant of the drop
  double attack = 0.002;    // linear rise
  double decay = 0;         // time constant of the fall to `sustain`
  double sustain = 1;       // level held in the loop
  double length = 0;        // one-shot length; 0: looped (sustained)
  double drive = 0;         // soft saturation, 0 clean
  double gain = 1;          // peak level after normalising, 0..1
};

// Where the sample will be played: the frames per second that give the root
// note, the root's pitch, and how far above the root the instrument is played
// (to keep harmonics below the audible limit there).
struct SynthTone {
  double rate = 32000;
  double root_hz = 261.6256;
  double top_ratio = 1;
  unsigned seed = 1;  // the noise sequence, fixed so builds repeat
};

struct SynthResult {
  std::vector<int16_t> pcm;
  int loop_start = 0;  // frames; loop_end 0 means no loop
  int loop_end = 0;
};

// The frames per cycle of the root note at the tone's rate (the sustain loop
// holds whole cycles of it). The rate must be a whole multiple of root_hz for
// the loop to be exact; synth_cycle_frames rounds.
int synth_cycle_frames(const SynthTone &tone);

// Renders `patch` into `out`. The peak is patch.gain of full scale.
void synth_render(const SynthPatch &patch, const SynthTone &tone,
                  SynthResult *out);
