// The effects of the module format: what each code does on the first tick
// of a row and on the ticks after it. Codes shared by several trackers act
// as the module's style says (MOD for period-style, XM for XM-style);
// codes of one tracker act as that tracker does.
#include <cmath>
#include <cstdlib>

#include "music/seq_internal.h"

namespace {

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// ProTracker's quarter sine, 0..255.
const unsigned char kSine[32] = {0,   24,  49,  74,  97,  120, 141, 161,
                                 180, 197, 212, 224, 235, 244, 250, 253,
                                 255, 253, 250, 244, 235, 224, 212, 197,
                                 180, 161, 141, 120, 97,  74,  49,  24};

int hi(int p) { return (p >> 4) & 15; }
int lo(int p) { return p & 15; }

// S3M's one memory shared by D E F I J K L Q R.
int s3m_param(SeqChannel *ch, int p) {
  if (p) ch->mem_s3m = p;
  return ch->mem_s3m;
}

void add_volume(SeqChannel *ch, int d) {
  ch->volume = clamp(ch->volume + d, 0, 64);
}

void slide_period(Sequencer *s, SeqChannel *ch, int d) {
  ch->period = seq_clamp_period(s, ch->period + d);
}

// MOD/XM volume slide on a later tick: x up, else y down.
void volume_slide(SeqChannel *ch, int p) {
  if (hi(p))
    add_volume(ch, hi(p));
  else
    add_volume(ch, -lo(p));
}

// S3M Dxy: DxF and DFy are fine slides on the first tick, Dx0 and D0y
// slide on the later ticks.
void s3m_volume_slide(SeqChannel *ch, int p, bool first_tick) {
  int x = hi(p), y = lo(p);
  if (y == 15 && x) {
    if (first_tick) add_volume(ch, x);
  } else if (x == 15 && y) {
    if (first_tick) add_volume(ch, -y);
  } else if (!first_tick) {
    if (x)
      add_volume(ch, x);
    else
      add_volume(ch, -y);
  }
}

// S3M Exx/Fxx: xx up to 0xDF per later tick; FFx fine and EEx extra fine
// on the first tick. `dir` is +1 down (period up), -1 up.
void s3m_porta(Sequencer *s, SeqChannel *ch, int p, int dir, bool first_tick) {
  if (p >= 0xF0) {
    if (first_tick) slide_period(s, ch, dir * 4 * lo(p));
  } else if (p >= 0xE0) {
    if (first_tick) slide_period(s, ch, dir * lo(p));
  } else if (!first_tick) {
    slide_period(s, ch, dir * 4 * p);
  }
}

// Slides towards the target. Period-style, a target once reached is
// cleared, and with none set the pitch stays, as in ProTracker.
void tone_porta(Sequencer *s, SeqChannel *ch) {
  if (ch->target <= 0) return;
  int step = 4 * ch->porta_speed;
  if (ch->period < ch->target)
    ch->period =
        ch->period + step > ch->target ? ch->target : ch->period + step;
  else if (ch->period > ch->target)
    ch->period =
        ch->period - step < ch->target ? ch->target : ch->period - step;
  if (!s->xm && ch->period == ch->target) {
    ch->period_frac = ch->target_frac;
    ch->target = 0;
    return;
  }
  if (ch->glissando && ch->period != ch->target) {
    int rounded;
    if (s->linear) {
      rounded = ch->target +
                static_cast<int>(lround((ch->period - ch->target) / 64.0)) * 64;
    } else {
      double semis =
          lround(12.0 * log2(static_cast<double>(ch->period) / ch->target));
      rounded = static_cast<int>(lround(ch->target * pow(2.0, semis / 12.0)));
    }
    ch->period_delta += rounded - ch->period;
  }
}

// Vibrato on a later tick; `shift` 5 for MOD/XM depth, 7 for fine vibrato.
void vibrato(Sequencer *s, SeqChannel *ch, int shift) {
  ch->period_delta +=
      seq_waveform(s, ch->vib_wave, ch->vib_pos) * ch->vib_depth >> shift;
  ch->vib_pos = (ch->vib_pos + ch->vib_speed) & 63;
}

void tremolo(Sequencer *s, SeqChannel *ch) {
  ch->vol_delta +=
      seq_waveform(s, ch->trem_wave, ch->trem_pos) * ch->trem_depth >> 6;
  ch->trem_pos = (ch->trem_pos + ch->trem_speed) & 63;
}

void set_vibrato(SeqChannel *ch, int p) {
  if (hi(p)) ch->vib_speed = hi(p);
  if (lo(p)) ch->vib_depth = lo(p);
}

void set_tremolo(SeqChannel *ch, int p) {
  if (hi(p)) ch->trem_speed = hi(p);
  if (lo(p)) ch->trem_depth = lo(p);
}

// Which arpeggio note a tick plays: 0 base, 1 x, 2 y.
int arpeggio_step(const Sequencer *s) {
  if (s->xm) {
    // FT2 looks ticks up in a 16-entry table counted from the row's end;
    // past it the table runs into the vibrato table: 0 once, then y.
    int from_end = s->speed - s->tick;
    if (from_end >= 16) return from_end == 16 ? 0 : 2;
  }
  return s->tick % 3;
}

void arpeggio(const Sequencer *s, SeqChannel *ch, int p) {
  int step = arpeggio_step(s);
  ch->arp_semitones = step == 1 ? hi(p) : step == 2 ? lo(p) : 0;
}

// Tremor: on for x + 1 ticks, off for y + 1, counting across rows.
// Tremor: on for x + 1 ticks, off for y + 1. FastTracker 2 counts the later
// ticks only and leaves the volume as the last of them set it (tick 0, and
// the rows after the effect, keep it) until the volume is set again.
void tremor(Sequencer *s, SeqChannel *ch, int p) {
  int on = hi(p) + 1, off = lo(p) + 1;
  bool mute = ch->tremor_count % (on + off) >= on;
  ch->tremor_count++;
  if (s->xm)
    ch->tremor_off = mute;
  else
    ch->tremor_mute = mute;
}

void retrigger(Sequencer *s, SeqChannel *ch) {
  if (ch->sample < 0 || !ch->playing) return;
  seq_trigger(s, ch);
}

// Retrigger with volume change (S3M Q, XM R): every y ticks.
void retrig_volume(Sequencer *s, SeqChannel *ch) {
  int x, y;
  if (s->xm) {
    x = ch->mem_retrig_x;
    y = ch->mem_retrig_y;
  } else {
    x = hi(ch->mem_s3m);
    y = lo(ch->mem_s3m);
  }
  if (y == 0 || ch->trigger) return;
  if (++ch->retrig_count < y) return;
  retrigger(s, ch);
  static const int add[16] = {0, -1, -2, -4, -8, -16, 0, 0,
                              0, 1,  2,  4,  8,  16,  0, 0};
  int v = ch->volume;
  switch (x) {
    case 6:
      v = v * 2 / 3;
      break;
    case 7:
      v = v / 2;
      break;
    case 14:
      v = v * 3 / 2;
      break;
    case 15:
      v = v * 2;
      break;
    default:
      v += add[x];
  }
  ch->volume = clamp(v, 0, 64);
}

// Effects that act on the first tick and again on each pattern-delay repeat
// of a period-style row: the fine slides.
void fine_effects(Sequencer *s, SeqChannel *ch) {
  const NOTE_INFO &e = ch->entry;
  int p = e.parameter;
  switch (e.command) {
    case FX_EXTENDED:
      switch (p & 0xFF0) {
        case EX_FINE_UP:
          slide_period(s, ch, -4 * lo(p));
          break;
        case EX_FINE_DOWN:
          slide_period(s, ch, 4 * lo(p));
          break;
        case EX_FINE_VOL_UP:
          add_volume(ch, lo(p));
          break;
        case EX_FINE_VOL_DOWN:
          add_volume(ch, -lo(p));
          break;
      }
      break;
    case FX_S3M_VOL_SLIDE:
    case FX_S3M_VIBRATO_VOL:
    case FX_S3M_TONE_PORTA_VOL:
      s3m_volume_slide(ch, ch->mem_s3m, true);
      break;
    case FX_S3M_PORTA_DOWN:
      s3m_porta(s, ch, ch->mem_s3m, 1, true);
      break;
    case FX_S3M_PORTA_UP:
      s3m_porta(s, ch, ch->mem_s3m, -1, true);
      break;
  }
}

void extended_first_tick(Sequencer *s, SeqChannel *ch, int p) {
  int y = lo(p);
  switch (p & 0xFF0) {
    case EX_GLISSANDO:
      ch->glissando = y;
      break;
    case EX_VIB_WAVE:
      ch->vib_wave = y;
      break;
    case EX_TREM_WAVE:
      ch->trem_wave = y;
      break;
    case EX_PATTERN_LOOP:
      if (y == 0) {
        ch->loop_row = s->row;
      } else if (ch->loop_count == 0) {
        ch->loop_count = y;
        s->loop_jump = true;
        s->loop_jump_row = ch->loop_row;
      } else if (--ch->loop_count > 0) {
        s->loop_jump = true;
        s->loop_jump_row = ch->loop_row;
      }
      break;
    case EX_PAN:
      ch->pan = y * 17;
      break;
    case EX_CUT:
      if (y == 0)
        ch->volume = 0;
      else
        ch->cut_tick = y;
      break;
    case EX_PATTERN_DELAY:
      s->row_delay = y;
      break;
    case EX_STEREO:
      if (y >= 8) ch->pan = 255 - ch->pan;
      break;
    case EX_XM_FINE_UP:
      if (y) ch->mem_fine_up = y;
      slide_period(s, ch, -4 * ch->mem_fine_up);
      break;
    case EX_XM_FINE_DOWN:
      if (y) ch->mem_fine_down = y;
      slide_period(s, ch, 4 * ch->mem_fine_down);
      break;
    case EX_XM_FINE_VOL_UP:
      if (y) ch->mem_fine_vol_up = y;
      add_volume(ch, ch->mem_fine_vol_up);
      break;
    case EX_XM_FINE_VOL_DOWN:
      if (y) ch->mem_fine_vol_down = y;
      add_volume(ch, -ch->mem_fine_vol_down);
      break;
  }
}

}  // namespace

