// The module sequencer's flow: order list, rows and ticks, notes and
// instruments, envelopes, fadeout, auto-vibrato and each tick's voice state.
#include "music/sequencer.h"

#include <cmath>
#include <cstring>

#include "music/seq_internal.h"

namespace {

// Plays a module tick by tick. seq_start must run first: it fills the Sequencer and finds the
// first pattern with rows. Each seq_tick then reads a new row or runs the effects of the current
// one, lets finish_channel turn channel state into frequency, gain and pan, and moves the position
// on for the next call. Notes take one of two paths, chosen by s->xm, and both end in seq_trigger
// or merely set a portamento target. Rows, effects and output meet only in the shared Sequencer
// and SeqChannel fields, so the order of these steps matters.
const int kAmigaClock = 3579546;

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

const PATTERN_INFO *pattern_of(const Sequencer *s) {
  return &s->mod->patterns[s->pattern];
}

// A fresh pattern: pattern-loop marks start again at row 0.
void enter_pattern(Sequencer *s) {
  for (int c = 0; c < s->mod->channel_count; c++) {
    s->ch[c].loop_row = 0;
    s->ch[c].loop_count = 0;
  }
}

// Moves to `order`, `row`, skipping patterns without rows and wrapping (or
// ending) past the last order.
void go_to(Sequencer *s, int order, int row) {
  const JGMOD *m = s->mod;
  // The bound ends the song when no order leads to a pattern with rows; without it a looping song
  // would wrap forever. Wrapping and testing the new order happen in the same pass.
  for (int tries = 0; tries <= m->order_count + 1; tries++) {
    if (order >= m->order_count) {
      if (!s->loop) {
        s->ended = true;
        return;
      }
      order = m->restart_pos < m->order_count ? m->restart_pos : 0;
      row = 0;
    }
    // With an empty order list the wrap above leaves order at 0, so the count is tested before
    // orders[0] is read.
    if (m->order_count > 0 && m->patterns[m->orders[order]].row_count > 0) {
      bool new_pattern = order != s->order || s->pattern != m->orders[order];
      s->order = order;
      s->pattern = m->orders[order];
      // Needs s->pattern set just above. A row past the pattern's end becomes 0: a break to row 40
      // of a 32-row pattern starts at row 0.
      s->row = row < pattern_of(s)->row_count ? row : 0;
      if (new_pattern) enter_pattern(s);
      return;
    }
    order++;
    row = 0;
  }
  s->ended = true;  // no order has a pattern with rows
}

// Picks the next row by precedence: jump or break first, then a pattern loop, then the following
// row, then the next order. A jump and a break on the same row combine, the jump giving the order
// and the break the row.
void next_row(Sequencer *s) {
  if (s->jump || s->brk) {
    int order = s->jump ? s->jump_order : s->order + 1;
    int row = s->brk ? s->break_row : 0;
    // A jump back to a position already played is the song looping.
    if (s->jump && order <= s->order && !s->loop) {
      s->ended = true;
      return;
    }
    s->order = -1;  // force the pattern-entry reset
    go_to(s, order, row);
  } else if (s->loop_jump) {
    // Stays in the pattern without go_to, so enter_pattern does not wipe the loop marks and counts
    // still in use.
    s->row = s->loop_jump_row;
  } else if (s->row + 1 < pattern_of(s)->row_count) {
    s->row++;
  } else {
    int order = s->order + 1;
    // When a one-order song wraps, order and pattern match the old ones; -1 makes go_to treat it
    // as a fresh pattern all the same.
    s->order = -1;
    go_to(s, order, 0);
  }
}

// The first pass of a row: every channel reads its entry.
void start_row(Sequencer *s) {
  // next_row reads these flags after the row's last tick. They are cleared only when a new row is
  // read, so they survive the repeated passes of a delayed row.
  s->jump = s->brk = s->loop_jump = false;
  s->row_delay = 0;
  const PATTERN_INFO *pat = pattern_of(s);
  int channels = s->mod->channel_count;
  for (int c = 0; c < channels; c++) {
    SeqChannel *ch = &s->ch[c];
    // Notes are stored row by row: with 4 channels, row 2 of channel 1 is entry 9.
    ch->entry = pat->notes[s->row * channels + c];
    ch->delay_tick = ch->cut_tick = ch->keyoff_tick = -1;
    const NOTE_INFO &e = ch->entry;
    // The mask 0xFF0 keeps subcommands above 0xFF apart: 0xD3 is a delay of 3 ticks, 0x1D3 is not
    // a delay. A delay of 0 plays at once. A delayed channel skips its first-tick effects here as
    // well as its note.
    if (e.command == FX_EXTENDED && (e.parameter & 0xFF0) == EX_DELAY &&
        (e.parameter & 15) > 0) {
      // A delay at or past the speed never plays the note.
      ch->delay_tick = e.parameter & 15;
      continue;
    }
    seq_play_entry(s, ch);
    seq_effects_first_tick(s, ch);
  }
  // Copied after the loop, once every channel has had its chance to set row_delay.
  s->delay_left = s->row_delay;
}

// The envelope's value at `tick`, interpolated between its points.
int envelope_value(const int *values, const int *positions, int points,
                   int tick) {
  if (points <= 0) return 0;
  if (tick <= positions[0] || points == 1) return clamp(values[0], 0, 64);
  for (int p = 1; p < points; p++) {
    if (tick < positions[p]) {
      int x0 = positions[p - 1], x1 = positions[p];
      int y0 = values[p - 1], y1 = values[p];
      if (x1 <= x0) return clamp(y1, 0, 64);
      // For points (0, 64) and (10, 32), tick 5 gives 64 - 32 * 5 / 10 = 48.
      return clamp(y0 + (y1 - y0) * (tick - x0) / (x1 - x0), 0, 64);
    }
  }
  return clamp(values[points - 1], 0, 64);
}

// Moves an envelope on by one tick, holding at the sustain point while the
// key is down and jumping from the loop end back to the loop start.
void envelope_advance(int *tick, const int *positions, int points, int flags,
                      int sustain, int loop_start, int loop_end, bool key_on) {
  if (points <= 0) return;
  int last = points - 1;
  // The indices come from the module, so they are forced onto existing points before they index
  // positions.
  sustain = clamp(sustain, 0, last);
  loop_start = clamp(loop_start, 0, last);
  loop_end = clamp(loop_end, 0, last);
  // Only an exact hit on the sustain position holds. This comes before the loop test, so a held
  // sustain point inside a loop stops the looping until key off.
  if ((flags & 2) && key_on && *tick == positions[sustain]) return;
  (*tick)++;
  // The loop end itself is replaced at once: with a loop from 10 to 20, tick 19 is followed by 10.
  if ((flags & 4) && *tick >= positions[loop_end])
    *tick = positions[loop_start];
  if (*tick > 0xFFFF) *tick = 0xFFFF;
}

// Auto-vibrato waveform at `pos` (0..255): -64..64.
int autovib_wave(int wave, int pos) {
  pos &= 255;
  switch (wave) {
    case 1:
      return pos < 128 ? 64 : -64;
    case 2:
      return 64 - pos / 2;  // ramp down
    case 3:
      return pos / 2 - 64;  // ramp up
    default:
      // A cycle is 256 steps: pos 64 gives 64 and pos 192 gives -64. Wave numbers other than 1 to
      // 3 also land here.
      return static_cast<int>(lround(64.0 * sin(pos * M_PI / 128.0)));
  }
}

// Works on local copies of period, volume and pan, so arpeggio, vibrato and envelopes never build
// up in the channel's own values. Envelopes, fade and auto-vibrato advance on each call, so it
// must run exactly once per channel and tick.
void finish_channel(Sequencer *s, SeqChannel *ch) {
  const JGMOD *m = s->mod;
  int period = ch->period + ch->period_delta;
  if (ch->arp_semitones) {
    if (s->linear)
      period -= ch->arp_semitones * 64;
    else
      period = static_cast<int>(
          lround(period * pow(2.0, -ch->arp_semitones / 12.0)));
  }
  // Neutral values for channels without envelopes: 64 scales the gain by 1 and 32 shifts the pan
  // by 0.
  int env_vol = 64, env_pan = 32;
  const INSTRUMENT_INFO *ins =
      s->xm && ch->instrument >= 0 ? &m->instruments[ch->instrument] : nullptr;
  if (ins && ch->playing) {
    if ((ins->vol_flags & 1) && ins->vol_points > 0) {
      // Read before advancing, so a new note's first tick sounds the envelope at tick 0.
      env_vol = envelope_value(ins->vol_env_value, ins->vol_env_pos,
                               ins->vol_points, ch->vol_env_tick);
      envelope_advance(&ch->vol_env_tick, ins->vol_env_pos, ins->vol_points,
                       ins->vol_flags, ins->vol_sustain_begin,
                       ins->vol_loop_start, ins->vol_loop_end, ch->key_on);
      // The fade runs only with an enabled volume envelope; seq_key_off silences instruments
      // without one by zeroing the volume. From 65536, a fadeout of 256 takes 512 per tick and
      // reaches silence after 128 ticks.
      if (!ch->key_on) {
        ch->fade -= 2 * ins->fadeout;
        if (ch->fade < 0) ch->fade = 0;
      }
    }
    if ((ins->pan_flags & 1) && ins->pan_points > 0) {
      env_pan = envelope_value(ins->pan_env_value, ins->pan_env_pos,
                               ins->pan_points, ch->pan_env_tick);
      envelope_advance(&ch->pan_env_tick, ins->pan_env_pos, ins->pan_points,
                       ins->pan_flags, ins->pan_sustain_begin,
                       ins->pan_loop_start, ins->pan_loop_end, ch->key_on);
    }
  }
  if (s->xm && ch->sample >= 0 && ch->playing) {
    const SAMPLE_INFO &si = m->sample_infos[ch->sample];
    if (si.vibrato_depth > 0 && si.vibrato_rate > 0) {
      int amp = si.vibrato_depth;
      // The depth grows in over the sweep: depth 8 and sweep 16 give an amplitude of 2 at tick 4.
      if (si.vibrato_sweep > 0 && ch->autovib_ticks < si.vibrato_sweep)
        amp = si.vibrato_depth * ch->autovib_ticks / si.vibrato_sweep;
      period += autovib_wave(si.vibrato_waveform, ch->autovib_pos) * amp / 64;
      ch->autovib_pos = (ch->autovib_pos + si.vibrato_rate) & 255;
      ch->autovib_ticks++;
    }
  }
  // Clamped after every offset has been added, which keeps the divisions below away from zero or
  // negative periods.
  period = seq_clamp_period(s, period);
  // period_frac is added only here, so the rest of the code can work with whole periods.
  // exact_periods is set only for modules that are not XM, which are never linear, so this branch
  // needs no linear form.
  double freq = s->exact_periods && period + ch->period_frac > 0
                    ? 4.0 * kAmigaClock / (period + ch->period_frac)
                : s->xm ? seq_xm_frequency(period, s->linear)
                        : seq_frequency(period, s->linear);
  ch->freq = ch->playing ? freq * s->clock_scale : 0.0;
  int vol = clamp(ch->volume + ch->vol_delta, 0, 64);
  // tremor_mute is cleared at the start of each tick, while tremor_off lasts until a later entry
  // resets it. Either one mutes the output but leaves ch->volume intact.
  if (ch->tremor_mute || ch->tremor_off) vol = 0;
  ch->out_volume = vol;
  int pan = clamp(ch->pan, 0, 255);
  // The envelope moves the pan in proportion to the room left towards the nearer edge: pan 192
  // with envelope 48 gives 192 + 16 * 64 / 32 = 224. A pan of 0 does not move.
  if (s->xm)
    pan = clamp(pan + (env_pan - 32) * (128 - abs(pan - 128)) / 32, 0, 255);
  ch->out_pan = pan;
  float gain = vol / 64.0f * clamp(s->global_volume, 0, 64) / 64.0f;
  if (s->xm) gain *= env_vol / 64.0f * ch->fade / 65536.0f;
  ch->gain = ch->playing ? gain : 0.0f;
}

}  // namespace

