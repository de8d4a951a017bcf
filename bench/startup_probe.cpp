// Times the real game from its launch to its first menu frame: starts
// ./iontide in a folder on the current X display, watches the display's root
// window every couple of milliseconds, and takes the first capture that
// already shows the settled menu picture as the first menu frame.
//
//   startup_probe [--runs N] [--timeout SECONDS] GAME_DIR
//
// Needs a display whose root is plain black (Xvfb -br) and nothing else on it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

// A fingerprint of the root window's pixels, and whether any is not black.
struct Capture {
  double at;  // seconds since the launch
  uint64_t hash;
  bool drawn;
};

static Capture capture(Display *d, Window root, int w, int h,
                       Clock::time_point start) {
  Capture c = {0, 1469598103934665603ull, false};
  XImage *img = XGetImage(d, root, 0, 0, w, h, AllPlanes, ZPixmap);
  c.at = std::chrono::duration<double>(Clock::now() - start).count();
  if (!img) return c;
  size_t bytes = static_cast<size_t>(img->bytes_per_line) * img->height;
  const unsigned char *p = reinterpret_cast<unsigned char *>(img->data);
  for (size_t i = 0; i < bytes; i++) {
    c.hash = (c.hash ^ p[i]) * 1099511628211ull;
    if (p[i]) c.drawn = true;
  }
  XDestroyImage(img);
  return c;
}

// The peak resident memory of process `pid` so far, in kB (VmHWM), or -1.
static long game_peak_kb(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  FILE *f = fopen(path, "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, f))
    if (!strncmp(line, "VmHWM:", 6)) kb = atol(line + 6);
  fclose(f);
  return kb;
}

// One launch: seconds to the first menu frame, or -1; `peak_kb` gets the
// game's peak memory by then.
static double one_run(Display *d, const char *dir, double timeout,
                      long *peak_kb, double *poll_ms) {
  Window root = DefaultRootWindow(d);
  XWindowAttributes attr;
  XGetWindowAttributes(d, root, &attr);
  Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir) != 0) _exit(127);
    int null_fd = open("/dev/null", O_WRONLY);  // the drivers' chatter
    if (null_fd >= 0) {
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    execl("./iontide", "./iontide", static_cast<char *>(nullptr));
    _exit(127);
  }
  if (pid < 0) return -1;
  std::vector<Capture> seen;  // each picture once, with when it was first seen
  double settled_for = 0, last_at = 0;
  int polls = 0;
  while (true) {
    Capture c = capture(d, root, attr.width, attr.height, start);
    polls++;
    last_at = c.at;
    if (seen.empty() || c.hash != seen.back().hash) seen.push_back(c);
    settled_for = seen.back().drawn ? c.at - seen.back().at : 0;
    if (settled_for >= 1.0 || c.at > timeout) break;
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      break;
    }
    usleep(1000);
  }
  *poll_ms = polls > 1 ? last_at * 1e3 / polls : 0;
  if (pid > 0) {
    *peak_kb = game_peak_kb(pid);
    kill(pid, SIGTERM);
    usleep(200000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // The picture the game settled on, and when it was first seen.
  if (settled_for < 1.0 || seen.empty()) return -1;
  uint64_t final_hash = seen.back().hash;
  for (const Capture &c : seen)
    if (c.hash == final_hash) return c.at;
  return -1;
}

int main(int argc, char **argv) {
  int runs = 5;
  double timeout = 20;
  const char *dir = nullptr;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--runs") && i + 1 < argc)
      runs = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--timeout") && i + 1 < argc)
      timeout = atof(argv[++i]);
    else
      dir = argv[i];
  }
  if (!dir || runs < 1) {
    fprintf(stderr, "usage: startup_probe [--runs N] [--timeout S] GAME_DIR\n");
    return 2;
  }
  Display *d = XOpenDisplay(nullptr);
  if (!d) {
    fprintf(stderr, "startup_probe: cannot open the display\n");
    return 2;
  }
  std::vector<double> times;
  for (int r = 0; r < runs; r++) {
    long peak_kb = -1;
    double poll_ms = 0;
    double t = one_run(d, dir, timeout, &peak_kb, &poll_ms);
    if (t < 0) {
      fprintf(stderr, "startup_probe: run %d: no settled menu picture\n",
              r + 1);
      return 1;
    }
    printf(
        "run %d: first menu frame after %.1f ms (a capture every %.1f ms);"
        " the game's peak memory at the menu %ld kB\n",
        r + 1, t * 1e3, poll_ms, peak_kb);
    times.push_back(t);
    usleep(300000);  // the window is gone before the next launch
  }
  std::sort(times.begin(), times.end());
  printf(
      "start-up to the first menu frame: median %.1f ms, min %.1f, max %.1f"
      " (%d runs)\n",
      times[times.size() / 2] * 1e3, times.front() * 1e3, times.back() * 1e3,
      runs);
  XCloseDisplay(d);
  return 0;
}
