// Fuzzes the sound.opt reader: any file reads without fault, and the values
// read save and read back unchanged.
#include <cstdint>
#include <cstdio>

#include "fuzz/support.h"
#include "settings/sound_settings.h"

// Puts the input through load, save and load again, by way of sound.opt and the four setting
// globals that both calls share. The globals are zeroed before each load, so a value the loader
// leaves alone reads as 0 rather than as a leftover from the save or an earlier input.
static void clear_settings() { sound_off = music_off = sfx_off = volume = 0; }

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_enter_work_dir();
  fuzz_write_file("sound.opt", data, size);
  clear_settings();
  load_sound_settings();
  const int read[4] = {sound_off, music_off, sfx_off, volume};
  save_sound_settings();
  char expected[64];
  snprintf(expected, sizeof expected, "%d %d %d %d", read[0], read[1], read[2],
           read[3]);
  // The match is exact, so even a trailing newline fails: settings 0, 1, 0 and 200 must give "0 1
  // 0 200".
  if (fuzz_read_file("sound.opt") != expected)
    fuzz_fail("sound.opt was not saved as four numbers");
  clear_settings();
  load_sound_settings();
  const int again[4] = {sound_off, music_off, sfx_off, volume};
  for (int i = 0; i < 4; i++)
    if (read[i] != again[i]) fuzz_fail("sound.opt did not read back as saved");
  return 0;
}
