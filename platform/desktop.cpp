// The desktop's geometry through a connection of our own, so that the
// questions never wait on Allegro's lock; and the full-screen request.
#include "platform/desktop.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <allegro.h>

#include <ctime>

namespace {

// Our own connection to the display, opened at the first question.
Display *own_display = nullptr;
// The frame, once a window manager told it; -1 before.
int known_frame_width = -1;
int known_frame_height = -1;

Display *connection() {
  if (!own_display) own_display = XOpenDisplay(nullptr);
  return own_display;
}

// The CARDINAL values of a root or window property; the count read.
int read_cardinals(Display *dpy, Window window, const char *name, long *values,
                   int most) {
  Atom atom = XInternAtom(dpy, name, True);
  if (atom == None) return 0;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(dpy, window, atom, 0, most, False, AnyPropertyType,
                         &type, &format, &count, &after, &data) != Success)
    return 0;
  int n = 0;
  if (data && format == 32) {
    const long *longs = reinterpret_cast<const long *>(data);
    for (; n < most && n < static_cast<int>(count); n++) values[n] = longs[n];
  }
  if (data) XFree(data);
  return n;
}

bool window_manager_runs(Display *dpy) {
  long check = 0;
  return read_cardinals(dpy, DefaultRootWindow(dpy), "_NET_SUPPORTING_WM_CHECK",
                        &check, 1) == 1 &&
         check != 0;
}

void sleep_ms(int ms) {
  timespec t = {0, ms * 1000000L};
  nanosleep(&t, nullptr);
}

// The frame a window manager would put around a window: asked of it on a
// window that is never shown (_NET_REQUEST_FRAME_EXTENTS), 0 when it does
// not answer within a quarter of a second.
void learn_frame(Display *dpy) {
  Window root = DefaultRootWindow(dpy);
  Window probe = XCreateSimpleWindow(dpy, root, 0, 0, 64, 64, 0, 0, 0);
  XEvent request = {};
  request.xclient.type = ClientMessage;
  request.xclient.window = probe;
  request.xclient.message_type =
      XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  XSendEvent(dpy, root, False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(dpy);
  long extents[4] = {0, 0, 0, 0};
  int n = 0;
  for (int tries = 0; tries < 50 && n < 4; tries++) {
    sleep_ms(5);
    n = read_cardinals(dpy, probe, "_NET_FRAME_EXTENTS", extents, 4);
  }
  XDestroyWindow(dpy, probe);
  XFlush(dpy);
  known_frame_width = n == 4 ? static_cast<int>(extents[0] + extents[1]) : 0;
  known_frame_height = n == 4 ? static_cast<int>(extents[2] + extents[3]) : 0;
}

}  // namespace

DesktopGeometry query_desktop() {
  DesktopGeometry g = {};
  Display *dpy = connection();
  if (!dpy) {
    get_desktop_resolution(&g.screen_width, &g.screen_height);
    g.area_width = g.screen_width;
    g.area_height = g.screen_height;
    return g;
  }
  g.screen_width = DisplayWidth(dpy, DefaultScreen(dpy));
  g.screen_height = DisplayHeight(dpy, DefaultScreen(dpy));
  g.area_width = g.screen_width;
  g.area_height = g.screen_height;
  g.managed = window_manager_runs(dpy);
  if (!g.managed) return g;
  long area[4];
  if (read_cardinals(dpy, DefaultRootWindow(dpy), "_NET_WORKAREA", area, 4) ==
          4 &&
      area[2] > 0 && area[3] > 0) {
    g.area_width = static_cast<int>(area[2]);
    g.area_height = static_cast<int>(area[3]);
  }
  if (known_frame_width < 0) learn_frame(dpy);
  g.frame_width = known_frame_width;
  g.frame_height = known_frame_height;
  return g;
}

void ask_full_screen(Window window) {
  Display *dpy = connection();
  if (!dpy || window == None) return;
  XEvent request = {};
  request.xclient.type = ClientMessage;
  request.xclient.window = window;
  request.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
  request.xclient.format = 32;
  request.xclient.data.l[0] = 1;  // add
  request.xclient.data.l[1] =
      static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False));
  request.xclient.data.l[3] = 1;  // from a normal application
  XSendEvent(dpy, DefaultRootWindow(dpy), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(dpy);
}

bool alt_is_down(Display *dpy) {
  XkbStateRec state;
  if (!dpy || XkbGetState(dpy, XkbUseCoreKbd, &state) != Success) return false;
  return (state.mods & Mod1Mask) != 0;
}

bool read_keymap(char keys[32]) {
  Display *dpy = connection();
  if (!dpy) return false;
  XQueryKeymap(dpy, keys);
  return true;
}
