// The in-memory module records read from 'JGM ' datafile objects.
#pragma once

#include <allegro.h>

#define DAT_JGM DAT_ID('J', 'G', 'M', ' ')

enum {
  JGM_FLAG_XM = 1,           // notes are note numbers, samples name instruments
  JGM_FLAG_AMIGA_FREQ = 2,   // XM-style with the Amiga frequency table
  JGM_FLAG_LINEAR_FREQ = 4,  // XM-style with the linear frequency table
  // Period-style with the PAL Amiga clock (3546895 Hz): periods and slides
  // as stored, every frequency 0.9% lower, as a MOD made on a PAL Amiga
  // sounds. Players without it play such a module 16 cents sharp.
  JGM_FLAG_PAL_CLOCK = 8,
  // Period-style whose notes lie off the Amiga's whole periods (S3M): the
  // player keeps each note's period unrounded. Modules without it (MOD,
  // the game's own songs, every older file) play on whole quarter periods.
  JGM_FLAG_EXACT_PERIODS = 16,
  // Period-style whose note fields hold note numbers (S3M): octave x 12 +
  // semitone + 1, so 1 is C-0 and 49 C-4, 0 none, -1 cut; a sample's rate
  // is its Hz at C-4. The player takes each note's period from the rate of
  // the sample that plays it, unrounded, in Scream Tracker's units (C-4 at
  // 8363 Hz is 1712, a frequency 8363 x 1712 / period), at equal
  // temperament. Whole periods are too coarse for rates above 8363 Hz.
  JGM_FLAG_NOTE_NUMBERS = 32,
  // With JGM_FLAG_NOTE_NUMBERS: periods from Scream Tracker 3's table,
  // whole ones, as that tracker plays its own files.
  JGM_FLAG_ST3_TABLE = 64
};

// Whether the note fields of a module with `flags` hold note numbers (XM,
// S3M) rather than the rates of Amiga periods.
inline bool jgm_notes_are_numbers(int flags) {
  return flags & (JGM_FLAG_XM | JGM_FLAG_NOTE_NUMBERS);
}

enum {
  JGM_MAX_ORDERS = 256,
  JGM_MAX_CHANNELS = 64,
  JGM_MAX_ENVELOPE_POINTS = 12,
  JGM_NOTES_PER_INSTRUMENT = 96,
  JGM_MAX_ROWS = 256,               // rows of one pattern (the XM bound)
  JGM_MAX_SAMPLE_FRAMES = 1 << 24,  // frames of one sample
  JGM_MAX_ENVELOPE_VALUE = 64,      // volume, and pan with 32 the centre
  // Counts past one byte's reach: an order names a pattern, a note an
  // instrument from 1, and an instrument a sample, each by one byte.
  JGM_MAX_PATTERNS = 256,
  JGM_MAX_INSTRUMENTS = 255,
  JGM_MAX_SAMPLES = 256,
  // What a whole module may expand to. Skip runs let a few bytes claim
  // many entries, so the total is bounded: 256 patterns of 256 rows and
  // 32 channels, far above any real module (the game's own reach 8,192).
  JGM_MAX_PATTERN_CELLS = 256 * 256 * 32,
  // Sample frames of the whole module, the bound of one sample (the
  // game's own reach 226,629).
  JGM_MAX_MODULE_FRAMES = JGM_MAX_SAMPLE_FRAMES
};

struct SAMPLE_INFO {
  int length;  // frames
  int rate;    // period-style: Hz at the middle note; XM-style: finetune + 128
  int relative_note;     // semitones added to every note (XM-style)
  int volume;            // default volume 0..64
  int pan;               // default pan 0..255
  int loop_start;        // frames
  int loop_end;          // the frame after the loop
  int loop_flags;        // bit 0 forward loop, bit 1 ping-pong loop
  int vibrato_waveform;  // auto-vibrato (XM)
  int vibrato_sweep;
  int vibrato_depth;
  int vibrato_rate;
};

struct NOTE_INFO {
  int sample;  // XM-style: instrument from 1; period-style: sample from 1; 0
               // none
  int note;  // XM: 1..96, 0 none, -2 key off; period: Hz (3579546 / period), 0
             // none, -1 cut; period with note numbers: 1..120, 0, -1
  int volume;  // the XM volume column
  int command;
  int parameter;
};

struct PATTERN_INFO {
  NOTE_INFO *notes;  // row_count x channel_count entries, row-major
  int row_count;
};

struct INSTRUMENT_INFO {
  int sample_index[JGM_NOTES_PER_INSTRUMENT];
  int vol_env_value[JGM_MAX_ENVELOPE_POINTS];
  int vol_env_pos[JGM_MAX_ENVELOPE_POINTS];
  int vol_points;
  int vol_flags;  // bit 0 on, bit 1 sustain, bit 2 loop
  int vol_sustain_begin;
  int vol_sustain_end;
  int vol_loop_start;
  int vol_loop_end;
  int pan_env_value[JGM_MAX_ENVELOPE_POINTS];
  int pan_env_pos[JGM_MAX_ENVELOPE_POINTS];
  int pan_points;
  int pan_flags;
  int pan_sustain_begin;
  int pan_sustain_end;
  int pan_loop_start;
  int pan_loop_end;
  int fadeout;
};

struct JGMOD {
  char title[29];
  SAMPLE_INFO *sample_infos;
  PATTERN_INFO *patterns;
  INSTRUMENT_INFO *instruments;
  SAMPLE *samples;
  int order_count;
  int pattern_count;
  int orders[JGM_MAX_ORDERS];
  int channel_pans[JGM_MAX_CHANNELS];
  int flags;
  int speed;  // initial ticks per row
  int tempo;  // initial beats per minute
  int restart_pos;
  int channel_count;
  int instrument_count;
  int sample_count;
  int global_volume;
};

// Reads one module from `f`; null on failure with the reason in
// music_error_text, and jgm_read_out_of_memory set when the reason was
// memory that ran out rather than the module's bytes.
JGMOD *read_jgm_module(PACKFILE *f);
extern bool jgm_read_out_of_memory;
// Frees a module (stopping the player first if it holds it); null is ignored.
void destroy_jgm_module(JGMOD *module);

// Writes `module` in the 'JGM ' object layout that read_jgm_module reads
// (the inverse of the reader). A period-style note of h Hz is written as a
// period p with 3579546 / p == h, so only values of that form (every
// 3579546 / p, p from 1 to 32767) read back unchanged; any other value is
// written as the nearest period (note numbers are written as they are).
// 0 on success, -1 for a module the layout
// cannot hold (an order or channel count past its bound, a count past 16
// bits) or a write error. It writes modules the reader refuses, such as
// counts past the reader's bounds, so that refusals can be tested.
int write_jgm_module(PACKFILE *f, const JGMOD *module);
