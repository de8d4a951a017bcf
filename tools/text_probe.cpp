// Prints where text printed with a datafile's font puts ink, so end-to-end
// tests can find the game's big messages on a screenshot.
//
//   text_probe DATAFILE INDEX TEXT
//
// Output: "W H" (the text's cell size), then H rows of W characters, '#' for
// ink and '.' for the cell background.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: text_probe DATAFILE INDEX TEXT\n");
    return 2;
  }
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
  set_color_depth(16);
  DATAFILE *dat = load_datafile(argv[1]);
  if (!dat) {
    fprintf(stderr, "%s: cannot load\n", argv[1]);
    return 1;
  }
  int index = atoi(argv[2]), count = 0;
  while (dat[count].type != DAT_END) count++;
  if (index < 0 || index >= count || dat[index].type != DAT_FONT) {
    fprintf(stderr, "%s: object %d is not a font\n", argv[1], index);
    return 1;
  }
  FONT *f = static_cast<FONT *>(dat[index].dat);
  int w = text_length(f, argv[3]), h = text_height(f);
  BITMAP *bmp = create_bitmap(w, h);
  clear_bitmap(bmp);
  textout_ex(bmp, f, argv[3], 0, 0, makecol(255, 255, 255), 0);
  printf("%d %d\n", w, h);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) putchar(getpixel(bmp, x, y) ? '#' : '.');
    putchar('\n');
  }
  destroy_bitmap(bmp);
  unload_datafile(dat);
  return 0;
}
END_OF_MAIN()
