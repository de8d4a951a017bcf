// Ion Tide's entry point: start-up, the menu flow, shutdown.
#include <allegro.h>

#include <cerrno>
#include <cstdlib>

#include "app/display.h"
#include "app/menu_flow.h"
#include "app/sound_settings.h"
#include "app/timers.h"
#include "music/music.h"

int main() {
  install_allegro(SYSTEM_AUTODETECT, &errno, atexit);
  install_timer();
  install_game_timers();
  install_keyboard();
  reserve_voices(64, -1);
  install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr);
  load_sound_settings();
  set_display_mode(DISPLAY_MENU);
  run_menu_flow();
  music_stop();
  music_shutdown();
  allegro_exit();
  return 0;
}
END_OF_MAIN()
