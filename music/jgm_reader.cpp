// Reads 'JGM ' datafile objects into module records, checking every count
// against the format's bounds and the bytes present; frees modules.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "music/jgmod.h"
#include "music/music.h"
#include "music/player.h"
#include "platform/datafile_check.h"
#include "platform/memfile.h"

namespace {

// Byte reader with a sticky end-of-data flag, so a truncated object is
// caught once at each checkpoint instead of after every read.
struct ModuleInput {
  PACKFILE *f;
  // Set by the first read that falls short and never cleared, so one test after a group of reads
  // covers the whole group.
  bool short_read;
  int pattern_cells;  // entries of the patterns read so far
  int sample_frames;  // frames of the samples read so far
};

// Past the end it returns 0 rather than an error, so callers may finish a record before testing
// short_read, but must not trust the values until then.
int read_u8(ModuleInput *in) {
  int c = pack_getc(in->f);
  if (c == EOF) {
    in->short_read = true;
    return 0;
  }
  return c & 0xFF;
}

// Low byte first: 0x34 then 0x12 gives 0x1234. Two statements fix the order of the reads, which
// C++ leaves open for the operands of a single expression.
int read_u16(ModuleInput *in) {
  int lo = read_u8(in);
  int hi = read_u8(in);
  return lo | (hi << 8);
}

// Combined as unsigned because a high half of 0x8000 or more, shifted by 16, does not fit a signed
// int.
unsigned read_u32(ModuleInput *in) {
  unsigned lo = static_cast<unsigned>(read_u16(in));
  unsigned hi = static_cast<unsigned>(read_u16(in));
  return lo | (hi << 16);
}

void read_bytes(ModuleInput *in, void *dest, long n) {
  if (n <= 0) return;
  if (pack_fread(dest, n, in->f) != n) in->short_read = true;
}

void set_error(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(music_error_text, sizeof music_error_text, format, args);
  va_end(args);
}

// A read that failed for want of memory, not because of the module's bytes.
void set_out_of_memory(const char *text) {
  set_error("%s", text);
  jgm_read_out_of_memory = true;
}

// Fails the read with `where` named when the data ran out.
bool data_present(const ModuleInput *in, const char *where, int index) {
  if (!in->short_read) return true;
  if (index < 0)
    set_error("Module data ends early, in the %s", where);
  else
    set_error("Module data ends early, in %s %d", where, index);
  return false;
}

// Accepts a module at any stage of construction: the zeroed allocation leaves tables not reached
// yet null, and destroy_jgm_module skips those. Callers have set the error text by then.
JGMOD *fail(JGMOD *module) {
  destroy_jgm_module(module);
  return nullptr;
}

bool read_header(ModuleInput *in, JGMOD *m) {
  char signature[18];
  read_bytes(in, signature, sizeof signature);
  read_bytes(in, m->title, 28);
  m->title[28] = 0;
  // The value is dropped, but its two bytes must be consumed for the counts after it to line up.
  read_u16(in);
  m->order_count = read_u16(in);
  m->pattern_count = read_u16(in);
  m->channel_count = read_u16(in);
  m->instrument_count = read_u16(in);
  m->sample_count = read_u16(in);
  m->speed = read_u16(in);
  m->tempo = read_u16(in);
  m->global_volume = read_u16(in);
  m->restart_pos = read_u16(in);
  m->flags = read_u16(in);
  // Tested before the values are judged; otherwise a truncated header, whose missing fields read
  // as 0, would be reported as a zero speed or tempo.
  if (!data_present(in, "header", -1)) return false;
  // A 16-bit count can reach 65535, while orders and channel_pans are fixed arrays inside JGMOD.
  // These two bounds keep the loops further down within them; a count equal to the bound just
  // fills the array.
  if (m->order_count > JGM_MAX_ORDERS) {
    set_error("Order count %d is above %d", m->order_count, JGM_MAX_ORDERS);
    return false;
  }
  if (m->channel_count > JGM_MAX_CHANNELS) {
    set_error("Channel count %d is above %d", m->channel_count,
              JGM_MAX_CHANNELS);
    return false;
  }
  if (m->speed == 0) {
    set_error("Initial speed is 0");
    return false;
  }
  if (m->tempo == 0) {
    set_error("Initial tempo is 0");
    return false;
  }
  // Each count sizes a block allocated before its records are read.
  const struct {
    int count, bound;
    const char *name;
  } counts[] = {{m->pattern_count, JGM_MAX_PATTERNS, "Pattern"},
                {m->instrument_count, JGM_MAX_INSTRUMENTS, "Instrument"},
                {m->sample_count, JGM_MAX_SAMPLES, "Sample"}};
  for (const auto &c : counts) {
    if (c.count > c.bound) {
      set_error("%s count %d is above %d", c.name, c.count, c.bound);
      return false;
    }
  }
  for (int c = 0; c < m->channel_count; c++) m->channel_pans[c] = read_u8(in);
  for (int i = 0; i < m->order_count; i++) m->orders[i] = read_u8(in);
  if (!data_present(in, "order list", -1)) return false;
  // Patterns count from 0, so with 10 patterns the highest valid order is 9. With no patterns, any
  // order is refused, but an empty order list passes.
  for (int i = 0; i < m->order_count; i++) {
    if (m->orders[i] >= m->pattern_count) {
      set_error("Order %d names pattern %d, but there are %d patterns", i,
                m->orders[i], m->pattern_count);
      return false;
    }
  }
  return true;
}

// One envelope: 12 (position, value) pairs, then count, flags, sustain,
// loop start, loop end.
bool read_envelope(ModuleInput *in, int *values, int *positions, int *fields,
                   const char *name, int instrument) {
  // All 12 pairs are stored whatever the count says, so all are read to reach the fields behind
  // them.
  for (int p = 0; p < JGM_MAX_ENVELOPE_POINTS; p++) {
    positions[p] = read_u16(in);
    values[p] = read_u16(in);
  }
  int count = read_u8(in);
  int flags = read_u8(in);
  int sustain = read_u8(in);
  int loop_start = read_u8(in);
  int loop_end = read_u8(in);
  // fields: count, flags, sustain begin, sustain end, loop start, loop end
  fields[0] = count;
  fields[1] = flags;
  fields[2] = sustain;
  // The layout holds a single sustain point, which serves as both begin and end of the sustain
  // range.
  fields[3] = sustain;
  fields[4] = loop_start;
  fields[5] = loop_end;
  if (in->short_read) return true;  // reported by the caller
  // The count is a byte and may claim up to 255 points; it must be bounded before the loop below
  // uses it to index the 12 values.
  if (count > JGM_MAX_ENVELOPE_POINTS) {
    set_error("Instrument %d: %s envelope has %d points (at most %d)",
              instrument, name, count, JGM_MAX_ENVELOPE_POINTS);
    return false;
  }
  // The player interpolates between the points in use; values past the
  // envelope's range would overflow it. Points past the count are unused.
  for (int p = 0; p < count; p++) {
    if (values[p] > JGM_MAX_ENVELOPE_VALUE) {
      set_error("Instrument %d: %s envelope point %d is %d (at most %d)",
                instrument, name, p, values[p], JGM_MAX_ENVELOPE_VALUE);
      return false;
    }
  }
  return true;
}

bool read_instruments(ModuleInput *in, JGMOD *m) {
  for (int i = 0; i < m->instrument_count; i++) {
    INSTRUMENT_INFO *ins = &m->instruments[i];
    for (int n = 0; n < JGM_NOTES_PER_INSTRUMENT; n++)
      ins->sample_index[n] = read_u8(in);
    // Both arrays are filled in the order of read_envelope's fields, and the assignments below
    // depend on that order.
    int vol[6], pan[6];
    if (!read_envelope(in, ins->vol_env_value, ins->vol_env_pos, vol, "volume",
                       i))
      return false;
    if (!read_envelope(in, ins->pan_env_value, ins->pan_env_pos, pan, "panning",
                       i))
      return false;
    ins->vol_points = vol[0];
    ins->vol_flags = vol[1];
    ins->vol_sustain_begin = vol[2];
    ins->vol_sustain_end = vol[3];
    ins->vol_loop_start = vol[4];
    ins->vol_loop_end = vol[5];
    ins->pan_points = pan[0];
    ins->pan_flags = pan[1];
    ins->pan_sustain_begin = pan[2];
    ins->pan_sustain_end = pan[3];
    ins->pan_loop_start = pan[4];
    ins->pan_loop_end = pan[5];
    ins->fadeout = read_u16(in);
    // Also catches data that ran out inside either envelope, since read_envelope returns true in
    // that case.
    if (!data_present(in, "instrument", i)) return false;
  }
  return true;
}

// Reads `bytes` of sample data into a block that grows with the data read,
// so a length that claims more than the object holds costs no more memory
// than the bytes present. Null when the data ends early or memory runs out
// (`*no_memory` tells which).
void *read_sample_data(ModuleInput *in, unsigned bytes, bool *no_memory) {
  // Sizes double from 65536 until the rest fits. For 200000 bytes the blocks are 65536, 131072 and
  // then 200000, because the remaining 68928 is less than what is already read. `bytes` must be
  // above 0, which read_samples ensures by handling empty samples itself.
  const unsigned first_block = 1u << 16;
  unsigned size = bytes < first_block ? bytes : first_block;
  unsigned done = 0;
  void *data = nullptr;
  for (;;) {
    // The first call has a null block and acts as malloc. On failure realloc leaves the old block
    // allocated, so it is kept in `data` and freed here.
    void *bigger = realloc(data, size);
    if (!bigger) {
      free(data);
      *no_memory = true;
      return nullptr;
    }
    data = bigger;
    read_bytes(in, static_cast<char *>(data) + done, size - done);
    if (in->short_read) {
      free(data);
      return nullptr;
    }
    done = size;
    if (done == bytes) return data;
    size = bytes - done < done ? bytes : 2 * done;
  }
}

bool read_samples(ModuleInput *in, JGMOD *m) {
  for (int s = 0; s < m->sample_count; s++) {
    SAMPLE_INFO *info = &m->sample_infos[s];
    SAMPLE *smp = &m->samples[s];
    unsigned length = read_u32(in);
    smp->freq = 1000;
    smp->priority = 192;
    smp->param = -1;
    smp->stereo = 0;
    if (!data_present(in, "sample", s)) return false;
    if (length > JGM_MAX_SAMPLE_FRAMES) {
      set_error("Sample %d: length %u is above %d frames", s, length,
                JGM_MAX_SAMPLE_FRAMES);
      return false;
    }
    if (length >
        static_cast<unsigned>(JGM_MAX_MODULE_FRAMES - in->sample_frames)) {
      set_error("Sample %d: %u frames take the module past %d sample frames", s,
                length, JGM_MAX_MODULE_FRAMES);
      return false;
    }
    in->sample_frames += static_cast<int>(length);
    info->length = static_cast<int>(length);
    smp->len = length;
    if (length == 0) {
      smp->data = malloc(1);
      if (!smp->data) {
        set_out_of_memory("Unable to allcate enough memory for sample data");
        return false;
      }
      continue;
    }
    unsigned loop_start = read_u32(in);
    unsigned loop_end = read_u32(in);
    info->vibrato_waveform = read_u8(in);
    info->vibrato_sweep = read_u8(in);
    info->vibrato_depth = read_u8(in);
    info->vibrato_rate = read_u8(in);
    info->volume = read_u8(in);
    info->pan = read_u8(in);
    info->relative_note = static_cast<signed char>(read_u8(in));
    info->rate = read_u16(in);
    int bits = read_u8(in);
    info->loop_flags = read_u8(in);
    if (!data_present(in, "sample", s)) return false;
    if (bits != 8 && bits != 16) {
      set_error("Sample %d: %d bits per frame (8 or 16 expected)", s, bits);
      return false;
    }
    if ((info->loop_flags & 3) &&
        (loop_end > length || loop_start > loop_end)) {
      set_error("Sample %d: loop %u..%u does not fit the length %u", s,
                loop_start, loop_end, length);
      return false;
    }
    info->loop_start = static_cast<int>(loop_start);
    info->loop_end = static_cast<int>(loop_end);
    smp->loop_start = loop_start;
    smp->loop_end = loop_end;
    smp->bits = bits;
    unsigned bytes = length * static_cast<unsigned>(bits) / 8u;
    bool no_memory = false;
    smp->data = read_sample_data(in, bytes, &no_memory);
    if (no_memory) {
      set_out_of_memory("Unable to allocate enough memory for sample data");
      return false;
    }
    if (!data_present(in, "sample", s)) return false;
  }
  return true;
}

// Indexed by the stream number in read_pattern, so the order must match the cases of its switch.
const char *const stream_names[5] = {"note", "sample", "volume", "command",
                                     "parameter"};

bool read_pattern(ModuleInput *in, JGMOD *m, int index) {
  PATTERN_INFO *pat = &m->patterns[index];
  int rows = read_u16(in);
  if (!data_present(in, "pattern", index)) return false;
  if (rows > JGM_MAX_ROWS) {
    set_error("Pattern %d: %d rows (at most %d)", index, rows, JGM_MAX_ROWS);
    return false;
  }
  int entries = rows * m->channel_count;
  if (entries > JGM_MAX_PATTERN_CELLS - in->pattern_cells) {
    set_error(
        "Pattern %d: %d rows of %d channels take the module past %d "
        "pattern cells",
        index, rows, m->channel_count, JGM_MAX_PATTERN_CELLS);
    return false;
  }
  in->pattern_cells += entries;
  pat->notes = static_cast<NOTE_INFO *>(
      calloc(entries > 0 ? entries : 1, sizeof(NOTE_INFO)));
  if (!pat->notes) {
    set_out_of_memory("Unable to allocate enough memory for NOTE_INFO");
    return false;
  }
  pat->row_count = rows;
  bool xm = m->flags & JGM_FLAG_XM;
  bool numbers = jgm_notes_are_numbers(m->flags);
  for (int stream = 0; stream < 5; stream++) {
    int i = 0;
    while (i < entries) {
      int b = read_u8(in);
      int n = b & 0x7F;
      if (!data_present(in, "pattern", index)) return false;
      if (i + n > entries) {
        set_error("Pattern %d: a run of the %s stream passes the end", index,
                  stream_names[stream]);
        return false;
      }
      if (b & 0x80) {
        for (int k = 0; k < n; k++) {
          NOTE_INFO *note = &pat->notes[i + k];
          switch (stream) {
            case 0:
              if (xm) {
                note->note = static_cast<signed char>(read_u8(in));
              } else {
                int v = static_cast<short>(read_u16(in));
                note->note = v > 0 && !numbers ? 3579546 / v : v;
              }
              break;
            case 1:
              note->sample = read_u8(in);
              break;
            case 2:
              note->volume = read_u8(in);
              break;
            case 3:
              note->command = read_u8(in);
              break;
            default:
              note->parameter = read_u16(in);
              break;
          }
        }
      }
      i += n;
    }
  }
  return data_present(in, "pattern", index);
}

}  // namespace

