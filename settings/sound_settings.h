// The four persisted sound settings and their file, sound.opt.
#pragma once

extern int sound_off;  // master switch: 0 on
extern int music_off;  // 0 on
extern int sfx_off;    // 0 on
extern int volume;     // music volume 0..255

// Reads sound.opt in the working directory (defaults when it does not open).
void load_sound_settings();
// Writes sound.opt through a temporary file renamed over the old one.
void save_sound_settings();