int seq_clamp_period(const Sequencer *s, int period) {
  return clamp(period, s->linear ? 1 : PERIOD_MIN,
               s->linear ? PERIOD_MAX_LINEAR : PERIOD_MAX_AMIGA);
}

// The Amiga period a period-style note was stored as.
static int stored_period(int hz) {
  // hz must be above 0, which both callers check. For 8363 the quotient is 428, and 3579546 / 428
  // truncates to 8363 again.
  int p = kAmigaClock / hz;
  while (p > 1 && kAmigaClock / p < hz) p--;
  while (kAmigaClock / (p + 1) == hz && kAmigaClock / p != hz) p++;
  // A rate above the clock divides to 0, so the result is raised to 1.
  return p < 1 ? 1 : p;
}

int seq_period_of_note_hz(int hz, int rate) {
  if (hz <= 0) return PERIOD_MAX_AMIGA;
  int p = stored_period(hz);
  if (rate <= 0) rate = 8363;
  // Periods here count quarter units, hence the factor 4. Period 428 gives 1712 at rate 8363 and
  // 856 at 16726. The product can exceed an int, so it is formed in 64 bits, and adding half the
  // rate rounds to nearest.
  long long q = (4LL * p * 8363 + rate / 2) / rate;
  return q > PERIOD_MAX_AMIGA ? static_cast<int>(PERIOD_MAX_AMIGA)
                              : static_cast<int>(q);
}