JGMOD *read_jgm_module(PACKFILE *f) {
  music_error_text[0] = 0;
  jgm_read_out_of_memory = false;
  JGMOD *m = static_cast<JGMOD *>(calloc(1, sizeof(JGMOD)));
  if (!m) {
    set_out_of_memory("Unable to allocate enough memory for JGMOD structure");
    return nullptr;
  }
  if (!f) {
    set_error("No module data to read");
    return fail(m);
  }
  ModuleInput in = {f, false, 0, 0};
  if (!read_header(&in, m)) return fail(m);

  m->instruments = static_cast<INSTRUMENT_INFO *>(
      calloc(m->instrument_count > 0 ? m->instrument_count : 1,
             sizeof(INSTRUMENT_INFO)));
  if (!m->instruments) {
    set_out_of_memory("Unable to allocate enough memory for INSTRUMENT_INFO");
    return fail(m);
  }
  if (!read_instruments(&in, m)) return fail(m);

  int sample_slots = m->sample_count > 0 ? m->sample_count : 1;
  m->samples = static_cast<SAMPLE *>(calloc(sample_slots, sizeof(SAMPLE)));
  m->sample_infos =
      static_cast<SAMPLE_INFO *>(calloc(sample_slots, sizeof(SAMPLE_INFO)));
  if (!m->samples || !m->sample_infos) {
    set_out_of_memory(
        "Unable to allocate enough memory for SAMPLE or SAMPLE_INFO");
    return fail(m);
  }
  if (!read_samples(&in, m)) return fail(m);

  m->patterns = static_cast<PATTERN_INFO *>(calloc(
      m->pattern_count > 0 ? m->pattern_count : 1, sizeof(PATTERN_INFO)));
  if (!m->patterns) {
    set_out_of_memory("Unable to allocate enough memory for PATTERN_INFO");
    return fail(m);
  }
  for (int p = 0; p < m->pattern_count; p++)
    if (!read_pattern(&in, m, p)) return fail(m);

  for (int s = 0; s < m->sample_count; s++) lock_sample(&m->samples[s]);
  return m;
}

