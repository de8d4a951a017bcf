// Renders a JGM module, or object N of a datafile, to a 16-bit stereo WAV
// file with the game's own sequencer and mixer; prints length and peak.
#include <allegro.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "music/jgmod.h"
#include "music/music.h"
#include "music/render.h"

// main picks one of two loading routes with is_jgm_file, pulls chunks from a MusicRenderer into
// one growing vector, then trims and measures that vector. The WAV is written last, and only if -o
// was given, so the whole result stays in memory until then. The loading route also decides how
// the module is released at the end. Bad usage exits with 2, later failures with 1.
static void usage() {
  fprintf(stderr,
          "usage: render_music INPUT [-n OBJECT] [-o OUT.wav] [-r RATE]\n"
          "                    [-v VOLUME] [-s MAX_SECONDS] [--loop]\n"
          "                    [--whole-frame-ticks]\n"
          "INPUT is a .jgm object or an Allegro datafile of 'JGM ' objects.\n"
          "--whole-frame-ticks rounds every tick down to whole frames, as\n"
          "libxmp and libopenmpt do, to compare with them; the game keeps\n"
          "each tick's exact length.\n");
  exit(2);
}

// Least significant byte first whatever the host's byte order: 44100 (0xAC44) goes out as 44 AC 00
// 00.
static void put32(FILE *f, unsigned v) {
  for (int i = 0; i < 4; i++) fputc((v >> (8 * i)) & 0xFF, f);
}

static void put16(FILE *f, unsigned v) {
  fputc(v & 0xFF, f);
  fputc((v >> 8) & 0xFF, f);
}

static bool write_wav(const char *path, const std::vector<int16_t> &pcm,
                      int rate) {
  FILE *f = fopen(path, "wb");
  if (!f) return false;
  unsigned bytes = static_cast<unsigned>(pcm.size() * 2);
  fwrite("RIFF", 1, 4, f);
  // The RIFF size leaves out its own first eight bytes, so it is the 44-byte header less 8, plus
  // the data: one second at 44100 Hz has 176400 data bytes and gives 176436.
  put32(f, 36 + bytes);
  fwrite("WAVEfmt ", 1, 8, f);
  put32(f, 16);
  // Format 1 is plain PCM; the fields after it must stay in this order: channels, rate, bytes per
  // second, bytes per frame, bits per sample.
  put16(f, 1);
  put16(f, 2);
  put32(f, rate);
  put32(f, rate * 4);
  put16(f, 4);
  put16(f, 16);
  fwrite("data", 1, 4, f);
  put32(f, bytes);
  std::vector<unsigned char> bytes_le(pcm.size() * 2);
  for (size_t i = 0; i < pcm.size(); i++) {
    bytes_le[2 * i] = static_cast<unsigned char>(pcm[i] & 0xFF);
    bytes_le[2 * i + 1] = static_cast<unsigned char>((pcm[i] >> 8) & 0xFF);
  }
  fwrite(bytes_le.data(), 1, bytes_le.size(), f);
  // fclose flushes what is still buffered, so a write error may first show here.
  return fclose(f) == 0;
}

static bool is_jgm_file(const char *path) {
  FILE *f = fopen(path, "rb");
  if (!f) return false;
  char head[5] = {0};
  // A file that is too short counts as no module and goes down the datafile route, which reports
  // the failure.
  bool jgm = fread(head, 1, 5, f) == 5 && memcmp(head, "JGMOD", 5) == 0;
  fclose(f);
  return jgm;
}

