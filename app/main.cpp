// Ion Tide's entry point: start-up, the menu flow, shutdown.
#include <allegro.h>
#include <xalleg.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "music/music.h"
#include "music/output.h"
#include "platform/display.h"
#include "platform/fatal.h"
#include "platform/pad.h"
#include "platform/termination.h"
#include "platform/timers.h"
#include "settings/sound_settings.h"
#include "ui/menu_flow.h"

// The music player's output thread must be gone before the process exits.
static void stop_music_player() {
  music_stop();
  music_shutdown();
}

// Allegro's X driver leaves no error text when the display cannot be
// opened; this names the likely cause for the player.
static const char *no_system_reason() {
  static char text[160];
  const char *display = getenv("DISPLAY");
  if (!display || !display[0]) return "no display to open (DISPLAY is not set)";
  snprintf(text, sizeof text,
           "the display %.60s refused the connection or cannot be reached",
           display);
  return text;
}

int main() {
  set_fatal_stop_cleanup(stop_music_player);
  // The X window's class, named by the desktop entry's StartupWMClass.
  xwin_set_window_name("iontide", "IonTide");
  // Without a system driver (no display reachable) every later step would
  // run on a null driver: stop with the reason instead.
  if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0)
    stop_at_start("Allegro", no_system_reason());
  install_termination_handler();  // in place of Allegro's, which may abort
  if (install_timer() != 0) stop_at_start("the timer", "no timer driver");
  install_game_timers();
  if (install_keyboard() != 0)
    stop_at_start("the keyboard", "no keyboard driver");
  install_pad();  // a gamepad if one is there; none changes nothing
  reserve_voices(64, -1);
  configure_sound_output();  // short driver buffers: heard as drawn
  install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr);
  music_register_check();
  // The loads name the file that memory ran out for; anywhere else, running
  // out ends the game with a message and status 1, not an abort.
  try {
    load_sound_settings();
    set_display_mode(DISPLAY_MENU);
    run_menu_flow();
  } catch (const std::bad_alloc &) {
    stop_with_message("Ion Tide ran out of memory");
  }
  stop_music_player();
  close_display();
  allegro_exit();
  return 0;
}
END_OF_MAIN()
