// Prints Allegro's built-in 8x8 font as bit rows, so end-to-end tests can read
// the HUD and menu texts off a screenshot.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main() {
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
  set_color_depth(16);
  BITMAP *cell = create_bitmap(8, 8);
  int white = makecol(255, 255, 255);
  for (int c = 32; c < 127; c++) {
    char text[2] = {static_cast<char>(c), 0};
    clear_bitmap(cell);
    textout_ex(cell, font, text, 0, 0, white, 0);
    printf("%d", c);
    for (int y = 0; y < 8; y++) {
      int bits = 0;
      for (int x = 0; x < 8; x++)
        if (getpixel(cell, x, y) != 0) bits |= 1 << (7 - x);
      printf(" %d", bits);
    }
    printf("\n");
  }
  destroy_bitmap(cell);
  return 0;
}
END_OF_MAIN()
