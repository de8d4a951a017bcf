// The sound settings and sound.opt: four integers separated by blanks.
#include "settings/sound_settings.h"

#include <cstdio>
#include <sstream>
#include <string>

#include "platform/safe_write.h"

int sound_off = 0;
int music_off = 0;
int sfx_off = 0;
int volume = 0;

void load_sound_settings() {
  std::string text;
  if (read_text_file("sound.opt", text) != TEXT_FILE_READ) {
    sfx_off = 0;
    music_off = 0;
    sound_off = 0;
    volume = 128;
    return;
  }
  // A failed read stops the reading; later fields keep what they held.
  std::istringstream in(text);
  int *fields[4] = {&sound_off, &music_off, &sfx_off, &volume};
  for (int *field : fields) {
    int value;
    if (!(in >> value)) break;
    *field = value;
  }
}

void save_sound_settings() {
  char text[64];
  int n = snprintf(text, sizeof text, "%d %d %d %d", sound_off, music_off,
                   sfx_off, volume);
  // Under the lock, a temporary file that a killed save left is no write in
  // progress.
  FileLock lock("sound.opt");
  if (lock.held()) remove_stale_temporaries("sound.opt");
  write_file_atomically("sound.opt", std::string(text, n));
}
