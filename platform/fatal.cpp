// The ways the game stops for good, each ending the process with status 1.
#include "platform/fatal.h"

#include <allegro.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/display.h"

// What runs before a fatal stop exits; null until the entry point sets it.
static void (*fatal_cleanup)() = nullptr;

void set_fatal_stop_cleanup(void (*cleanup)()) { fatal_cleanup = cleanup; }

static void run_cleanup() {
  // Cleared first, so that a stop from inside the cleanup cannot loop.
  void (*cleanup)() = fatal_cleanup;
  fatal_cleanup = nullptr;
  if (cleanup) cleanup();
  // A text mode or allegro_exit must find Allegro's own screen.
  close_display();
}

// Whether two descriptors are one open file (a terminal, one log).
static bool same_file(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void stop_for_missing_file(const char *name, const char *reason) {
  run_cleanup();
  set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
  char text[512];
  if (reason)
    snprintf(text, sizeof text, "Ion Tide cannot load %s: %s\n", name, reason);
  else
    snprintf(text, sizeof text, "Ion Tide cannot load %s\n", name);
  // Also on standard error, where a launcher or a terminal reads it and
  // where the box cannot show (no xmessage). Allegro prints its message on
  // standard output too: when both go to one place, once is enough.
  if (!same_file(STDOUT_FILENO, STDERR_FILENO)) fputs(text, stderr);
  allegro_message("%s", text);
  allegro_exit();
  exit(1);
}

void stop_with_message(const char *message) {
  run_cleanup();
  allegro_message("%s", message);
  allegro_exit();
  exit(1);
}

void stop_at_start(const char *what, const char *fallback) {
  run_cleanup();
  const char *reason = allegro_error[0] ? allegro_error : fallback;
  fprintf(stderr, "Ion Tide cannot start: %s: %s\n", what, reason);
  allegro_exit();
  exit(1);
}
