// What the sequencer's row/note code and its effect code share.
#pragma once

#include "music/effects.h"
#include "music/sequencer.h"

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