int seq_waveform(Sequencer *s, int wave, int pos) {
  pos &= 63;
  switch (wave & 3) {
    case 1:
      return 255 - pos * 8;  // ramp down
    case 2:
      return pos < 32 ? 255 : -255;
    case 3:
      s->random = s->random * 1103515245u + 12345u;
      return static_cast<int>((s->random >> 16) % 511) - 255;
    default:
      return pos < 32 ? kSine[pos] : -kSine[pos & 31];
  }
}

bool seq_is_tone_porta(const NOTE_INFO &e) {
  return e.command == FX_TONE_PORTA || e.command == FX_TONE_PORTA_VOL ||
         e.command == FX_S3M_TONE_PORTA_VOL ||
         e.command == FX_XM_TONE_PORTA_VOL || (e.volume & 0xF0) == 0xF0;
}

void seq_effects_first_tick(Sequencer *s, SeqChannel *ch) {
  const NOTE_INFO &e = ch->entry;
  int p = e.parameter;
  switch (e.command) {
    case FX_TONE_PORTA:
      if (p) ch->porta_speed = p;
      break;
    case FX_VIBRATO:
    case FX_FINE_VIBRATO:
      set_vibrato(ch, p);
      break;
    case FX_TREMOLO:
      set_tremolo(ch, p);
      break;
    case FX_S3M_TREMOLO:
      set_tremolo(ch, s3m_param(ch, p));
      break;
    case FX_PAN:
      ch->pan = clamp(p, 0, 255);
      break;
    case FX_JUMP:
      s->jump = true;
      s->jump_order = p;
      break;
    case FX_VOLUME:
      ch->volume = clamp(p, 0, 64);
      ch->tremor_off = false;
      break;
    case FX_BREAK:
      s->brk = true;
      s->break_row = hi(p) * 10 + lo(p);
      break;
    case FX_EXTENDED:
      extended_first_tick(s, ch, p);
      break;
    case FX_SPEED_TEMPO:
      if (p > 0 && p < 0x20)
        s->speed = p;
      else if (p >= 0x20)
        s->tempo = clamp(p, 32, 1000);
      break;
    case FX_S3M_SPEED:
      if (p > 0) s->speed = clamp(p, 1, 255);
      break;
    case FX_S3M_TEMPO:
      if (p >= 0x20) s->tempo = clamp(p, 32, 1000);
      break;
    case FX_S3M_VOL_SLIDE:
    case FX_S3M_PORTA_DOWN:
    case FX_S3M_PORTA_UP:
    case FX_S3M_ARPEGGIO:
    case FX_S3M_VIBRATO_VOL:
    case FX_S3M_TONE_PORTA_VOL:
      s3m_param(ch, p);
      break;
    case FX_TREMOR:
      if (s->xm) {
        if (p) ch->mem_tremor = p;
      } else {
        s3m_param(ch, p);
        tremor(s, ch, ch->mem_s3m);
      }
      break;
    case FX_RETRIG_VOL:
      if (s->xm) {
        if (hi(p)) ch->mem_retrig_x = hi(p);
        if (lo(p)) ch->mem_retrig_y = lo(p);
      } else {
        s3m_param(ch, p);
      }
      retrig_volume(s, ch);
      break;
    case FX_GLOBAL_VOLUME:
      s->global_volume = clamp(p, 0, 64);
      break;
    case FX_S3M_PAN:
      if (p <= 0x80)
        ch->pan = clamp(p * 2, 0, 255);
      else if (p == 0xA4)
        ch->pan = 128;
      break;
    case FX_XM_PORTA_UP:
      if (p) ch->mem_up = p;
      break;
    case FX_XM_PORTA_DOWN:
      if (p) ch->mem_down = p;
      break;
    case FX_XM_TONE_PORTA_VOL:
    case FX_XM_VIBRATO_VOL:
    case FX_XM_VOL_SLIDE:
      if (p) ch->mem_vol_slide = p;
      break;
    case FX_GLOBAL_SLIDE:
      if (p) ch->mem_global_slide = p;
      break;
    case FX_KEY_OFF:
      if (p == 0)
        seq_key_off(s, ch);
      else
        ch->keyoff_tick = p;
      break;
    case FX_ENVELOPE_POS: {
      // FastTracker 2 moves the panning envelope as well only when the
      // volume envelope has its sustain on.
      const INSTRUMENT_INFO *ins =
          ch->instrument >= 0 ? &s->mod->instruments[ch->instrument] : nullptr;
      ch->vol_env_tick = p;
      if (ins && (ins->vol_flags & 2)) ch->pan_env_tick = p;
      break;
    }
    case FX_PAN_SLIDE:
      if (p) ch->mem_pan_slide = p;
      break;
    case FX_XFINE_PORTA:
      if (hi(p) == 1) {
        if (lo(p)) ch->mem_xfine_up = lo(p);
        slide_period(s, ch, -ch->mem_xfine_up);
      } else if (hi(p) == 2) {
        if (lo(p)) ch->mem_xfine_down = lo(p);
        slide_period(s, ch, ch->mem_xfine_down);
      }
      break;
  }
  fine_effects(s, ch);
}

