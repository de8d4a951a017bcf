// The music player's operations and its output: an Allegro audio stream kept
// full by a feeder thread of the player's own, so the music plays steadily
// whatever the game's main thread is doing. Without a sound driver every
// operation keeps its state only.
#include <allegro.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "music/jgmod.h"
#include "music/music.h"
#include "music/output.h"
#include "music/player.h"
#include "music/render.h"

char music_error_text[256] = "";
// Set with music_error_text by a module read that memory ran out for.
bool jgm_read_out_of_memory = false;

namespace {

// Everything below is shared with the feeder thread and guarded by `lock`.
std::mutex lock;
bool installed = false;
bool playing = false;  // from music_play to stop or the module's end
bool paused = false;
int music_volume = 255;
const JGMOD *current = nullptr;
MusicRenderer renderer;  // valid while `current` is set and streaming
bool renderer_live = false;
AUDIOSTREAM *stream = nullptr;
int stream_rate = 44100;
int stream_frames = MUSIC_STREAM_FRAMES;

// The latency probe's observer of music_play, music_pause and music_resume.
void (*event_hook)(const MusicEvent &) = nullptr;

void report_event(MusicEventKind kind) {
  if (!event_hook) return;
  long long position = renderer_live ? renderer.music_frames : 0;
  event_hook(MusicEvent{kind, current, position});
}

std::thread feeder;
std::atomic<bool> feeder_quit{false};

// How the feeder kept up, guarded by `lock`.
long fills = 0;
double longest_gap_ms = 0.0;
std::chrono::steady_clock::time_point last_fill;

void note_fill() {
  auto now = std::chrono::steady_clock::now();
  if (fills > 0) {
    double gap =
        std::chrono::duration<double, std::milli>(now - last_fill).count();
    if (gap > longest_gap_ms) longest_gap_ms = gap;
  }
  last_fill = now;
  fills++;
}

void drop_renderer() {
  if (renderer_live) renderer_free(&renderer);
  renderer_live = false;
}

// Stops the current module; the caller holds `lock`.
void stop_locked() {
  playing = paused = false;
  current = nullptr;
  drop_renderer();
}

// One stream buffer: the music, or silence when nothing plays.
void fill_buffer(void *buffer) {
  int16_t *frames = static_cast<int16_t *>(buffer);
  if (playing && !paused && renderer_live) {
    renderer_render(&renderer, frames, stream_frames, music_volume);
    if (renderer.done) {
      playing = false;
      current = nullptr;
      drop_renderer();
    }
  } else {
    memset(frames, 0, sizeof(int16_t) * 2 * stream_frames);
  }
  // Allegro's streams hold unsigned PCM.
  uint16_t *out = static_cast<uint16_t *>(buffer);
  for (int i = 0; i < 2 * stream_frames; i++) out[i] ^= 0x8000;
}

void feed_stream() {
  while (!feeder_quit.load()) {
    bool filled = false;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (void *buffer = get_audio_stream_buffer(stream)) {
        fill_buffer(buffer);
        free_audio_stream_buffer(stream);
        note_fill();
        filled = true;
      }
    }
    if (!filled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

int music_install(int voices) {
  (void)voices;  // the mixer needs one stream voice, whatever the count
  music_register_type();
  std::lock_guard<std::mutex> guard(lock);
  if (installed) return 1;
  installed = true;
  if (digi_card == DIGI_NONE) return -1;
  int rate = get_mixer_frequency();
  if (rate <= 0) return -1;
  // One driver fragment a buffer: Allegro makes each half of the stream at
  // least a fragment, so this is the shortest the music can be buffered.
  int fragment = digi_driver->buffer_size ? digi_driver->buffer_size() : 0;
  stream_frames = fragment > 0 ? fragment : MUSIC_STREAM_FRAMES;
  stream = play_audio_stream(stream_frames, 16, TRUE, rate, 255, 128);
  if (!stream) return -1;
  stream_rate = rate;
  fills = 0;
  longest_gap_ms = 0.0;
  feeder_quit = false;
  feeder = std::thread(feed_stream);
  return 1;
}

void music_set_volume(int v) {
  std::lock_guard<std::mutex> guard(lock);
  music_volume = v < 0 ? 0 : v > 255 ? 255 : v;
}

void music_play(JGMOD *module, int loop) {
  if (!module) return;
  std::lock_guard<std::mutex> guard(lock);
  stop_locked();
  current = module;
  playing = true;
  if (stream) {
    renderer_start(&renderer, module, loop, stream_rate);
    renderer_live = true;
  }
  report_event(MUSIC_EVENT_PLAY);
}

int music_is_playing() {
  std::lock_guard<std::mutex> guard(lock);
  return playing;
}

void music_pause() {
  std::lock_guard<std::mutex> guard(lock);
  if (playing && !paused) report_event(MUSIC_EVENT_PAUSE);
  paused = playing;
}

void music_resume() {
  std::lock_guard<std::mutex> guard(lock);
  if (paused) report_event(MUSIC_EVENT_RESUME);
  paused = false;
}

void music_stop() {
  std::lock_guard<std::mutex> guard(lock);
  stop_locked();
}

void music_shutdown() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stop_locked();
    if (!installed) return;
    installed = false;
  }
  // The feeder takes the lock itself: stop it without holding the lock.
  if (feeder.joinable()) {
    feeder_quit = true;
    feeder.join();
  }
  std::lock_guard<std::mutex> guard(lock);
  if (stream) stop_audio_stream(stream);
  stream = nullptr;
}

void music_player_release(const JGMOD *module) {
  std::lock_guard<std::mutex> guard(lock);
  if (module && module == current) stop_locked();
}

int music_volume_setting() {
  std::lock_guard<std::mutex> guard(lock);
  return music_volume;
}

int music_is_paused() {
  std::lock_guard<std::mutex> guard(lock);
  return paused;
}

void configure_sound_output() {
  static char text[128];
  int n = snprintf(text, sizeof text,
                   "[sound]\nalsa_fragsize = %d\nalsa_numfrags = %d\n",
                   OUTPUT_DRIVER_FRAGMENT_FRAMES, OUTPUT_DRIVER_FRAGMENTS);
  override_config_data(text, n);
}

bool sound_output_report(SoundOutputReport *report) {
  std::lock_guard<std::mutex> guard(lock);
  if (!stream) return false;
  report->rate = stream_rate;
  // Allegro's ALSA driver gives the period size that ALSA granted.
  report->driver_fragment =
      digi_driver && digi_driver->buffer_size ? digi_driver->buffer_size() : 0;
  report->stream_frames = stream->len;
  report->stream_buffers = stream->bufcount;
  report->fills = fills;
  report->longest_gap_ms = longest_gap_ms;
  return true;
}

void set_music_event_hook(void (*hook)(const MusicEvent &event)) {
  std::lock_guard<std::mutex> guard(lock);
  event_hook = hook;
}
