// A stand-in sound card that records the samples the game starts.
#include "tests/support/sound_recorder.h"

namespace test_support {

namespace {

enum { kVoices = 8 };

struct Voice {
  PlayedSample settings;
};

Voice voices[kVoices];
std::vector<PlayedSample> started;

int no_detect(int) { return TRUE; }
int no_init(int, int) { return 0; }
void no_exit(int) {}
int no_mixer_volume(int) { return 0; }
int no_get_mixer_volume() { return 0; }
int no_buffer_size() { return 0; }
void init_voice(int voice, const SAMPLE *sample) {
  voices[voice].settings = {sample, 255, 128, sample->freq, false};
}
void no_voice(int) {}
void start_voice(int voice) { started.push_back(voices[voice].settings); }
void loop_voice(int voice, int playmode) {
  voices[voice].settings.looped = (playmode & PLAYMODE_LOOP) != 0;
}
// Every sample is over at once, so its voice is free for the next.
int get_position(int) { return -1; }
void no_set(int, int) {}
int no_get(int) { return 0; }
void set_volume(int voice, int volume) {
  voices[voice].settings.volume = volume;
}
void set_pan(int voice, int pan) { voices[voice].settings.pan = pan; }
void set_frequency(int voice, int frequency) {
  voices[voice].settings.frequency = frequency;
}
void no_sweep(int, int, int) {}

// Voice calls that a started sample needs answered; the rest do nothing.
DIGI_DRIVER make_recording_driver() {
  DIGI_DRIVER d = {};
  d.id = 0;
  d.name = d.desc = d.ascii_name = "sample recorder";
  d.voices = d.max_voices = d.def_voices = kVoices;
  d.detect = no_detect;
  d.init = no_init;
  d.exit = no_exit;
  d.set_mixer_volume = no_mixer_volume;
  d.get_mixer_volume = no_get_mixer_volume;
  d.buffer_size = no_buffer_size;
  d.init_voice = init_voice;
  d.release_voice = no_voice;
  d.start_voice = start_voice;
  d.stop_voice = no_voice;
  d.loop_voice = loop_voice;
  d.get_position = get_position;
  d.set_position = no_set;
  d.get_volume = no_get;
  d.set_volume = set_volume;
  d.ramp_volume = no_sweep;
  d.stop_volume_ramp = no_voice;
  d.get_frequency = no_get;
  d.set_frequency = set_frequency;
  d.sweep_frequency = no_sweep;
  d.stop_frequency_sweep = no_voice;
  d.get_pan = no_get;
  d.set_pan = set_pan;
  d.sweep_pan = no_sweep;
  d.stop_pan_sweep = no_voice;
  d.set_echo = no_sweep;
  d.set_tremolo = no_sweep;
  d.set_vibrato = no_sweep;
  return d;
}

DIGI_DRIVER recording_driver = make_recording_driver();
DIGI_DRIVER *silent_driver = nullptr;

}  // namespace

SoundRecorder::SoundRecorder() : saved_digi_card_(digi_card) {
  // Allegro's sound module with no card, then the recorder in the card's
  // place: Allegro hands it the voices that play_sample allocates.
  if (install_sound(DIGI_NONE, MIDI_NONE, nullptr) != 0) return;
  silent_driver = digi_driver;
  digi_driver = &recording_driver;
  started.clear();
  installed_ = true;
}

SoundRecorder::~SoundRecorder() {
  if (installed_) {
    digi_driver = silent_driver;
    remove_sound();
  }
  digi_card = saved_digi_card_;
  started.clear();
}

const std::vector<PlayedSample> &SoundRecorder::played() const {
  return started;
}

}  // namespace test_support
