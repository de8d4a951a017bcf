// What the X desktop offers a window: the screen, the work area, the
// window manager's frame, and the full-screen request.
#pragma once

#include <X11/Xlib.h>

struct DesktopGeometry {
  int screen_width;
  int screen_height;
  // The work area (the screen less panels and docks), or the screen where
  // the desktop names none.
  int area_width;
  int area_height;
  // What the window manager's frame adds to a window's size; 0 without one.
  int frame_width;
  int frame_height;
  bool managed;  // a window manager runs
};

// Asks the X server (after install_allegro). Without a connection: Allegro's
// desktop resolution, unmanaged.
DesktopGeometry query_desktop();
// Asks the window manager to show `window` over the whole screen.
void ask_full_screen(Window window);
// The keys down now, one bit per X key code (XQueryKeymap); false without
// a connection.
bool read_keymap(char keys[32]);
// Whether an Alt key is down now; called with Allegro's X connection from
// its keyboard thread, which holds the connection's lock.
bool alt_is_down(Display *display);