void destroy_jgm_module(JGMOD *module) {
  if (!module) return;
  // Comes before any free, so that the player no longer holds the module when its memory goes.
  music_player_release(module);
  free(module->sample_infos);
  free(module->instruments);
  // The count alone is no guide here: the header sets it before the table exists, so a read that
  // failed in between leaves a count above 0 and a null table. The same holds for the samples
  // below.
  if (module->patterns) {
    for (int p = 0; p < module->pattern_count; p++)
      free(module->patterns[p].notes);
    free(module->patterns);
  }
  if (module->samples) {
    for (int s = 0; s < module->sample_count; s++)
      free(module->samples[s].data);
    free(module->samples);
  }
  free(module);
}

// Allegro's datafile loader frees memory twice when an object's loader fails,
// so a rejected module becomes an empty one (no orders: it ends as soon as it
// starts) and music_error_text keeps the reason. The game then plays on
// without that track.
// A module that memory ran out for makes the whole load fail, as memory
// running out anywhere in a load does.
static void *load_jgm_object(PACKFILE *f, long) {
  JGMOD *module = read_jgm_module(f);
  if (!module && jgm_read_out_of_memory) note_datafile_object_out_of_memory();
  if (!module) module = static_cast<JGMOD *>(calloc(1, sizeof(JGMOD)));
  if (!module) note_datafile_object_out_of_memory();
  return module;
}

