// What the sequencer's row/note code and its effect code share.
#pragma once

#include "music/sequencer.h"

// Effect codes of the module format.
enum {
  FX_ARPEGGIO = 0,
  FX_PORTA_UP = 1,
  FX_PORTA_DOWN = 2,
  FX_TONE_PORTA = 3,
  FX_VIBRATO = 4,
  FX_TONE_PORTA_VOL = 5,
  FX_VIBRATO_VOL = 6,
  FX_TREMOLO = 7,
  FX_PAN = 8,
  FX_OFFSET = 9,
  FX_VOL_SLIDE = 10,
  FX_JUMP = 11,
  FX_VOLUME = 12,
  FX_BREAK = 13,
  FX_EXTENDED = 14,
  FX_SPEED_TEMPO = 15,
  FX_S3M_SPEED = 16,
  FX_S3M_VOL_SLIDE = 17,
  FX_S3M_PORTA_DOWN = 18,
  FX_S3M_PORTA_UP = 19,
  FX_TREMOR = 20,
  FX_S3M_ARPEGGIO = 21,
  FX_S3M_VIBRATO_VOL = 22,
  FX_S3M_TONE_PORTA_VOL = 23,
  FX_RETRIG_VOL = 24,
  FX_S3M_TREMOLO = 25,
  FX_S3M_TEMPO = 26,
  FX_FINE_VIBRATO = 27,
  FX_GLOBAL_VOLUME = 28,
  FX_S3M_PAN = 29,
  FX_XM_PORTA_UP = 30,
  FX_XM_PORTA_DOWN = 31,
  FX_XM_TONE_PORTA_VOL = 32,
  FX_XM_VIBRATO_VOL = 33,
  FX_XM_VOL_SLIDE = 34,
  FX_GLOBAL_SLIDE = 35,
  FX_KEY_OFF = 36,
  FX_ENVELOPE_POS = 37,
  FX_PAN_SLIDE = 38,
  FX_XFINE_PORTA = 39
};

// Subcommands of FX_EXTENDED (parameter without its low 4 bits).
enum {
  EX_FILTER = 0x00,
  EX_FINE_UP = 0x10,
  EX_FINE_DOWN = 0x20,
  EX_GLISSANDO = 0x30,
  EX_VIB_WAVE = 0x40,
  EX_FINETUNE = 0x50,
  EX_PATTERN_LOOP = 0x60,
  EX_TREM_WAVE = 0x70,
  EX_PAN = 0x80,
  EX_RETRIG = 0x90,
  EX_FINE_VOL_UP = 0xA0,
  EX_FINE_VOL_DOWN = 0xB0,
  EX_CUT = 0xC0,
  EX_DELAY = 0xD0,
  EX_PATTERN_DELAY = 0xE0,
  EX_FUNK = 0xF0,
  EX_STEREO = 0x100,
  EX_XM_FINE_UP = 0x110,
  EX_XM_FINE_DOWN = 0x120,
  EX_XM_FINE_VOL_UP = 0x130,
  EX_XM_FINE_VOL_DOWN = 0x140
};

enum { PERIOD_MIN = 64, PERIOD_MAX_AMIGA = 131068, PERIOD_MAX_LINEAR = 11520 };

// Row and note handling (sequencer.cpp).
void seq_play_entry(Sequencer *s, SeqChannel *ch);
void seq_trigger(Sequencer *s, SeqChannel *ch);
void seq_key_off(Sequencer *s, SeqChannel *ch);
int seq_clamp_period(const Sequencer *s, int period);

// Effects (seq_effects.cpp).
void seq_effects_first_tick(Sequencer *s, SeqChannel *ch);
void seq_effects_repeat_tick(Sequencer *s, SeqChannel *ch);
void seq_effects_tick(Sequencer *s, SeqChannel *ch);
bool seq_is_tone_porta(const NOTE_INFO &e);
// The vibrato/tremolo waveform at `pos` (0..63): -255..255.
int seq_waveform(Sequencer *s, int wave, int pos);
