// Renders a module: ticks of the sequencer, frames of the mixer.
#include "music/render.h"

#include <cmath>
#include <cstring>

void renderer_start(MusicRenderer *r, const JGMOD *mod, int loop, int rate) {
  // Clears on_tick and user too, so a hook must be set after this call. With tick_left zero, the
  // first render decides a tick before mixing.
  memset(r, 0, sizeof *r);
  r->rate = rate > 0 ? rate : 44100;
  seq_start(&r->seq, mod, loop);
  mixer_init(&r->mixer, mod, r->rate);
}

void renderer_free(MusicRenderer *r) { mixer_free(&r->mixer); }

// Decides the next tick: the sequencer's state, then the mixer's voices.
static void next_tick(MusicRenderer *r) {
  if (r->seq.ended) {
    if (!r->stopping) {
      r->stopping = true;
      seq_tick(&r->seq);  // stops every voice
      mixer_apply(&r->mixer, &r->seq, r->mixer.ramp_frames);
      r->tick_left = r->mixer.ramp_frames;
    } else {
      r->done = !mixer_active(&r->mixer);
      r->tick_left = r->mixer.ramp_frames;
    }
    return;
  }
  seq_tick(&r->seq);
  if (r->whole_frame_ticks) r->tick_carry = 0;
  int frames = seq_tick_frames(&r->seq, r->rate, &r->tick_carry);
  if (frames < 1) frames = 1;
  mixer_apply(&r->mixer, &r->seq, frames);
  r->tick_left = frames;
  r->ticks++;
  if (r->on_tick) r->on_tick(r->user, r);
}

// Output below the knee (1 dB under full scale) passes unchanged; the rare
// peak above it bends smoothly towards full scale instead of being cut flat,
// so a song that the trackers' players keep just inside full scale does not
// click here.
static const float kKnee = 29204.0f;

static float soft_limit(float v) {
  const float room = 32767.0f - kKnee;
  float over = (v < 0.0f ? -v : v) - kKnee;
  float bent = kKnee + room * tanhf(over / room);
  return v < 0.0f ? -bent : bent;
}

void renderer_render(MusicRenderer *r, int16_t *out, int frames, int volume) {
  enum { kChunk = 512 };
  float mix[2 * kChunk];
  float scale = 32767.0f *
                (volume < 0     ? 0
                 : volume > 255 ? 255
                                : volume) /
                255.0f;
  while (frames > 0) {
    if (r->done) {
      memset(out, 0, sizeof(int16_t) * 2 * frames);
      return;
    }
    if (r->tick_left == 0) {
      next_tick(r);
      continue;
    }
    int n = frames < r->tick_left ? frames : r->tick_left;
    if (n > kChunk) n = kChunk;
    memset(mix, 0, sizeof(float) * 2 * n);
    mixer_render(&r->mixer, mix, n);
    for (int i = 0; i < 2 * n; i++) {
      float v = mix[i] * scale;
      if (v > kKnee || v < -kKnee) v = soft_limit(v);
      out[i] = static_cast<int16_t>(v + (v >= 0.0f ? 0.5f : -0.5f));
    }
    out += 2 * n;
    if (!r->stopping) r->music_frames += n;
    frames -= n;
    r->tick_left -= n;
  }
}
