/* A stand-in gamepad for the end-to-end tests, loaded with LD_PRELOAD into
 * the game: opening the pad's device (STAND_IN_PAD_DEVICE, /dev/input/js0 by
 * default) gives the read end of a pipe that Allegro's own Linux joystick
 * driver reads as a kernel joystick with 8 axes and 11 buttons, laid out as
 * an Xbox-style pad.  A thread writes the kernel's start-up records, then one
 * record for each line the test writes to the FIFO named by
 * STAND_IN_PAD_CONTROL: "axis N VALUE" or "button N VALUE".
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

enum { PAD_AXES = 8, PAD_BUTTONS = 11 };
static const char pad_name[] = "Ion Tide stand-in pad";

/* The read end handed to the game, -1 before the device is opened. */
static int pad_fd = -1;
/* The write end the feeding thread writes records into. */
static int feed_fd = -1;

static unsigned now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (unsigned)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

static void put_event(int type, int number, int value) {
  struct js_event e;
  e.time = now_ms();
  e.value = (short)value;
  e.type = (unsigned char)type;
  e.number = (unsigned char)number;
  if (write(feed_fd, &e, sizeof e) != (ssize_t)sizeof e) {
    /* A full pipe means the game stopped reading; nothing to do. */
  }
}

/* Reads the test's lines for as long as the game runs; a writer that closes
 * the FIFO may open it again. */
static void *feed(void *unused) {
  (void)unused;
  for (int i = 0; i < PAD_AXES; i++)
    put_event(JS_EVENT_INIT | JS_EVENT_AXIS, i, 0);
  for (int i = 0; i < PAD_BUTTONS; i++)
    put_event(JS_EVENT_INIT | JS_EVENT_BUTTON, i, 0);
  const char *control = getenv("STAND_IN_PAD_CONTROL");
  if (!control) return NULL;
  for (;;) {
    FILE *in = fopen(control, "r");
    if (!in) return NULL;
    char line[64], kind[16];
    int number, value;
    while (fgets(line, sizeof line, in)) {
      if (sscanf(line, "%15s %d %d", kind, &number, &value) != 3) continue;
      if (strcmp(kind, "axis") == 0 && number >= 0 && number < PAD_AXES)
        put_event(JS_EVENT_AXIS, number, value);
      else if (strcmp(kind, "button") == 0 && number >= 0 &&
               number < PAD_BUTTONS)
        put_event(JS_EVENT_BUTTON, number, value != 0);
    }
    fclose(in);
  }
}

static int is_pad_path(const char *path) {
  const char *device = getenv("STAND_IN_PAD_DEVICE");
  return path && strcmp(path, device ? device : "/dev/input/js0") == 0;
}

static int open_pad(void) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  fcntl(ends[0], F_SETFL, O_NONBLOCK);
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  pad_fd = ends[0];
  feed_fd = ends[1];
  pthread_t thread;
  pthread_create(&thread, NULL, feed, NULL);
  pthread_detach(thread);
  return pad_fd;
}

typedef int (*open_fn)(const char *, int, ...);

static int real_open(const char *name, const char *path, int flags, int mode) {
  open_fn next = (open_fn)dlsym(RTLD_NEXT, name);
  return next(path, flags, mode);
}

int open(const char *path, int flags, ...) {
  int mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, int);
    va_end(args);
  }
  if (is_pad_path(path)) return open_pad();
  return real_open("open", path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  int mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, int);
    va_end(args);
  }
  if (is_pad_path(path)) return open_pad();
  return real_open("open64", path, flags, mode);
}

typedef int (*close_fn)(int);

int close(int fd) {
  if (fd >= 0 && fd == pad_fd) pad_fd = -1;
  close_fn next = (close_fn)dlsym(RTLD_NEXT, "close");
  return next(fd);
}

typedef int (*ioctl_fn)(int, unsigned long, ...);

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void *arg = va_arg(args, void *);
  va_end(args);
  if (fd < 0 || fd != pad_fd) {
    ioctl_fn next = (ioctl_fn)dlsym(RTLD_NEXT, "ioctl");
    return next(fd, request, arg);
  }
  if (request == JSIOCGVERSION) {
    *(unsigned *)arg = JS_VERSION;
    return 0;
  }
  if (request == JSIOCGAXES) {
    *(unsigned char *)arg = PAD_AXES;
    return 0;
  }
  if (request == JSIOCGBUTTONS) {
    *(unsigned char *)arg = PAD_BUTTONS;
    return 0;
  }
  if (_IOC_TYPE(request) == 'j' && _IOC_NR(request) == _IOC_NR(JSIOCGNAME(0))) {
    size_t size = _IOC_SIZE(request);
    if (size > 0) {
      strncpy((char *)arg, pad_name, size);
      ((char *)arg)[size - 1] = 0;
    }
    return (int)strlen(pad_name);
  }
  errno = EINVAL;
  return -1;
}
