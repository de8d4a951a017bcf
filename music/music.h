// The music player's operations, as the game calls them.
#pragma once

#include <allegro.h>

struct JGMOD;

// The reason the last module read failed (empty when none has).
extern char music_error_text[256];

// Registers the 'JGM ' datafile object type; later calls do nothing.
void music_register_type();
// Has the datafile check read every 'JGM ' object through the module
// reader before Allegro loads its datafile (called once at start-up).
void music_register_check();
// Takes `voices` of the reserved digital voices for the music. 1 when ready
// (or already installed), -1 when the voices could not be had.
int music_install(int voices);
// Music loudness 0..255, clamped; applies at once and to later modules.
void music_set_volume(int volume);
// Stops whatever plays and plays `module` from its start; null is ignored.
void music_play(JGMOD *module, int loop);
// Nonzero from music_play until stopped or (loop 0) ended; also while paused.
int music_is_playing();
void music_pause();
void music_resume();
void music_stop();
// Stops the music and removes the player; harmless when not installed.
void music_shutdown();
