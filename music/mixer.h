// The software mixer: one voice per channel plus fading copies of replaced
// notes, cubic interpolation, volume ramps, forward and ping-pong loops.
#pragma once

#include <cstdint>

#include "music/jgmod.h"

struct Sequencer;

// A sample converted for mixing: float frames with ping-pong loops unrolled
// and guard frames around the ends so interpolation never reads outside.
struct MixSample {
  float *frames;  // frames[-1] .. frames[end + 2] are readable
  float *block;   // the allocation
  int end;        // frames playable before the loop wraps or the sound ends
  int loop_start;
  bool looped;
  int length;    // the original sample's length
  int loop_end;  // the original loop end (ping-pong folds back there)
  bool pingpong;
};

struct MixVoice {
  const MixSample *sample;
  uint64_t pos;  // frames, 32.32 fixed point, in the unrolled sample
  uint64_t step;
  float left, right;  // current gains
  float target_left, target_right;
  float d_left, d_right;  // per-frame ramp steps
  int ramp;               // frames of ramp left
  bool active;
  // A one-shot sample's last output, ramped to silence after its end.
  float tail_left, tail_right;
  int tail;  // frames of the tail left
};

struct Mixer {
  MixSample *samples;
  int sample_count;
  int rate;
  int ramp_frames;     // length of a volume ramp and of a fade-out
  int tail_frames;     // length of the ramp after a one-shot sample's end
  float channel_gain;  // the gain of one voice before panning
  int channels;
  MixVoice voices[JGM_MAX_CHANNELS];
  MixVoice fading[JGM_MAX_CHANNELS];  // replaced notes fading out
};

// Converts the module's samples (allocates); the mixer plays at `rate`.
void mixer_init(Mixer *mx, const JGMOD *mod, int rate);
void mixer_free(Mixer *mx);
// Takes over what the sequencer's last tick asked of every voice;
// `tick_frames` bounds the volume ramps.
void mixer_apply(Mixer *mx, const Sequencer *seq, int tick_frames);
// Adds `frames` stereo frames into `out` (interleaved left, right).
void mixer_render(Mixer *mx, float *out, int frames);
// Stops every voice at once.
void mixer_silence(Mixer *mx);
// Whether any voice still sounds (or fades).
bool mixer_active(const Mixer *mx);
// The position of channel `c`'s voice in its sample, in frames; -1 silent.
int mixer_position(const Mixer *mx, int c);