static void destroy_jgm_object(void *data) {
  destroy_jgm_module(static_cast<JGMOD *>(data));
}

void music_register_type() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  register_datafile_object(DAT_JGM, load_jgm_object, destroy_jgm_object);
}

// A module must pass the reader before Allegro loads its datafile: the
// loader would turn a rejected module into a silent empty track.
static bool check_jgm_object(const unsigned char *data, size_t size,
                             std::string *why) {
  std::vector<unsigned char> bytes;
  bytes.reserve(size + 1);  // a buffer even for an empty object
  bytes.assign(data, data + size);
  PACKFILE *f = open_memory_reader(&bytes);
  if (!f) throw std::bad_alloc();
  music_error_text[0] = 0;
  JGMOD *m = read_jgm_module(f);
  pack_fclose(f);
  // Memory that ran out is no fault of the module: the load fails as a
  // whole (load_checked_datafile stops the game naming the file).
  if (!m && jgm_read_out_of_memory) throw std::bad_alloc();
  if (!m) {
    *why = std::string("module rejected: ") + music_error_text;
    return false;
  }
  destroy_jgm_module(m);
  return true;
}

// Uses the same type id as music_register_type, so check and loader judge an object by the same
// reader.
void music_register_check() {
  register_datafile_object_check(DAT_JGM, check_jgm_object);
}
