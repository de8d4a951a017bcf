// The song compiler: song notation text in, one JGM module object out.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "authoring/songs/notation.h"
#include "music/jgmod.h"
#include "platform/safe_write.h"

// Compiles the whole text in memory before the output is opened, so a song with an error leaves an
// existing output file as it was. Wrong usage exits with 2, a failure in a later step with 1.
int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: songc SONG-TEXT OUTPUT.jgm\n");
    return 2;
  }
  // SYSTEM_NONE sets Allegro up without a display, so songs compile on a machine that has no
  // screen.
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
  std::string text;
  if (!read_whole_file(argv[1], text)) {
    fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  std::string error;
  JGMOD *module = compile_song(text, argv[1], &error);
  if (!module) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  PACKFILE *out = pack_fopen(argv[2], F_WRITE);
  int failed = !out || write_jgm_module(out, module) != 0;
  if (out) pack_fclose(out);
  if (failed) {
    fprintf(stderr, "%s: cannot be written\n", argv[2]);
    // The packfile is closed by now; removing it keeps a half-written module from passing for a
    // finished one.
    remove(argv[2]);
    destroy_jgm_module(module);
    return 1;
  }
  printf(
      "%s: \"%s\", %d channels, %d orders, %d patterns, %d samples, %.1f s\n",
      argv[2], module->title, module->channel_count, module->order_count,
      module->pattern_count, module->sample_count, song_seconds(module));
  destroy_jgm_module(module);
  return 0;
}
END_OF_MAIN()
