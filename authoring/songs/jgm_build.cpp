// Builds module records in code.
#include "authoring/songs/jgm_build.h"

#include <cstdlib>
#include <cstring>

// Builds a module record on the heap: jgm_new_module makes the zeroed record, and the append
// functions lengthen one array at a time and return the index of the new element. The channel
// count and flags must be right from the start, because pattern sizes, note positions and a
// sample's default rate are worked out from them. An append can move its array, so pointers into
// samples, instruments or patterns must be fetched again afterwards.
template <typename T>
static T *grow(T *block, int old_count) {
  // On the first append `block` is null and realloc acts as malloc. Elements move as raw bytes, so
  // T must be a plain record.
  T *bigger = static_cast<T *>(realloc(block, sizeof(T) * (old_count + 1)));
  if (!bigger) abort();
  memset(&bigger[old_count], 0, sizeof(T));
  return bigger;
}

JGMOD *jgm_new_module(int channels, int flags) {
  JGMOD *m = static_cast<JGMOD *>(calloc(1, sizeof(JGMOD)));
  if (!m) abort();
  m->channel_count = channels;
  m->flags = flags;
  m->speed = 6;
  m->tempo = 125;
  m->global_volume = 64;
  for (int c = 0; c < JGM_MAX_CHANNELS; c++) m->channel_pans[c] = 128;
  return m;
}

int jgm_add_sample(JGMOD *m, const void *data, int length, int bits) {
  int s = m->sample_count;
  m->samples = grow(m->samples, s);
  m->sample_infos = grow(m->sample_infos, s);
  m->sample_count = s + 1;
  SAMPLE_INFO *info = &m->sample_infos[s];
  SAMPLE *smp = &m->samples[s];
  info->length = length;
  info->volume = 64;
  info->pan = 128;
  info->rate = (m->flags & JGM_FLAG_XM) ? 128 : 8363;
  smp->bits = length > 0 ? bits : 0;
  smp->freq = 1000;
  smp->priority = 192;
  smp->param = -1;
  smp->len = length;
  size_t bytes = static_cast<size_t>(length) * (length > 0 ? bits : 8) / 8;
  smp->data = malloc(bytes > 0 ? bytes : 1);
  if (!smp->data) abort();
  // Silence in unsigned PCM is the midpoint, 0x80 or 0x8000, not zero.
  if (data)
    memcpy(smp->data, data, bytes);
  else if (bits == 16)
    for (size_t i = 0; i < bytes / 2; i++)
      static_cast<unsigned short *>(smp->data)[i] = 0x8000;
  else
    memset(smp->data, 0x80, bytes);
  return s;
}

int jgm_add_instrument(JGMOD *m, int sample) {
  int i = m->instrument_count;
  m->instruments = grow(m->instruments, i);
  m->instrument_count = i + 1;
  for (int n = 0; n < JGM_NOTES_PER_INSTRUMENT; n++)
    m->instruments[i].sample_index[n] = sample;
  return i;
}

int jgm_add_pattern(JGMOD *m, int rows) {
  int p = m->pattern_count;
  m->patterns = grow(m->patterns, p);
  m->pattern_count = p + 1;
  int entries = rows * m->channel_count;
  m->patterns[p].notes = static_cast<NOTE_INFO *>(
      calloc(entries > 0 ? entries : 1, sizeof(NOTE_INFO)));
  if (!m->patterns[p].notes) abort();
  m->patterns[p].row_count = rows;
  return p;
}

void jgm_add_order(JGMOD *m, int pattern) {
  if (m->order_count < JGM_MAX_ORDERS) m->orders[m->order_count++] = pattern;
}

NOTE_INFO *jgm_note(JGMOD *m, int pattern, int row, int channel) {
  // Entries lie row by row: with 4 channels, row 2 of channel 1 is entry 9. The indices must be in
  // range.
  return &m->patterns[pattern].notes[row * m->channel_count + channel];
}
