// A stop signal handed from its handler to a thread that ends the game
// safely.
#include "platform/termination.h"

#include <allegro.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <xalleg.h>

#include <cerrno>
#include <csignal>

// Allegro's lock of the X display (its XLOCK), exported but declared only in
// its internal headers.
extern "C" void _unix_lock_mutex(void *handle);

namespace {

const int stop_signals[] = {SIGTERM, SIGINT, SIGQUIT};

// Taken by every write of a player's file and, for good, by the stop.
pthread_mutex_t write_hold = PTHREAD_MUTEX_INITIALIZER;

// The handler writes the signal's number here; the stopping thread reads it.
int wake_pipe[2] = {-1, -1};

void on_stop_signal(int number) {
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(number);
  (void)!write(wake_pipe[1], &byte, 1);
  errno = saved;
}

// Puts back the video mode that Allegro's full screen switched to, as its
// own shutdown would; the X server keeps a switched mode after the game.
void give_back_video_mode() {
#ifdef ALLEGRO_XWINDOWS_WITH_XF86VIDMODE
  if (!_xwin.display) return;
#ifdef ALLEGRO_MULTITHREADED
  // Never released: whoever draws next waits, and the process ends first.
  if (_xwin.mutex) _unix_lock_mutex(_xwin.mutex);
#endif
  if (_xwin.num_modes > 0) {
    XF86VidModeLockModeSwitch(_xwin.display, _xwin.screen, False);
    if (_xwin.orig_modeinfo)
      XF86VidModeSwitchToMode(_xwin.display, _xwin.screen, _xwin.orig_modeinfo);
  }
  XSync(_xwin.display, False);
#endif
}

void *stop_when_told(void *) {
  unsigned char number;
  for (;;) {
    ssize_t n = read(wake_pipe[0], &number, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return nullptr;  // the pipe is gone: nothing can wake this thread
  }
  // A write under way finishes first; none starts after this.
  pthread_mutex_lock(&write_hold);
  give_back_video_mode();
  // The signal's own default action ends the process (SIGTERM gives 143,
  // SIGQUIT its core), without running the exit handlers, which would
  // shut Allegro down under the feet of the main thread.
  signal(number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
  _exit(128 + number);
}

}  // namespace

void install_termination_handler() {
  if (wake_pipe[0] >= 0) return;
  if (pipe2(wake_pipe, O_CLOEXEC) != 0) return;
  // The stopping thread takes none of the stop signals itself: a handler
  // that ran in it would find it busy.
  sigset_t stops, old;
  sigemptyset(&stops);
  for (int number : stop_signals) sigaddset(&stops, number);
  pthread_sigmask(SIG_BLOCK, &stops, &old);
  pthread_t thread;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  bool started = pthread_create(&thread, &attr, stop_when_told, nullptr) == 0;
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (!started) return;
  struct sigaction action = {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : stop_signals) sigaction(number, &action, nullptr);
}

TerminationHold::TerminationHold() { pthread_mutex_lock(&write_hold); }

TerminationHold::~TerminationHold() { pthread_mutex_unlock(&write_hold); }