double seq_exact_period_of_note_hz(int hz, int rate) {
  if (hz <= 0) return PERIOD_MAX_AMIGA;
  if (rate <= 0) rate = 8363;
  // Every period from clock / (hz + 1) (excluded) to clock / hz reads as
  // hz: one whole period there is the one stored; of several, the middle
  // is nearest on average.
  double lo = static_cast<double>(kAmigaClock) / (hz + 1),
         hi = static_cast<double>(kAmigaClock) / hz;
  // The span may also hold no whole period: 16000 Hz covers about 223.708 to 223.722, so the
  // middle is taken there too.
  double p = floor(hi) - floor(lo) == 1 ? stored_period(hz) : (lo + hi) / 2;
  double q = 4.0 * p * 8363 / rate;
  return q > PERIOD_MAX_AMIGA ? static_cast<double>(PERIOD_MAX_AMIGA) : q;
}

double seq_period_of_note_number(int note, int rate, bool st3_table) {
  static const int kTable[12] = {1712, 1616, 1524, 1440, 1356, 1280,
                                 1208, 1140, 1076, 1016, 960,  907};
  // Notes count from 1 and out-of-range ones are clamped. Note 49 becomes n = 48, octave 4, entry
  // 0, which is 1712 at rate 8363.
  int n = clamp(note, 1, 120) - 1, octave = n / 12;
  if (rate <= 0) rate = 8363;
  if (st3_table) {
    // The table holds octave 4; each octave halves it, and the period at
    // the sample's rate is rounded down, as Scream Tracker 3 reckons it.
    long long num = 8363LL * kTable[n % 12], den = rate;
    // Shifting the numerator or denominator leaves a single division, so rounding down happens
    // once and not per octave.
    if (octave < 4)
      num <<= 4 - octave;
    else
      den <<= octave - 4;
    long long p = num / den;
    return p > PERIOD_MAX_AMIGA ? static_cast<double>(PERIOD_MAX_AMIGA)
                                : static_cast<double>(p);
  }
  double p = 1712.0 * 8363 / rate * pow(2.0, (48 - n) / 12.0);
  return p > PERIOD_MAX_AMIGA ? static_cast<double>(PERIOD_MAX_AMIGA) : p;
}