int main(int argc, char **argv) {
  const char *input = nullptr, *output = nullptr;
  int object = 0, rate = 44100, volume = 255, loop = 0;
  bool whole_frame_ticks = false;
  double max_seconds = 600;
  for (int i = 1; i < argc; i++) {
    // An option that needs a value but comes last matches no branch of its own and ends in
    // usage().
    bool more = i + 1 < argc;
    if (!strcmp(argv[i], "-n") && more)
      object = atoi(argv[++i]);
    else if (!strcmp(argv[i], "-o") && more)
      output = argv[++i];
    else if (!strcmp(argv[i], "-r") && more)
      rate = atoi(argv[++i]);
    else if (!strcmp(argv[i], "-v") && more)
      volume = atoi(argv[++i]);
    else if (!strcmp(argv[i], "-s") && more)
      max_seconds = atof(argv[++i]);
    else if (!strcmp(argv[i], "--loop"))
      loop = 1;
    else if (!strcmp(argv[i], "--whole-frame-ticks"))
      whole_frame_ticks = true;
    else if (argv[i][0] == '-' || input)
      usage();
    else
      input = argv[i];
  }
  if (!input || rate < 8000 || rate > 192000) usage();
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;

  JGMOD *module = nullptr;
  DATAFILE *dat = nullptr;
  if (is_jgm_file(input)) {
    PACKFILE *f = pack_fopen(input, F_READ);
    if (f) {
      module = read_jgm_module(f);
      pack_fclose(f);
    }
  } else {
    // Must come before load_datafile, which looks up each object's loader by its registered type.
    music_register_type();
    dat = load_datafile(input);
    if (!dat) {
      fprintf(stderr, "render_music: cannot load %s%s%s\n", input,
              music_error_text[0] ? ": " : "", music_error_text);
      return 1;
    }
    int count = 0;
    while (dat[count].type != DAT_END) count++;
    // The range is tested first, so the type is read only for an object that exists.
    if (object < 0 || object >= count || dat[object].type != DAT_JGM) {
      fprintf(stderr, "render_music: %s has no 'JGM ' object %d\n", input,
              object);
      return 1;
    }
    // Still owned by the datafile: unload_datafile frees it, not destroy_jgm_module.
    module = static_cast<JGMOD *>(dat[object].dat);
  }
  if (!module) {
    fprintf(stderr, "render_music: %s: %s\n", input, music_error_text);
    return 1;
  }

  MusicRenderer *r = new MusicRenderer;
  renderer_start(r, module, loop, rate);
  r->whole_frame_ticks = whole_frame_ticks;
  std::vector<int16_t> pcm;
  const int chunk = 4096;
  long long limit = static_cast<long long>(max_seconds * rate);
  auto t0 = std::chrono::steady_clock::now();
  // The limit is tested between chunks, so a cut run ends on a whole chunk: one second at 44100 Hz
  // gives 11 chunks, 45056 frames.
  while (!r->done && static_cast<long long>(pcm.size() / 2) < limit) {
    size_t at = pcm.size();
    pcm.resize(at + 2 * chunk);
    // The address is taken after the resize, which may move the buffer.
    renderer_render(r, &pcm[at], chunk, volume);
  }
  double cpu =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
          .count();
  // Keep the fade after the end; drop the rest of the last chunk.
  size_t frames = pcm.size() / 2;
  size_t keep = static_cast<size_t>(r->music_frames) + r->mixer.ramp_frames * 2;
  if (r->done && keep < frames) frames = keep;
  pcm.resize(2 * frames);
  int peak = 0;
  // abs works on int here, so -32768 gives 32768 without overflow.
  for (int16_t v : pcm) peak = abs(v) > peak ? abs(v) : peak;
  double seconds = static_cast<double>(r->music_frames) / rate;
  printf("title \"%s\", %d channels\n", module->title, module->channel_count);
  printf("length %.3f s (%lld frames at %d Hz), %lld ticks%s\n", seconds,
         r->music_frames, rate, r->ticks,
         r->done ? "" : ", cut at the time limit");
  printf("peak %d (%.1f dBFS)\n", peak,
         peak > 0 ? 20.0 * log10(peak / 32767.0) : -INFINITY);
  printf("rendered in %.3f s: %.0fx real time\n", cpu,
         cpu > 0 ? static_cast<double>(frames) / rate / cpu : 0.0);
  renderer_free(r);
  delete r;
  if (output && !write_wav(output, pcm, rate)) {
    fprintf(stderr, "render_music: cannot write %s\n", output);
    return 1;
  }
  if (dat)
    unload_datafile(dat);
  else
    destroy_jgm_module(module);
  return 0;
}
