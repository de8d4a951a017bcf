// STUB: state-only music operations until the player plays.
#include <cstring>

#include "music/jgmod.h"
#include "music/music.h"
#include "music/player.h"


char music_error_text[256] = "";

static bool installed = false;
static bool playing = false;
static bool paused = false;
static int music_volume = 255;

int music_install(int) {
  installed = true;
  return 1;
}
void music_set_volume(int v) { music_volume = v < 0 ? 0 : v > 255 ? 255 : v; }
void music_play(JGMOD *module, int) {
  if (!module) return;
  playing = true;
  paused = false;
}
int music_is_playing() { return playing; }
void music_pause() { paused = playing; }
void music_resume() { paused = false; }
void music_stop() { playing = paused = false; }
void music_shutdown() {
  music_stop();
  installed = false;
}
void music_player_release(const JGMOD *) {}
