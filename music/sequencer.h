// The module sequencer: ticks, rows, the order list, effects, envelopes and
// fadeout. It only computes what each channel's voice should do; the mixer
// makes the sound. No dependency on Allegro's sound.
#pragma once

#include "music/jgmod.h"

// One channel's playback state and, after each tick, what its voice does.
struct SeqChannel {
  // The note that plays.
  int sample;      // module sample index, -1 none
  int instrument;  // XM-style instrument index, -1 none
  int period;      // Amiga: quarter periods; linear: linear periods
  int target;      // tone portamento target period
  // Period-style notes off the whole quarter periods (S3M), what the note's
  // exact period adds to `period` and to `target`; 0 on the Amiga's grid.
  float period_frac, target_frac;
  int rate;      // period-style: the sample's Hz at the middle note
  int finetune;  // XM-style: -128..127
  int volume;    // 0..64
  int pan;       // 0..255
  bool playing;  // a note was started and not cut

  // The row's entry and per-row timers.
  NOTE_INFO entry;
  int delay_tick;   // note delay: tick that plays the entry, -1 none
  int cut_tick;     // note cut tick, -1 none
  int keyoff_tick;  // XM key off (K) tick, -1 none

  // Effect memories.
  int porta_speed;                         // tone portamento, periods per tick
  int mem_up, mem_down;                    // XM 1xx / 2xx
  int mem_fine_up, mem_fine_down;          // XM E1x / E2x
  int mem_xfine_up, mem_xfine_down;        // XM X1x / X2x
  int mem_vol_slide;                       // XM A, 5, 6 (shared)
  int mem_fine_vol_up, mem_fine_vol_down;  // XM EAx / EBx
  int mem_s3m;     // S3M D E F I J K L Q R: last non-zero
  int mem_offset;  // sample offset
  int mem_global_slide, mem_pan_slide, mem_tremor;
  int mem_retrig_x, mem_retrig_y;
  int vib_speed, vib_depth, vib_pos, vib_wave;
  int trem_speed, trem_depth, trem_pos, trem_wave;
  int tremor_count;
  int retrig_count;
  int glissando;
  int loop_row, loop_count;  // pattern loop, per channel

  // XM-style instrument state.
  bool key_on;
  int fade;  // 65536 full .. 0
  int vol_env_tick, pan_env_tick;
  int autovib_pos, autovib_ticks;

  // Per-tick modulation, reset each tick.
  int period_delta;  // vibrato (periods)
  int arp_semitones;
  int vol_delta;  // tremolo
  bool tremor_mute;
  bool tremor_off;  // XM: tremor left the volume off until it is set again

  // What the voice does after this tick.
  bool trigger;  // start `sample` at frame `start`
  int start;
  bool stop;       // silence the voice
  double freq;     // Hz
  int out_volume;  // 0..64 after tremolo, before envelope and globals
  int out_pan;     // 0..255 after the panning envelope
  float gain;      // 0..1, everything applied
};

struct Sequencer {
  const JGMOD *mod;
  bool xm, linear;
  double clock_scale;  // PAL against NTSC Amiga clock, period-style
  bool exact_periods;  // JGM_FLAG_EXACT_PERIODS: notes keep their fractions
  bool note_numbers;   // JGM_FLAG_NOTE_NUMBERS (period-style)
  bool st3_table;      // JGM_FLAG_ST3_TABLE with note numbers
  int loop;
  bool ended;
  int speed, tempo, global_volume;
  int order, row, tick;  // the row and tick that the next seq_tick plays
  int played_order, played_row, played_tick;  // those the last one played
  int pattern;
  // What the row asked for, applied when it ends.
  bool jump, brk, loop_jump;
  int jump_order, break_row, loop_jump_row;
  int row_delay;     // pattern delay of the row, set on its first pass
  int delay_left;    // repeats of the row still to come
  bool repeat_pass;  // this pass of the row is a pattern-delay repeat
  unsigned random;   // the random waveform's generator
  SeqChannel ch[JGM_MAX_CHANNELS];
};

// Starts `mod` from its first order. loop 0: end after the last order (or at
// a jump back); otherwise continue from the restart position.
void seq_start(Sequencer *s, const JGMOD *mod, int loop);
// Plays one tick: reads the row on its first tick, runs the effects, and
// leaves each channel's voice state in its output fields.
void seq_tick(Sequencer *s);
// Output frames of the tick that comes next, at `rate` frames a second:
// rate * 5 / (2 * tempo), the remainder carried in *carry.
int seq_tick_frames(const Sequencer *s, int rate, int *carry);

// The period of a period-style note (Hz = 3579546 / Amiga period) for a
// sample of `rate` Hz at the middle note, in quarter periods.
int seq_period_of_note_hz(int hz, int rate);
// The same period unrounded.
double seq_exact_period_of_note_hz(int hz, int rate);
// The period of a period-style note number (1 is C-0) for a sample of
// `rate` Hz at C-4, in quarter periods of the clock 8363 x 1712 / 4: at
// equal temperament, or Scream Tracker 3's whole periods of its table.
double seq_period_of_note_number(int note, int rate, bool st3_table);
// The period of XM note `note` (0 = C-0, after the relative note).
int seq_xm_period(int note, int finetune, bool linear);
// The frequency in Hz of a period.
double seq_frequency(int period, bool linear);
// The frequency in Hz of an XM period: FastTracker 2's Amiga table is
// 8363 * 1712 / period (C-4 at 8363 Hz), not the Amiga clock's.
double seq_xm_frequency(int period, bool linear);