void seq_effects_repeat_tick(Sequencer *s, SeqChannel *ch) {
  if (s->xm)
    seq_effects_tick(s, ch);  // XM: one first tick per row, however delayed
  else
    fine_effects(s, ch);
}

void seq_effects_tick(Sequencer *s, SeqChannel *ch) {
  const NOTE_INFO &e = ch->entry;
  int p = e.parameter;
  if (s->tick == ch->delay_tick) {
    seq_play_entry(s, ch);
    return;
  }
  // The volume column's continuous effects.
  int v = e.volume, vy = v & 15;
  switch (v & 0xF0) {
    case 0x60:
      add_volume(ch, -vy);
      break;
    case 0x70:
      add_volume(ch, vy);
      break;
    case 0xB0:
      vibrato(s, ch, 5);
      break;
    case 0xD0:
      ch->pan = clamp(ch->pan - vy, 0, 255);
      break;
    case 0xE0:
      ch->pan = clamp(ch->pan + vy, 0, 255);
      break;
    case 0xF0:
      if (e.command != FX_TONE_PORTA) tone_porta(s, ch);
      break;
  }
  switch (e.command) {
    case FX_ARPEGGIO:
      if (p) arpeggio(s, ch, p);
      break;
    case FX_PORTA_UP:
      slide_period(s, ch, -4 * p);
      break;
    case FX_PORTA_DOWN:
      slide_period(s, ch, 4 * p);
      break;
    case FX_TONE_PORTA:
      tone_porta(s, ch);
      break;
    case FX_VIBRATO:
      vibrato(s, ch, 5);
      break;
    case FX_TONE_PORTA_VOL:
      tone_porta(s, ch);
      volume_slide(ch, p);
      break;
    case FX_VIBRATO_VOL:
      vibrato(s, ch, 5);
      volume_slide(ch, p);
      break;
    case FX_TREMOLO:
    case FX_S3M_TREMOLO:
      tremolo(s, ch);
      break;
    case FX_VOL_SLIDE:
      volume_slide(ch, p);
      break;
    case FX_EXTENDED: {
      int y = lo(p);
      switch (p & 0xFF0) {
        case EX_RETRIG:
          if (y && s->tick % y == 0) retrigger(s, ch);
          break;
        case EX_CUT:
          if (s->tick == ch->cut_tick) ch->volume = 0;
          break;
      }
      break;
    }
    case FX_S3M_VOL_SLIDE:
      s3m_volume_slide(ch, ch->mem_s3m, false);
      break;
    case FX_S3M_PORTA_DOWN:
      s3m_porta(s, ch, ch->mem_s3m, 1, false);
      break;
    case FX_S3M_PORTA_UP:
      s3m_porta(s, ch, ch->mem_s3m, -1, false);
      break;
    case FX_TREMOR:
      tremor(s, ch, s->xm ? ch->mem_tremor : ch->mem_s3m);
      break;
    case FX_S3M_ARPEGGIO:
      arpeggio(s, ch, ch->mem_s3m);
      break;
    case FX_S3M_VIBRATO_VOL:
      vibrato(s, ch, 5);
      s3m_volume_slide(ch, ch->mem_s3m, false);
      break;
    case FX_S3M_TONE_PORTA_VOL:
      tone_porta(s, ch);
      s3m_volume_slide(ch, ch->mem_s3m, false);
      break;
    case FX_RETRIG_VOL:
      retrig_volume(s, ch);
      break;
    case FX_FINE_VIBRATO:
      vibrato(s, ch, 7);
      break;
    case FX_XM_PORTA_UP:
      slide_period(s, ch, -4 * ch->mem_up);
      break;
    case FX_XM_PORTA_DOWN:
      slide_period(s, ch, 4 * ch->mem_down);
      break;
    case FX_XM_TONE_PORTA_VOL:
      tone_porta(s, ch);
      volume_slide(ch, ch->mem_vol_slide);
      break;
    case FX_XM_VIBRATO_VOL:
      vibrato(s, ch, 5);
      volume_slide(ch, ch->mem_vol_slide);
      break;
    case FX_XM_VOL_SLIDE:
      volume_slide(ch, ch->mem_vol_slide);
      break;
    case FX_GLOBAL_SLIDE: {
      int q = ch->mem_global_slide;
      s->global_volume =
          clamp(s->global_volume + (hi(q) ? hi(q) : -lo(q)), 0, 64);
      break;
    }
    case FX_KEY_OFF:
      if (s->tick == ch->keyoff_tick) seq_key_off(s, ch);
      break;
    case FX_PAN_SLIDE: {
      int q = ch->mem_pan_slide;
      ch->pan = clamp(ch->pan + (hi(q) ? hi(q) : -lo(q)), 0, 255);
      break;
    }
  }
}
