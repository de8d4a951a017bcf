// Writes module records in the 'JGM ' object layout, the reader's inverse.
#include <cstring>
#include <vector>

#include "music/jgmod.h"

namespace {

// Writes a module as one forward stream: header, channel pans, orders, instruments, samples, then
// patterns. write_jgm_module has writable check the counts and pointers before the first byte goes
// out, so a refused module leaves the file untouched. Each pattern is split into five streams, one
// per note field, which write_stream packs as runs of zeros and literals. The order of the calls
// is the file layout and has to match the reader.
void put_u16(PACKFILE *f, int v) { pack_iputw(v & 0xFFFF, f); }

// The low half goes first and pack_iputw is little-endian, so the four bytes form a little-endian
// value.
void put_u32(PACKFILE *f, unsigned v) {
  put_u16(f, static_cast<int>(v & 0xFFFF));
  put_u16(f, static_cast<int>(v >> 16));
}

// The period whose 3579546 / period is `hz`; the nearest one when none is.
int period_for_hz(int hz) {
  const int clock = 3579546;
  // Zero stays zero, so an empty note still counts as a zero in write_stream.
  if (hz <= 0) return hz;
  if (hz >= clock) return 1;
  int p = clock / hz;
  // clock / p >= hz; step up while the next period still gives hz or more.
  while (p < 32767 && clock / (p + 1) >= hz) p++;
  if (clock / p != hz && p < 32767) {
    // No exact period: take whichever neighbour is closer.
    int below = clock / p, above = clock / (p + 1);
    // For 1000000 Hz the periods 3 and 4 give 1193182 and 894886; the second is nearer, so 4 is
    // taken. A tie keeps the smaller period.
    if (hz - above < below - hz) p++;
  }
  return p > 32767 ? 32767 : p;
}

int stream_value(const NOTE_INFO &n, int stream, bool numbers) {
  switch (stream) {
    case 0:
      return numbers ? n.note : period_for_hz(n.note);
    case 1:
      return n.sample;
    case 2:
      return n.volume;
    case 3:
      return n.command;
    default:
      return n.parameter;
  }
}

void put_value(PACKFILE *f, int stream, bool xm, int v) {
  // Parameters and periods need two bytes; the other fields keep their low byte.
  if (stream == 4 || (stream == 0 && !xm))
    put_u16(f, v);
  else
    pack_putc(v & 0xFF, f);
}

// One field of every entry as runs: skips for zeros, literals otherwise.
void write_stream(PACKFILE *f, const NOTE_INFO *notes, int entries, int stream,
                  bool xm, bool numbers) {
  int i = 0;
  while (i < entries) {
    bool zero = stream_value(notes[i], stream, numbers) == 0;
    int n = 1;
    while (i + n < entries && n < 127 &&
           (stream_value(notes[i + n], stream, numbers) == 0) == zero)
      n++;
    pack_putc(zero ? n : 0x80 | n, f);
    if (!zero)
      for (int k = 0; k < n; k++)
        put_value(f, stream, xm, stream_value(notes[i + k], stream, numbers));
    i += n;
  }
}

void write_envelope(PACKFILE *f, const int *values, const int *positions,
                    int count, int flags, int sustain, int loop_start,
                    int loop_end) {
  // Unused points are written too, so every envelope takes the same number of bytes whatever its
  // count.
  for (int p = 0; p < JGM_MAX_ENVELOPE_POINTS; p++) {
    put_u16(f, positions[p]);
    put_u16(f, values[p]);
  }
  pack_putc(count, f);
  pack_putc(flags, f);
  pack_putc(sustain, f);
  pack_putc(loop_start, f);
  pack_putc(loop_end, f);
}

bool writable(const JGMOD *m) {
  if (m->order_count < 0 || m->order_count > JGM_MAX_ORDERS) return false;
  if (m->channel_count < 0 || m->channel_count > JGM_MAX_CHANNELS) return false;
  if (m->instrument_count < 0 || m->sample_count < 0 || m->pattern_count < 0)
    return false;
  if (m->instrument_count > 0xFFFF || m->sample_count > 0xFFFF ||
      m->pattern_count > 0xFFFF)
    return false;
  if (m->instrument_count > 0 && !m->instruments) return false;
  if (m->sample_count > 0 && (!m->samples || !m->sample_infos)) return false;
  if (m->pattern_count > 0 && !m->patterns) return false;
  for (int p = 0; p < m->pattern_count; p++) {
    const PATTERN_INFO &pat = m->patterns[p];
    if (pat.row_count < 0 || pat.row_count > 0xFFFF) return false;
    // A pattern without entries may have null notes, since nothing is read from it.
    if (pat.row_count * m->channel_count > 0 && !pat.notes) return false;
  }
  for (int s = 0; s < m->sample_count; s++) {
    const SAMPLE &smp = m->samples[s];
    // Bits and data matter just for samples with frames; an empty one is written as its length
    // alone.
    if (m->sample_infos[s].length > 0 &&
        ((smp.bits != 8 && smp.bits != 16) || !smp.data))
      return false;
  }
  return true;
}

}  // namespace

