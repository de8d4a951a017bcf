/* A slow X server for the end-to-end tests, loaded with LD_PRELOAD into the
 * game: every look at the event queue takes ten milliseconds more. Allegro's
 * X driver looks with its display lock held, from its input thread, so the
 * lock is held most of the time, as on a loaded machine: a signal then
 * nearly always lands while it is held.
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <time.h>

static void linger(void) {
  struct timespec pause = {0, 10 * 1000 * 1000};
  nanosleep(&pause, NULL);
}

int XPending(Display *display) {
  static int (*real)(Display *);
  if (!real) real = (int (*)(Display *))dlsym(RTLD_NEXT, "XPending");
  linger();
  return real(display);
}

int XEventsQueued(Display *display, int mode) {
  static int (*real)(Display *, int);
  if (!real) real = (int (*)(Display *, int))dlsym(RTLD_NEXT, "XEventsQueued");
  linger();
  return real(display, mode);
}
