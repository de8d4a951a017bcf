// The software mixer: voices, ramps, fades, loops and cubic interpolation.
#include "music/mixer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "music/sequencer.h"

namespace {

const double kFixedOne = 4294967296.0;  // 1 << 32

// One frame of the module's unsigned PCM as -1..1.
float pcm_frame(const SAMPLE &smp, int i) {
  if (smp.bits == 16)
    return (static_cast<const unsigned short *>(smp.data)[i] - 32768) /
           32768.0f;
  return (static_cast<const unsigned char *>(smp.data)[i] - 128) / 128.0f;
}

void prepare_sample(MixSample *ms, const SAMPLE_INFO &info, const SAMPLE &smp) {
  memset(ms, 0, sizeof *ms);
  int length = info.length;
  if (length <= 0 || !smp.data || (smp.bits != 8 && smp.bits != 16)) return;
  ms->length = length;
  ms->looped = (info.loop_flags & 3) && info.loop_end > info.loop_start &&
               info.loop_end <= length && info.loop_start >= 0;
  ms->pingpong = ms->looped && (info.loop_flags & 2);
  ms->loop_start = ms->looped ? info.loop_start : 0;
  ms->loop_end = ms->looped ? info.loop_end : length;
  int loop_length = ms->loop_end - ms->loop_start;
  ms->end = !ms->looped    ? length
            : ms->pingpong ? ms->loop_end + loop_length
                           : ms->loop_end;
  ms->block = static_cast<float *>(calloc(ms->end + 4, sizeof(float)));
  if (!ms->block) {
    ms->end = 0;
    return;
  }
  ms->frames = ms->block + 1;
  int stored = ms->looped ? ms->loop_end : length;
  for (int i = 0; i < stored; i++) ms->frames[i] = pcm_frame(smp, i);
  if (ms->pingpong)  // the loop played backwards, so playback only goes on
    for (int k = 0; k < loop_length; k++)
      ms->frames[ms->loop_end + k] = ms->frames[ms->loop_end - 1 - k];
  if (ms->looped) {  // the frames after the end are the loop's start again
    int span = ms->end - ms->loop_start;
    for (int k = 0; k < 3; k++)
      ms->frames[ms->end + k] = ms->frames[ms->loop_start + k % span];
  } else {  // the last frame held, for the ramp that follows the end
    for (int k = 0; k < 3; k++)
      ms->frames[ms->end + k] = ms->frames[length - 1];
  }
}

void set_targets(MixVoice *v, float left, float right, int ramp) {
  v->target_left = left;
  v->target_right = right;
  // Unchanged gains need no ramp: the fast path mixes them.
  if (ramp <= 1 || (left == v->left && right == v->right)) {
    v->left = left;
    v->right = right;
    v->ramp = 0;
    return;
  }
  v->ramp = ramp;
  v->d_left = (left - v->left) / ramp;
  v->d_right = (right - v->right) / ramp;
}

bool audible(const MixVoice &v) {
  return v.active && (v.left != 0.0f || v.right != 0.0f ||
                      v.target_left != 0.0f || v.target_right != 0.0f);
}

// Hands a sounding voice to the fade slot, which ramps it to silence.
void fade_out(Mixer *mx, int c) {
  MixVoice *v = &mx->voices[c];
  if (audible(*v)) {
    mx->fading[c] = *v;
    mx->fading[c].tail = 0;
    set_targets(&mx->fading[c], 0.0f, 0.0f, mx->ramp_frames);
  }
  v->active = false;
}

// Cubic (Catmull-Rom) value at `pos` between the frames around it.
inline float cubic_at(const float *d, uint64_t pos) {
  uint32_t i = static_cast<uint32_t>(pos >> 32);
  float t = static_cast<float>(static_cast<uint32_t>(pos)) * 2.3283064e-10f;
  float y0 = d[static_cast<int>(i) - 1], y1 = d[i], y2 = d[i + 1],
        y3 = d[i + 2];
  float a = 0.5f * (3.0f * (y1 - y2) + y3 - y0);
  float b = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
  float c = 0.5f * (y2 - y0);
  return ((a * t + b) * t + c) * t + y1;
}

#if defined(__SSE2__)
// Four frames at steady gains, pos .. pos + 3 step, added into out[0..7]:
// each lane does cubic_at's operations in its order, so the result is the
// same to the bit as four calls of it.
inline void mix_four(const float *d, uint64_t pos, uint64_t step, float left,
                     float right, float *out) {
  uint64_t p1 = pos + step, p2 = p1 + step, p3 = p2 + step;
  __m128 y0 = _mm_loadu_ps(d + static_cast<int>(pos >> 32) - 1);
  __m128 y1 = _mm_loadu_ps(d + static_cast<int>(p1 >> 32) - 1);
  __m128 y2 = _mm_loadu_ps(d + static_cast<int>(p2 >> 32) - 1);
  __m128 y3 = _mm_loadu_ps(d + static_cast<int>(p3 >> 32) - 1);
  _MM_TRANSPOSE4_PS(y0, y1, y2, y3);  // lane k: the frames around frame k
  __m128 t =
      _mm_mul_ps(_mm_set_ps(static_cast<float>(static_cast<uint32_t>(p3)),
                            static_cast<float>(static_cast<uint32_t>(p2)),
                            static_cast<float>(static_cast<uint32_t>(p1)),
                            static_cast<float>(static_cast<uint32_t>(pos))),
                 _mm_set1_ps(2.3283064e-10f));
  __m128 half = _mm_set1_ps(0.5f);
  __m128 a = _mm_mul_ps(
      half,
      _mm_sub_ps(
          _mm_add_ps(_mm_mul_ps(_mm_set1_ps(3.0f), _mm_sub_ps(y1, y2)), y3),
          y0));
  __m128 b =
      _mm_sub_ps(_mm_add_ps(_mm_sub_ps(y0, _mm_mul_ps(_mm_set1_ps(2.5f), y1)),
                            _mm_mul_ps(_mm_set1_ps(2.0f), y2)),
                 _mm_mul_ps(half, y3));
  __m128 c = _mm_mul_ps(half, _mm_sub_ps(y2, y0));
  __m128 s = _mm_add_ps(
      _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, t), b), t), c),
                 t),
      y1);
  __m128 l = _mm_mul_ps(s, _mm_set1_ps(left));
  __m128 r = _mm_mul_ps(s, _mm_set1_ps(right));
  _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_unpacklo_ps(l, r)));
  _mm_storeu_ps(out + 4,
                _mm_add_ps(_mm_loadu_ps(out + 4), _mm_unpackhi_ps(l, r)));
}
#endif

