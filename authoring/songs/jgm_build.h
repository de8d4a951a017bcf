// Builds module records in code, for tools, songs and tests; the records are
// owned like read ones and freed by destroy_jgm_module.
#pragma once

#include "music/jgmod.h"

// A module with no samples, patterns or orders: speed 6, tempo 125, global
// volume 64, every channel centred. `flags` as in the module flags.
JGMOD *jgm_new_module(int channels, int flags);
// Appends a sample of `length` frames (`data` in the voices' unsigned PCM,
// length x bits / 8 bytes, copied; null gives silence). Returns its index.
int jgm_add_sample(JGMOD *m, const void *data, int length, int bits);
// Appends an instrument whose 96 notes all play `sample`. Returns its index.
int jgm_add_instrument(JGMOD *m, int sample);
// Appends an empty pattern of `rows` rows. Returns its index.
int jgm_add_pattern(JGMOD *m, int rows);
// Appends `pattern` to the order list.
void jgm_add_order(JGMOD *m, int pattern);
// The entry of `row` and `channel` in `pattern`.
NOTE_INFO *jgm_note(JGMOD *m, int pattern, int row, int channel);
