// A stand-in sound card for the unit tests: Allegro's own sound module runs
// on a digital driver that plays nothing and keeps a list of every sample
// started, with the volume, pan and frequency it was started at.
#pragma once

#include <allegro.h>

#include <vector>

namespace test_support {

struct PlayedSample {
  const SAMPLE *sample;
  int volume;
  int pan;
  int frequency;  // in Hz, as the driver is asked to play it
  bool looped;
};

// Installs the recording driver for as long as the object lives.
class SoundRecorder {
 public:
  SoundRecorder();
  ~SoundRecorder();
  SoundRecorder(const SoundRecorder &) = delete;
  SoundRecorder &operator=(const SoundRecorder &) = delete;

  bool installed() const { return installed_; }
  // Every sample started since the recorder was installed, in order.
  const std::vector<PlayedSample> &played() const;

 private:
  bool installed_ = false;
  int saved_digi_card_;
};

}  // namespace test_support
