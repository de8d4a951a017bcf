// Times the scaled present on a real X display: the 640x400 game picture
// copied to `screen` and shown enlarged in the game's window, uploaded line
// by line by Allegro's X driver, beside the same present into a memory
// bitmap of the window's size. Their difference is the X upload.
//
//   present_probe [--presents N]
//
// Runs on the current X display (Xvfb -screen 0 1920x1080x16 gives the
// 1280x800 window of a 1920x1080 desktop).
#include <allegro.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display.h"

using Clock = std::chrono::steady_clock;

// Milliseconds per present of `picture` to the current screen.
static double time_presents(BITMAP *picture, int presents) {
  auto t0 = Clock::now();
  for (int i = 0; i < presents; i++) {
    // A different picture each time, as a level's frames are.
    putpixel(picture, i % 640, 100, makecol(i & 255, 0, 0));
    blit(picture, screen, 0, 0, 0, 0, 640, 400);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() /
         presents;
}

int main(int argc, char **argv) {
  int presents = 500;
  for (int i = 1; i + 1 < argc; i += 2)
    if (!strcmp(argv[i], "--presents")) presents = atoi(argv[i + 1]);
  if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0) {
    fprintf(stderr, "present_probe: no X display\n");
    return 1;
  }
  set_display_mode(DISPLAY_GAME);
  int width = SCREEN_W, height = SCREEN_H;
  BITMAP *picture = create_bitmap(640, 400);
  for (int y = 0; y < 400; y++)
    for (int x = 0; x < 640; x++)
      putpixel(picture, x, y, makecol(x & 255, y & 255, (x ^ y) & 255));
  int factor = picture_factor(width, height);
  time_presents(picture, 20);
  double on_x = time_presents(picture, presents);
  BITMAP *window = create_bitmap(640 * factor, 400 * factor);
  close_display();
  show_pictures_on(window, 0, 0, factor, DISPLAY_GAME);
  time_presents(picture, 20);
  double in_memory = time_presents(picture, presents);
  close_display();
  printf("window %dx%d, factor %d, %d-bit, %d presents\n", width, height,
         factor, bitmap_color_depth(picture), presents);
  printf("present to the X window   %.3f ms\n", on_x);
  printf("present to memory         %.3f ms\n", in_memory);
  printf("X upload                  %.3f ms\n", on_x - in_memory);
  destroy_bitmap(window);
  destroy_bitmap(picture);
  return 0;
}
END_OF_MAIN()