// Frames of a voice's tail: its last level falling linearly to silence.
void mix_tail(MixVoice *v, float *out, int frames, int tail_frames) {
  const float scale = 1.0f / static_cast<float>(tail_frames);
  for (int k = 0; k < frames && v->tail > 0; k++) {
    float g = static_cast<float>(--v->tail) * scale;
    out[2 * k] += v->tail_left * g;
    out[2 * k + 1] += v->tail_right * g;
  }
}

// Mixes up to `frames` frames; returns how many it mixed before the voice
// ended (all of them when it still sounds).
int mix_voice(MixVoice *v, float *out, int frames, bool fading,
              int tail_frames) {
  const MixSample *ms = v->sample;
  const float *d = ms->frames;
  const uint64_t end = static_cast<uint64_t>(ms->end) << 32;
  const uint64_t loop = static_cast<uint64_t>(ms->end - ms->loop_start) << 32;
  const uint64_t step = v->step;
  uint64_t pos = v->pos;
  float left = v->left, right = v->right;
  int n = 0;
  while (n < frames) {
    if (pos >= end) {
      if (!ms->looped) {
        // The sound runs out: its last level ramps down instead of
        // dropping to silence.
        // (The last frame mixed: a step changed since may point past it.)
        uint64_t at = pos >= step ? pos - step : 0;
        if (at >= end) at = end - (1ULL << 32);
        float last = cubic_at(d, at);
        v->tail_left = last * left;
        v->tail_right = last * right;
        v->tail =
            v->tail_left != 0.0f || v->tail_right != 0.0f ? tail_frames : 0;
        v->active = false;
        break;
      }
      do pos -= loop;
      while (pos >= end);
    }
    // A run of frames that neither reaches the end nor outlasts the ramp.
    uint64_t until_end = step ? (end - pos + step - 1) / step : frames;
    int count = frames - n;
    if (until_end < static_cast<uint64_t>(count))
      count = static_cast<int>(until_end);
    if (v->ramp > 0 && v->ramp < count) count = v->ramp;
    float *o = out + 2 * n;
    if (v->ramp > 0) {
      const float dl = v->d_left, dr = v->d_right;
      for (int k = 0; k < count; k++) {
        float smp = cubic_at(d, pos);
        o[2 * k] += smp * left;
        o[2 * k + 1] += smp * right;
        left += dl;
        right += dr;
        pos += step;
      }
      v->ramp -= count;
      if (v->ramp == 0) {
        left = v->target_left;
        right = v->target_right;
        if (fading) {
          v->active = false;
          break;
        }
      }
    } else {
      int k = 0;
#if defined(__SSE2__)
      for (; k + 4 <= count; k += 4, pos += 4 * step)
        mix_four(d, pos, step, left, right, o + 2 * k);
#endif
      for (; k < count; k++) {
        float smp = cubic_at(d, pos);
        o[2 * k] += smp * left;
        o[2 * k + 1] += smp * right;
        pos += step;
      }
    }
    n += count;
  }
  v->pos = pos;
  v->left = left;
  v->right = right;
  if (fading && v->ramp == 0 && left == 0.0f && right == 0.0f)
    v->active = false;
  return n;
}

}  // namespace