int seq_xm_period(int note, int finetune, bool linear) {
  note = clamp(note, 0, 119);
  // A semitone is 64 units and 128 finetune steps. Note 48 without finetune gives 4608, which
  // seq_frequency turns into 8363 Hz; the other branch gives 1712 for the same note.
  if (linear) return 7680 - note * 64 - finetune / 2;
  double p = 1712.0 * pow(2.0, -(note - 48) / 12.0 - finetune / 1536.0);
  return static_cast<int>(lround(p));
}

double seq_frequency(int period, bool linear) {
  // An octave is 768 units: 4608 gives 8363 Hz and 3840 gives 16726 Hz.
  if (linear) return 8363.0 * pow(2.0, (4608 - period) / 768.0);
  if (period <= 0) return 0.0;
  return 4.0 * kAmigaClock / period;
}

// Period 1712 gives exactly 8363 Hz here, where seq_frequency's Amiga clock gives about 8363.4.
double seq_xm_frequency(int period, bool linear) {
  if (linear) return seq_frequency(period, true);
  return period > 0 ? 8363.0 * 1712 / period : 0.0;
}

void seq_start(Sequencer *s, const JGMOD *mod, int loop) {
  // Zeroing also sets tick to 0 and repeat_pass to false, so the first seq_tick reads a row. It
  // must precede the assignments below. Only the pointer to mod is kept, so the module must
  // outlive s.
  memset(s, 0, sizeof *s);
  s->mod = mod;
  s->loop = loop;
  s->xm = mod->flags & JGM_FLAG_XM;
  // Amiga periods need the Amiga flag without the linear one; with both flags or neither, an XM
  // module is linear.
  s->linear = s->xm && !((mod->flags & JGM_FLAG_AMIGA_FREQ) &&
                         !(mod->flags & JGM_FLAG_LINEAR_FREQ));
  s->note_numbers = !s->xm && (mod->flags & JGM_FLAG_NOTE_NUMBERS);
  s->st3_table = s->note_numbers && (mod->flags & JGM_FLAG_ST3_TABLE);
  s->clock_scale = 1.0;
  if (s->note_numbers)  // Scream Tracker's periods: of the clock 8363 x 1712
    s->clock_scale = 8363.0 * 1712 / (4.0 * kAmigaClock);
  else if (!s->xm && (mod->flags & JGM_FLAG_PAL_CLOCK))
    s->clock_scale = 3546895.0 / kAmigaClock;
  s->exact_periods =
      s->note_numbers || (!s->xm && (mod->flags & JGM_FLAG_EXACT_PERIODS));
  s->speed = clamp(mod->speed, 1, 255);
  s->tempo = clamp(mod->tempo, 1, 1000);
  s->global_volume = clamp(mod->global_volume, 0, 64);
  s->random = 0x12345678u;
  for (int c = 0; c < JGM_MAX_CHANNELS; c++) {
    SeqChannel *ch = &s->ch[c];
    ch->sample = ch->instrument = -1;
    ch->rate = 8363;
    ch->pan = clamp(mod->channel_pans[c], 0, 255);
    // Both defaults stand for 8363 Hz in their own period scale.
    ch->period = s->linear ? 4608 : 1712;
    ch->target = s->xm ? ch->period : 0;  // period-style: no target yet
    ch->delay_tick = ch->cut_tick = ch->keyoff_tick = -1;
    ch->fade = 65536;
  }
  // Order -1 matches no real order, so go_to sets up the first pattern as new. If nothing is
  // playable, s is already ended on return.
  s->order = -1;
  go_to(s, 0, 0);
}

