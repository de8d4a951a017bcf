// The sound output's buffering: the driver's fragments and the music
// stream's buffers, kept short so that what is drawn is heard in the same
// or the next frame, and what the player measures of it.
#pragma once

struct JGMOD;

enum {
  // Allegro's ALSA driver: three fragments of 512 frames (34.8 ms at
  // 44.1 kHz) instead of its default five of 1024 (116 ms). Its background
  // thread writes at most one fragment each time it wakes, every 10 ms and
  // a little more, and ALSA starts the card once the first fragment is in.
  // A fragment of 11.6 ms lets the thread gain on the card at each wake, so
  // the card holds 20 ms in reserve 0.2 s after the start or a stall; at 448
  // frames (10.2 ms) the thread barely outpaces the card, which plays from
  // nearly empty for a second (tools/sound_latency measures both).
  OUTPUT_DRIVER_FRAGMENT_FRAMES = 512,
  OUTPUT_DRIVER_FRAGMENTS = 3,
  // The music stream's buffer: Allegro keeps two, one playing while the
  // other is filled, each at least a driver fragment (11.6 ms).
  MUSIC_STREAM_FRAMES = OUTPUT_DRIVER_FRAGMENT_FRAMES
};

// Sets the driver's buffering through Allegro's configuration, in memory
// (no file is read or written); call before install_sound.
void configure_sound_output();

// What the live output was given and how the music stream kept up.
struct SoundOutputReport {
  int rate;               // the mixer's frames a second
  int driver_fragment;    // frames of one driver fragment, as ALSA granted it
  int stream_frames;      // frames of one stream buffer
  int stream_buffers;     // buffers per stream half
  long fills;             // stream buffers filled so far
  double longest_gap_ms;  // longest time between two fills
};

// False without a live stream (no sound driver or no music_install).
bool sound_output_report(SoundOutputReport *report);

// What the player was asked to do, for the latency probe: the module, and
// how many of its frames had been rendered when it was asked (0 for a new
// module; where the music stops for a pause and goes on for a resume).
enum MusicEventKind { MUSIC_EVENT_PLAY, MUSIC_EVENT_PAUSE, MUSIC_EVENT_RESUME };
struct MusicEvent {
  MusicEventKind kind;
  const JGMOD *module;
  long long position;
};
// Called on the caller's thread, under the player's lock, each time a module
// starts, a playing module is paused or a paused one resumes. Null (the
// default) for none.
void set_music_event_hook(void (*hook)(const MusicEvent &event));