void mixer_init(Mixer *mx, const JGMOD *mod, int rate) {
  memset(mx, 0, sizeof *mx);
  mx->rate = rate > 0 ? rate : 44100;
  mx->ramp_frames = mx->rate / 700 > 1 ? mx->rate / 700 : 1;
  mx->tail_frames = mx->rate / 441 > 1 ? mx->rate / 441 : 1;
  mx->channels = mod->channel_count;
  // Half scale for a voice panned fully to one side, as the trackers' own
  // mixers give, so that two voices at full level on one side still fit;
  // past 16 channels the gain falls with the square root of the count.
  mx->channel_gain = mx->channels <= 16
                         ? 0.5f
                         : 2.0f / sqrtf(static_cast<float>(mx->channels));
  mx->sample_count = mod->sample_count;
  if (mx->sample_count > 0) {
    mx->samples =
        static_cast<MixSample *>(calloc(mx->sample_count, sizeof(MixSample)));
    if (!mx->samples) mx->sample_count = 0;
  }
  for (int s = 0; s < mx->sample_count; s++)
    prepare_sample(&mx->samples[s], mod->sample_infos[s], mod->samples[s]);
}

void mixer_free(Mixer *mx) {
  for (int s = 0; s < mx->sample_count; s++) free(mx->samples[s].block);
  free(mx->samples);
  mx->samples = nullptr;
  mx->sample_count = 0;
  mixer_silence(mx);
}

void mixer_apply(Mixer *mx, const Sequencer *seq, int tick_frames) {
  int ramp = mx->ramp_frames < tick_frames ? mx->ramp_frames : tick_frames;
  for (int c = 0; c < mx->channels; c++) {
    const SeqChannel &ch = seq->ch[c];
    MixVoice *v = &mx->voices[c];
    if (ch.stop || ch.trigger) fade_out(mx, c);
    if (ch.trigger && ch.sample >= 0 && ch.sample < mx->sample_count) {
      const MixSample *ms = &mx->samples[ch.sample];
      if (ms->end > 0 && ch.start >= 0 && ch.start < ms->end) {
        v->sample = ms;
        v->pos = static_cast<uint64_t>(ch.start) << 32;
        v->left = v->right = 0.0f;
        v->active = true;
      }
    }
    if (!v->active) continue;
    double step = ch.freq / mx->rate * kFixedOne;
    v->step = step > 0 ? static_cast<uint64_t>(step) : 0;
    float g = ch.gain * mx->channel_gain;
    set_targets(v, g * (255 - ch.out_pan) / 255.0f, g * ch.out_pan / 255.0f,
                ramp);
  }
}

void mixer_render(Mixer *mx, float *out, int frames) {
  for (int c = 0; c < mx->channels; c++) {
    MixVoice *pair[2] = {&mx->fading[c], &mx->voices[c]};
    for (int k = 0; k < 2; k++) {
      MixVoice *v = pair[k];
      if (v->tail > 0) mix_tail(v, out, frames, mx->tail_frames);
      if (!v->active) continue;
      int n = mix_voice(v, out, frames, k == 0, mx->tail_frames);
      if (n < frames && v->tail > 0 && !v->active)
        mix_tail(v, out + 2 * n, frames - n, mx->tail_frames);
    }
  }
}

void mixer_silence(Mixer *mx) {
  for (int c = 0; c < JGM_MAX_CHANNELS; c++) {
    mx->voices[c].active = false;
    mx->fading[c].active = false;
    mx->voices[c].tail = mx->fading[c].tail = 0;
  }
}

bool mixer_active(const Mixer *mx) {
  for (int c = 0; c < mx->channels; c++)
    if (audible(mx->voices[c]) || mx->fading[c].active ||
        mx->voices[c].tail > 0 || mx->fading[c].tail > 0)
      return true;
  return false;
}

int mixer_position(const Mixer *mx, int c) {
  const MixVoice &v = mx->voices[c];
  if (!v.active) return -1;
  int i = static_cast<int>(v.pos >> 32);
  const MixSample *ms = v.sample;
  if (i >= ms->end) {
    if (!ms->looped) return -1;
    i = ms->loop_start + (i - ms->loop_start) % (ms->end - ms->loop_start);
  }
  if (ms->pingpong && i >= ms->loop_end)
    i = ms->loop_end - 1 - (i - ms->loop_end);
  return i;
}