void seq_tick(Sequencer *s) {
  int channels = s->mod->channel_count;
  for (int c = 0; c < channels; c++) {
    SeqChannel *ch = &s->ch[c];
    // These hold for one tick only and must be cleared before row or effect code sets them again.
    ch->trigger = ch->stop = false;
    ch->period_delta = ch->arp_semitones = ch->vol_delta = 0;
    ch->tremor_mute = false;
  }
  if (s->ended) {
    for (int c = 0; c < channels; c++) {
      s->ch[c].gain = 0.0f;
      // A sounding channel reports stop on the first tick after the end; playing is then false, so
      // later ticks report nothing.
      s->ch[c].stop = s->ch[c].playing;
      s->ch[c].playing = false;
    }
    return;
  }
  // Saved before the position moves on: when this call returns, order, row and tick already
  // describe the next tick.
  s->played_order = s->order;
  s->played_row = s->row;
  s->played_tick = s->tick;
  if (s->tick == 0 && !s->repeat_pass) {
    start_row(s);
  } else {
    for (int c = 0; c < channels; c++) {
      if (s->tick == 0)
        seq_effects_repeat_tick(s, &s->ch[c]);
      else
        seq_effects_tick(s, &s->ch[c]);
    }
  }
  for (int c = 0; c < channels; c++) finish_channel(s, &s->ch[c]);
  // Speed is read after the tick's effects. With delay_left at 2 the row lasts three times speed
  // ticks, and the repeated passes do not read the notes again.
  if (++s->tick >= s->speed) {
    s->tick = 0;
    if (s->delay_left > 0) {
      s->delay_left--;
      s->repeat_pass = true;
    } else {
      s->repeat_pass = false;
      next_row(s);
    }
  }
}

// A tick lasts 2.5 * rate / tempo frames: 44100 at tempo 125 gives 220500 / 250 = 882. The
// remainder goes through carry into the next call, so rounding does not drift.
int seq_tick_frames(const Sequencer *s, int rate, int *carry) {
  long long total = 5LL * rate + *carry;
  long long per = 2LL * s->tempo;
  *carry = static_cast<int>(total % per);
  return static_cast<int>(total / per);
}