int write_jgm_module(PACKFILE *f, const JGMOD *m) {
  if (!f || !m || !writable(m)) return -1;
  pack_fwrite("JGMOD 01 module : ", 18, f);
  char title[28];
  memset(title, 0, sizeof title);
  memcpy(title, m->title, strnlen(m->title, sizeof title));
  pack_fwrite(title, sizeof title, f);
  put_u16(f, 0);
  const int header[10] = {
      m->order_count,  m->pattern_count, m->channel_count, m->instrument_count,
      m->sample_count, m->speed,         m->tempo,         m->global_volume,
      m->restart_pos,  m->flags};
  for (int v : header) put_u16(f, v);
  for (int c = 0; c < m->channel_count; c++) pack_putc(m->channel_pans[c], f);
  for (int i = 0; i < m->order_count; i++) pack_putc(m->orders[i], f);

  for (int i = 0; i < m->instrument_count; i++) {
    const INSTRUMENT_INFO &ins = m->instruments[i];
    for (int n = 0; n < JGM_NOTES_PER_INSTRUMENT; n++)
      pack_putc(ins.sample_index[n], f);
    write_envelope(f, ins.vol_env_value, ins.vol_env_pos, ins.vol_points,
                   ins.vol_flags, ins.vol_sustain_begin, ins.vol_loop_start,
                   ins.vol_loop_end);
    write_envelope(f, ins.pan_env_value, ins.pan_env_pos, ins.pan_points,
                   ins.pan_flags, ins.pan_sustain_begin, ins.pan_loop_start,
                   ins.pan_loop_end);
    put_u16(f, ins.fadeout);
  }

  for (int s = 0; s < m->sample_count; s++) {
    const SAMPLE_INFO &info = m->sample_infos[s];
    const SAMPLE &smp = m->samples[s];
    unsigned length = info.length > 0 ? static_cast<unsigned>(info.length) : 0;
    put_u32(f, length);
    if (length == 0) continue;
    put_u32(f, static_cast<unsigned>(info.loop_start));
    put_u32(f, static_cast<unsigned>(info.loop_end));
    pack_putc(info.vibrato_waveform, f);
    pack_putc(info.vibrato_sweep, f);
    pack_putc(info.vibrato_depth, f);
    pack_putc(info.vibrato_rate, f);
    pack_putc(info.volume, f);
    pack_putc(info.pan, f);
    pack_putc(info.relative_note & 0xFF, f);
    put_u16(f, info.rate);
    pack_putc(smp.bits, f);
    pack_putc(info.loop_flags, f);
    pack_fwrite(smp.data, static_cast<long>(length * smp.bits / 8), f);
  }

  bool xm = m->flags & JGM_FLAG_XM;
  bool numbers = jgm_notes_are_numbers(m->flags);
  for (int p = 0; p < m->pattern_count; p++) {
    const PATTERN_INFO &pat = m->patterns[p];
    put_u16(f, pat.row_count);
    int entries = pat.row_count * m->channel_count;
    for (int stream = 0; stream < 5; stream++)
      write_stream(f, pat.notes, entries, stream, xm, numbers);
  }
  return pack_ferror(f) ? -1 : 0;
}
