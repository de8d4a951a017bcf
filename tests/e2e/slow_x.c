/* A slow X server for the end-to-end tests, loaded with LD_PRELOAD into the
 * game: every look at the event queue and every picture put to the display
 * takes a few milliseconds more. Allegro's X driver makes those calls with
 * its display lock held, so the lock is held most of the time, as on a
 * loaded machine: a signal then nearly always lands while it is held.
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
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

int XPutImage(Display *display, Drawable d, GC gc, XImage *image, int sx,
              int sy, int dx, int dy, unsigned int w, unsigned int h) {
  static int (*real)(Display *, Drawable, GC, XImage *, int, int, int, int,
                     unsigned int, unsigned int);
  if (!real)
    real = (int (*)(Display *, Drawable, GC, XImage *, int, int, int, int,
                    unsigned int, unsigned int))dlsym(RTLD_NEXT, "XPutImage");
  linger();
  return real(display, d, gc, image, sx, sy, dx, dy, w, h);
}

Bool XShmPutImage(Display *display, Drawable d, GC gc, XImage *image, int sx,
                  int sy, int dx, int dy, unsigned int w, unsigned int h,
                  Bool send_event) {
  static Bool (*real)(Display *, Drawable, GC, XImage *, int, int, int, int,
                      unsigned int, unsigned int, Bool);
  if (!real)
    real = (Bool(*)(Display *, Drawable, GC, XImage *, int, int, int, int,
                    unsigned int, unsigned int, Bool))dlsym(RTLD_NEXT,
                                                            "XShmPutImage");
  linger();
  return real(display, d, gc, image, sx, sy, dx, dy, w, h, send_event);
}