// ch->sample must be a valid index; both entry functions return early when it is negative.
void seq_trigger(Sequencer *s, SeqChannel *ch) {
  const SAMPLE_INFO &si = s->mod->sample_infos[ch->sample];
  ch->trigger = true;
  ch->playing = true;
  ch->start = 0;
  const NOTE_INFO &e = ch->entry;
  if (e.command == FX_OFFSET) {
    // Parameter 0 reuses the channel's last offset. The unit is 256: parameter 16 starts at 4096.
    if (e.parameter) ch->mem_offset = e.parameter;
    int offset = ch->mem_offset * 256;
    bool looped = (si.loop_flags & 3) && si.loop_end > si.loop_start;
    // An offset past the end falls back to the loop start if the sample has a usable loop.
    if (offset >= si.length) {
      if (looped) {
        offset = si.loop_start;
      } else {
        ch->trigger = false;  // an offset past an unlooped sample's end
        ch->stop = true;
        ch->playing = false;
      }
    }
    ch->start = offset;
  }
  // Bit 4 of the waveform setting lets the vibrato or tremolo position run on across notes.
  if (!(ch->vib_wave & 4)) ch->vib_pos = 0;
  if (!(ch->trem_wave & 4)) ch->trem_pos = 0;
  ch->retrig_count = 0;
  ch->tremor_count = 0;
  ch->autovib_pos = 0;
  ch->autovib_ticks = 0;
}

void seq_key_off(Sequencer *s, SeqChannel *ch) {
  if (!s->xm) return;
  ch->key_on = false;
  const INSTRUMENT_INFO *ins =
      ch->instrument >= 0 ? &s->mod->instruments[ch->instrument] : nullptr;
  if (!ins || !(ins->vol_flags & 1) || ins->vol_points <= 0) ch->volume = 0;
}

// Instrument defaults: volume, pan, envelopes from the start, key down.
static void reset_instrument(Sequencer *s, SeqChannel *ch, int sample) {
  // The sample is passed in because ch->sample still holds the previous one when a new note picks
  // another.
  const SAMPLE_INFO &si = s->mod->sample_infos[sample];
  ch->volume = clamp(si.volume, 0, 64);
  ch->pan = clamp(si.pan, 0, 255);
  ch->key_on = true;
  ch->fade = 65536;
  ch->vol_env_tick = ch->pan_env_tick = 0;
}

static void play_xm_entry(Sequencer *s, SeqChannel *ch) {
  const JGMOD *m = s->mod;
  const NOTE_INFO &e = ch->entry;
  int note = e.note;
  // Tone portamento never starts a note, even on a silent channel.
  bool porta = seq_is_tone_porta(e);
  if (note == -2 || note == 97) {
    seq_key_off(s, ch);
    // With an instrument number the note stays in its release, at the
    // sample's own volume and pan again, as in FastTracker 2: without a
    // volume envelope it keeps sounding.
    if (e.sample > 0 && e.sample <= m->instrument_count && ch->sample >= 0) {
      const SAMPLE_INFO &si = m->sample_infos[ch->sample];
      ch->volume = clamp(si.volume, 0, 64);
      ch->pan = clamp(si.pan, 0, 255);
      ch->tremor_off = false;
    }
    return;
  }
  // Instrument numbers count from 1, and 0 keeps the channel's current instrument.
  if (e.sample > 0)
    ch->instrument = e.sample <= m->instrument_count ? e.sample - 1 : -1;
  bool has_note = note >= 1 && note <= 96;
  if (e.sample > 0 && ch->instrument < 0) {
    // An instrument the module lacks plays nothing.
    ch->stop = ch->playing;
    ch->playing = false;
    return;
  }
  // Under portamento this stays the sounding sample, whatever the note maps to.
  int sample = ch->sample;
  if (has_note && ch->instrument >= 0 && !porta) {
    int si = m->instruments[ch->instrument].sample_index[note - 1];
    // An index past the end falls back to the last sample. With no samples at all this gives -1,
    // which returns below.
    sample = si < m->sample_count ? si : m->sample_count - 1;
  }
  if (sample < 0) return;
  // An instrument number without a note restores volume, pan and envelopes but does not restart
  // the sample.
  if (e.sample > 0) {
    reset_instrument(s, ch, sample);
    ch->tremor_off = false;
  }
  if (!has_note) return;
  const SAMPLE_INFO &info = m->sample_infos[sample];
  // For XM the rate field holds the finetune shifted by 128, so 128 means none. The finetune
  // command overrides it: 0 gives -128, 8 gives 0 and 15 gives 112.
  int finetune = info.rate - 128;
  if (e.command == FX_EXTENDED && (e.parameter & 0xFF0) == EX_FINETUNE)
    finetune = (e.parameter & 15) * 16 - 128;
  int period =
      seq_xm_period(note - 1 + info.relative_note, finetune, s->linear);
  if (porta) {
    ch->target = period;
    return;
  }
  ch->sample = sample;
  ch->finetune = finetune;
  ch->period = ch->target = period;
  // Repeated here for notes without an instrument number: they restart envelopes and fade but keep
  // the channel's volume and pan.
  ch->key_on = true;
  ch->fade = 65536;
  ch->vol_env_tick = ch->pan_env_tick = 0;
  seq_trigger(s, ch);
}

