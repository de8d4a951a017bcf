// The latency probe's sound card: an ALSA plugin that plays its frames at
// exactly its rate by the monotonic clock, never holds more than the buffer
// it granted, and records when each block of samples reached it.
//
//   pcm_type.iontide_sink { lib "/path/libasound_module_pcm_iontide_sink.so" }
//   pcm.!default { type iontide_sink samples "/path/out.raw" blocks
//   "/path/blocks.txt" }
//
// `samples` receives every frame as signed 16-bit little-endian stereo (mono
// doubled). `blocks` starts with a "# granted" line of the hardware and
// software parameters the application was given, then holds one line per
// write, "time_ns first_frame frames held" (CLOCK_MONOTONIC; frames counted
// from the open; held: the frames still to play before this block), and ends
// with a "# end" line: underruns, frames missing, and the most frames the card
// ever held. A "# underrun time_ns frame" line marks each time the card ran
// dry.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <errno.h>
#include <poll.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

// A growing record kept in memory until the card closes: writing files from
// the application's sound thread could stall it in the kernel's writeback
// and cause the very underruns the card is there to count.
typedef struct {
  char *data;
  size_t used, size;
} Record;

static int record(Record *r, const void *bytes, size_t n) {
  if (r->used + n > r->size) {
    size_t size = r->size ? r->size : 1 << 20;
    while (size < r->used + n) size *= 2;
    char *grown = realloc(r->data, size);
    if (!grown) return -1;
    r->data = grown;
    r->size = size;
  }
  memcpy(r->data + r->used, bytes, n);
  r->used += n;
  return 0;
}

