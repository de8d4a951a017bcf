// Small modules built in code and per-tick dumps of their playback, shared by
// the music tests.
#pragma once

#include <cmath>
#include <vector>

#include "authoring/songs/jgm_build.h"
#include "music/render.h"

namespace music_fixture {

// One channel's state after a tick, as the player computed it.
struct TickState {
  int order, row, tick;
  double freq;
  int volume;  // after tremolo/tremor
  int gain64;  // final loudness 0..64 (envelope, fadeout, global volume)
  int pan;
  int pos;  // the voice's sample position at the tick's start, -1 silent
  int global;
  int speed, tempo;
  int frames;  // length of the tick in frames
  bool ended;
};

struct Recorder {
  int channel;
  std::vector<TickState> ticks;
};

inline void record_tick(void *user, const MusicRenderer *r) {
  Recorder *rec = static_cast<Recorder *>(user);
  const SeqChannel &ch = r->seq.ch[rec->channel];
  TickState t;
  t.order = r->seq.played_order;
  t.row = r->seq.played_row;
  t.tick = r->seq.played_tick;
  t.freq = ch.freq;
  t.volume = ch.out_volume;
  t.gain64 = static_cast<int>(lround(ch.gain * 64.0));
  t.pan = ch.out_pan;
  t.pos = mixer_position(&r->mixer, rec->channel);
  t.global = r->seq.global_volume;
  t.speed = r->seq.speed;
  t.tempo = r->seq.tempo;
  t.frames = r->tick_left;
  t.ended = r->seq.ended;
  rec->ticks.push_back(t);
}

// Plays `m` at 44.1 kHz and records channel `channel` for up to `ticks`
// ticks (fewer when the module ends).
inline std::vector<TickState> run_ticks(const JGMOD *m, int ticks,
                                        int channel = 0, int loop = 0) {
  Recorder rec{channel, {}};
  MusicRenderer *r = new MusicRenderer;
  renderer_start(r, m, loop, 44100);
  r->on_tick = record_tick;
  r->user = &rec;
  std::vector<int16_t> buf(2 * 64);
  int guard = 0;
  while (static_cast<int>(rec.ticks.size()) < ticks && !r->done &&
         guard++ < 1000000)
    renderer_render(r, buf.data(), 64, 255);
  renderer_free(r);
  delete r;
  if (static_cast<int>(rec.ticks.size()) > ticks) rec.ticks.resize(ticks);
  return rec.ticks;
}

// Renders `frames` stereo frames of `m` at 44.1 kHz.
inline std::vector<int16_t> render(const JGMOD *m, int frames, int volume = 255,
                                   int loop = 0) {
  MusicRenderer *r = new MusicRenderer;
  renderer_start(r, m, loop, 44100);
  std::vector<int16_t> out(2 * frames);
  renderer_render(r, out.data(), frames, volume);
  renderer_free(r);
  delete r;
  return out;
}

// An 8-bit sample of `length` frames: a sawtooth, looped forward whole when
// `looped`.
inline int add_saw_sample(JGMOD *m, int length, bool looped) {
  std::vector<unsigned char> pcm(length);
  for (int i = 0; i < length; i++) pcm[i] = static_cast<unsigned char>(i * 7);
  int s = jgm_add_sample(m, pcm.data(), length, 8);
  if (looped) {
    m->sample_infos[s].loop_flags = 1;
    m->sample_infos[s].loop_end = length;
    m->samples[s].loop_end = length;
  }
  return s;
}

// A row of a one- or two-channel test pattern.
struct Cell {
  int note, sample, volume, command, parameter;
};

// One pattern of `rows` (channel 0, and channel 1 when given), one order, a
// looped saw sample and, XM-style, an instrument playing it.
inline JGMOD *module_of(int flags, int speed, const std::vector<Cell> &rows,
                        const std::vector<Cell> &second = {}) {
  int channels = second.empty() ? 1 : 2;
  JGMOD *m = jgm_new_module(channels, flags);
  m->speed = speed;
  add_saw_sample(m, 30000, true);
  if (flags & JGM_FLAG_XM) jgm_add_instrument(m, 0);
  int n = static_cast<int>(rows.size() > second.size() ? rows.size()
                                                       : second.size());
  int p = jgm_add_pattern(m, n);
  jgm_add_order(m, p);
  for (size_t r = 0; r < rows.size(); r++) {
    const Cell &c = rows[r];
    *jgm_note(m, p, r, 0) = {c.sample, c.note, c.volume, c.command,
                             c.parameter};
  }
  for (size_t r = 0; r < second.size(); r++) {
    const Cell &c = second[r];
    *jgm_note(m, p, r, 1) = {c.sample, c.note, c.volume, c.command,
                             c.parameter};
  }
  return m;
}

// Hz of a period-style note stored as Amiga period `p`.
inline int hz(int period) { return 3579546 / period; }
// Frequency of a quarter period, and of a linear period.
inline double amiga_freq(int quarter) { return 4.0 * 3579546 / quarter; }
inline double linear_freq(int period) {
  return 8363.0 * pow(2.0, (4608 - period) / 768.0);
}

}  // namespace music_fixture
