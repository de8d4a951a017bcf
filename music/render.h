// Sequencer and mixer together: a module rendered to 16-bit stereo frames,
// ticks cut at exact frame positions. Both the live player and the offline
// tools render through this.
#pragma once

#include <cstdint>

#include "music/mixer.h"
#include "music/sequencer.h"

struct MusicRenderer {
  Sequencer seq;
  Mixer mixer;
  int rate;
  int tick_left;   // frames of the current tick still to render
  int tick_carry;  // remainder of the tick lengths so far
  bool stopping;   // the module ended; voices are fading
  bool done;       // the module ended and nothing sounds any more
  // Comparison only (render_music --whole-frame-ticks): every tick rounded
  // down to whole frames, as libxmp and libopenmpt time them, so their
  // renders line up with ours. The game keeps exact tick lengths.
  bool whole_frame_ticks;
  long long ticks;
  long long music_frames;  // frames rendered before the module ended
  // Called after each tick is decided, before its frames are rendered.
  void (*on_tick)(void *user, const MusicRenderer *r);
  void *user;
};

// Starts `mod` (see seq_start for `loop`) at `rate` frames a second.
void renderer_start(MusicRenderer *r, const JGMOD *mod, int loop, int rate);
void renderer_free(MusicRenderer *r);
// Writes `frames` stereo frames (left, right) scaled by `volume` 0..255;
// silence once the module is done.
void renderer_render(MusicRenderer *r, int16_t *out, int frames, int volume);