static int recordf(Record *r, const char *format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0) return -1;
  return record(r, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

typedef struct {
  snd_pcm_ioplug_t io;
  char *samples_path, *blocks_path;
  Record samples, blocks;
  int header_done;
  snd_pcm_uframes_t avail_min, start_threshold, boundary;
  unsigned long long written;  // frames taken since the last prepare
  unsigned long long total;    // frames taken since the open
  long long started_ns;        // when the clock started; -1 stopped
  long underruns;
  unsigned long long missing;
  unsigned long long max_held;
  int dry;
} Sink;

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Frames the card has played since it started: what the clock says, but no
// more than it was given. Running past the given frames is an underrun; the
// card then plays silence and carries on from what it has, so each dry
// spell counts once and its length goes to `missing`.
static unsigned long long played(Sink *s) {
  if (s->started_ns < 0) return 0;
  long long t = now_ns();
  unsigned long long due =
      (unsigned long long)((double)(t - s->started_ns) * s->io.rate / 1e9);
  if (due > s->written) {
    if (!s->dry) {
      s->underruns++;
      recordf(&s->blocks, "# underrun %lld %llu\n", t,
              s->total - s->written + due);
    }
    s->dry = 1;
    s->missing += due - s->written;
    s->started_ns = t - (long long)((double)s->written * 1e9 / s->io.rate);
    return s->written;
  }
  s->dry = 0;
  return due;
}

static int sink_start(snd_pcm_ioplug_t *io) {
  Sink *s = io->private_data;
  s->started_ns = now_ns();
  s->dry = 0;
  return 0;
}

static int sink_stop(snd_pcm_ioplug_t *io) {
  Sink *s = io->private_data;
  s->started_ns = -1;
  return 0;
}

static int sink_prepare(snd_pcm_ioplug_t *io) {
  Sink *s = io->private_data;
  s->written = 0;
  s->started_ns = -1;
  s->dry = 0;
  return 0;
}

static snd_pcm_sframes_t sink_pointer(snd_pcm_ioplug_t *io) {
  Sink *s = io->private_data;
  unsigned long long p = played(s);
  return (snd_pcm_sframes_t)(s->boundary ? p % s->boundary : p);
}

static void write_header(Sink *s) {
  if (s->header_done) return;
  s->header_done = 1;
  recordf(
      &s->blocks,
      "# granted rate %u channels %u format %s period %lu buffer %lu "
      "periods %lu avail_min %lu start_threshold %lu\n",
      s->io.rate, s->io.channels, snd_pcm_format_name(s->io.format),
      (unsigned long)s->io.period_size, (unsigned long)s->io.buffer_size,
      (unsigned long)(s->io.period_size ? s->io.buffer_size / s->io.period_size
                                        : 0),
      (unsigned long)s->avail_min, (unsigned long)s->start_threshold);
}

static snd_pcm_sframes_t sink_transfer(snd_pcm_ioplug_t *io,
                                       const snd_pcm_channel_area_t *areas,
                                       snd_pcm_uframes_t offset,
                                       snd_pcm_uframes_t size) {
  Sink *s = io->private_data;
  long long t = now_ns();
  write_header(s);
  // What the card holds once this block is in: never above its buffer,
  // since ALSA only offers the room the pointer has freed.
  unsigned long long held = s->written + size - played(s);
  if (held > s->max_held) s->max_held = held;
  unsigned flip = io->format == SND_PCM_FORMAT_U16_LE ? 0x8000u : 0;
  for (snd_pcm_uframes_t i = 0; i < size; i++) {
    for (unsigned c = 0; c < 2; c++) {
      const snd_pcm_channel_area_t *a = &areas[c < io->channels ? c : 0];
      const uint8_t *p =
          (const uint8_t *)a->addr + (a->first + (offset + i) * a->step) / 8;
      uint16_t v = (uint16_t)(p[0] | p[1] << 8) ^ flip;
      uint8_t le[2] = {(uint8_t)(v & 0xff), (uint8_t)(v >> 8)};
      if (record(&s->samples, le, 2) < 0) return -ENOMEM;
    }
  }
  recordf(&s->blocks, "%lld %llu %lu %llu\n", t, s->total, (unsigned long)size,
          held - size);
  s->written += size;
  s->total += size;
  return size;
}

static int sink_sw_params(snd_pcm_ioplug_t *io, snd_pcm_sw_params_t *params) {
  Sink *s = io->private_data;
  snd_pcm_sw_params_get_avail_min(params, &s->avail_min);
  snd_pcm_sw_params_get_start_threshold(params, &s->start_threshold);
  snd_pcm_sw_params_get_boundary(params, &s->boundary);
  return 0;
}

// The descriptor is always writable; whether the application may write is
// the room the clock has freed, against its avail_min.
static int sink_poll_revents(snd_pcm_ioplug_t *io, struct pollfd *pfd,
                             unsigned int nfds, unsigned short *revents) {
  Sink *s = io->private_data;
  (void)pfd;
  (void)nfds;
  snd_pcm_sframes_t avail = snd_pcm_avail_update(io->pcm);
  if (avail < 0)
    *revents = POLLERR;
  else
    *revents = (snd_pcm_uframes_t)avail >= (s->avail_min ? s->avail_min : 1)
                   ? POLLOUT
                   : 0;
  return 0;
}

static void save(const char *path, const Record *r) {
  FILE *f = path ? fopen(path, "wb") : NULL;
  if (!f) return;
  fwrite(r->data, 1, r->used, f);
  fclose(f);
}

static int sink_close(snd_pcm_ioplug_t *io) {
  Sink *s = io->private_data;
  write_header(s);
  recordf(&s->blocks, "# end underruns %ld missing %llu max_held %llu\n",
          s->underruns, s->missing, s->max_held);
  save(s->blocks_path, &s->blocks);
  save(s->samples_path, &s->samples);
  if (io->poll_fd >= 0) close(io->poll_fd);
  free(s->blocks.data);
  free(s->samples.data);
  free(s->blocks_path);
  free(s->samples_path);
  free(s);
  return 0;
}

static const snd_pcm_ioplug_callback_t callbacks = {
    .start = sink_start,
    .stop = sink_stop,
    .pointer = sink_pointer,
    .transfer = sink_transfer,
    .close = sink_close,
    .sw_params = sink_sw_params,
    .prepare = sink_prepare,
    .poll_revents = sink_poll_revents,
};

SND_PCM_PLUGIN_DEFINE_FUNC(iontide_sink) {
  const char *samples = NULL, *blocks = NULL;
  snd_config_iterator_t i, next;
  (void)root;
  snd_config_for_each(i, next, conf) {
    snd_config_t *n = snd_config_iterator_entry(i);
    const char *id;
    if (snd_config_get_id(n, &id) < 0) continue;
    if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint"))
      continue;
    if (!strcmp(id, "samples") && snd_config_get_string(n, &samples) >= 0)
      continue;
    if (!strcmp(id, "blocks") && snd_config_get_string(n, &blocks) >= 0)
      continue;
    SNDERR("iontide_sink: unknown field %s", id);
    return -EINVAL;
  }
  if (stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;
  Sink *s = calloc(1, sizeof *s);
  if (!s) return -ENOMEM;
  s->started_ns = -1;
  if (samples) s->samples_path = strdup(samples);
  if (blocks) s->blocks_path = strdup(blocks);
  s->io.version = SND_PCM_IOPLUG_VERSION;
  s->io.name = "Ion Tide latency sink";
  s->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA | SND_PCM_IOPLUG_FLAG_MONOTONIC;
  s->io.poll_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  s->io.poll_events = POLLOUT;
  s->io.callback = &callbacks;
  s->io.private_data = s;
  int err = snd_pcm_ioplug_create(&s->io, name, stream, mode);
  if (err < 0) {
    free(s->samples_path);
    free(s->blocks_path);
    if (s->io.poll_fd >= 0) close(s->io.poll_fd);
    free(s);
    return err;
  }
  static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
  static const unsigned int formats[] = {SND_PCM_FORMAT_S16_LE,
                                         SND_PCM_FORMAT_U16_LE};
  snd_pcm_ioplug_set_param_list(&s->io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
  snd_pcm_ioplug_set_param_list(&s->io, SND_PCM_IOPLUG_HW_FORMAT, 2, formats);
  snd_pcm_ioplug_set_param_minmax(&s->io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2);
  snd_pcm_ioplug_set_param_minmax(&s->io, SND_PCM_IOPLUG_HW_RATE, 8000, 96000);
  snd_pcm_ioplug_set_param_minmax(&s->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64,
                                  1 << 20);
  snd_pcm_ioplug_set_param_minmax(&s->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024);
  snd_pcm_ioplug_set_param_minmax(&s->io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 128,
                                  1 << 24);
  *pcmp = s->io.pcm;
  return 0;
}

SND_PCM_PLUGIN_SYMBOL(iontide_sink);