static void play_period_entry(Sequencer *s, SeqChannel *ch) {
  const JGMOD *m = s->mod;
  const NOTE_INFO &e = ch->entry;
  // Unlike the XM path, portamento on a silent channel starts the note normally.
  bool porta = seq_is_tone_porta(e) && ch->playing;
  // A sample number out of range is ignored and the channel keeps its sample. During portamento a
  // valid one sets only the volume.
  if (e.sample > 0 && e.sample <= m->sample_count) {
    const SAMPLE_INFO &si = m->sample_infos[e.sample - 1];
    ch->volume = clamp(si.volume, 0, 64);
    if (!porta) {
      ch->sample = e.sample - 1;
      ch->rate = si.rate > 0 ? si.rate : 8363;
    }
  }
  if (e.command == FX_EXTENDED && (e.parameter & 0xFF0) == EX_FINETUNE) {
    int ft = e.parameter & 15;
    // The low four bits are signed: 15 becomes -1, an eighth of a semitone down, or rate 8303.
    // This replaces the sample's own rate until a later entry sets it.
    if (ft >= 8) ft -= 16;
    ch->rate = static_cast<int>(lround(8363.0 * pow(2.0, ft / 96.0)));
  }
  if (e.note == -1) {
    ch->stop = ch->playing;
    ch->playing = false;
    return;
  }
  if (e.note <= 0 || ch->sample < 0) return;
  int period;
  float frac = 0.0f;
  if (s->note_numbers) {
    double exact = seq_period_of_note_number(e.note, ch->rate, s->st3_table);
    period = static_cast<int>(lround(exact));
    // The fraction is relative to the rounded period and can be negative; finish_channel adds the
    // two again.
    frac = static_cast<float>(exact - period);
  } else {
    period = seq_period_of_note_hz(e.note, ch->rate);
    if (s->exact_periods)
      frac = static_cast<float>(seq_exact_period_of_note_hz(e.note, ch->rate) -
                                period);
  }
  if (porta) {
    ch->target = period;
    ch->target_frac = frac;
    return;
  }
  ch->period = period;
  ch->period_frac = frac;
  seq_trigger(s, ch);
}

static void volume_column_first_tick(SeqChannel *ch) {
  int v = ch->entry.volume, y = v & 15;
  // 0x10 to 0x50 set volume 0 to 64, so 0x30 is 32. 0x51 to 0x5F match no case below and do
  // nothing.
  if (v >= 0x10 && v <= 0x50) {
    ch->volume = v - 0x10;
    ch->tremor_off = false;
    return;
  }
  switch (v & 0xF0) {
    case 0x80:
      ch->volume = clamp(ch->volume - y, 0, 64);
      break;
    case 0x90:
      ch->volume = clamp(ch->volume + y, 0, 64);
      break;
    case 0xA0:
      if (y) ch->vib_speed = y;
      break;
    case 0xB0:
      if (y) ch->vib_depth = y;
      break;
    case 0xC0:  // FastTracker 2 pans to x * 16: CF is 240, not hard right
      ch->pan = y * 16;
      break;
    case 0xF0:
      // A zero digit keeps the earlier speed; 0xF3 sets 48.
      if (y) ch->porta_speed = y * 16;
      break;
  }
}

// The volume column comes after the note, so its volume or pan wins over the sample defaults the
// entry has just loaded.
void seq_play_entry(Sequencer *s, SeqChannel *ch) {
  if (s->xm)
    play_xm_entry(s, ch);
  else
    play_period_entry(s, ch);
  volume_column_first_tick(ch);
}
