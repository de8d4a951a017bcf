// Sound output probe: installs the sound driver as the game does (or with
// Allegro's defaults), plays the music through the live stream while the bot
// plays whole games at the game's 50 frames a second, and reports the output's
// buffering, the latency it gives and whether the output ever ran dry. It needs
// an X display (xvfb-run) for Allegro's timers.
//
// With --paced the sound goes to a device of its own: ALSA's file plugin
// writing into a pipe that this probe empties at exactly the mixer's rate,
// the pipe as large as the driver's buffer, like a sound card's. Any moment
// the pipe holds less than is due is an underrun of the whole output path.
//
//   sound_latency [--defaults] [--paced] [--seconds N] [--run-dir DIR]
#include <allegro.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "authoring/levels/bot.h"
#include "authoring/levels/driver.h"
#include "music/jgmod.h"
#include "music/music.h"
#include "music/output.h"
#include "platform/datafile_check.h"
#include "play/game.h"
#include "play/resources.h"
#include "play/state.h"
#include "settings/sound_settings.h"

namespace {

// Empties the pipe at `rate` stereo 16-bit frames a second and counts the
// times it found less than was due (each dry spell once).
struct PacedSink {
  std::string dir, fifo;
  int fd = -1;
  std::thread reader;
  std::atomic<bool> quit{false};
  std::atomic<long> underruns{0};
  std::atomic<long long> missing_frames{0};
  std::atomic<long long> frames{0};

  bool start(int pipe_bytes, int rate) {
    char tmpl[] = "/tmp/sound_latency.XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    dir = tmpl;
    fifo = dir + "/out.raw";
    if (mkfifo(fifo.c_str(), 0600) != 0) return false;
    FILE *rc = fopen((dir + "/.asoundrc").c_str(), "w");
    if (!rc) return false;
    fprintf(rc,
            "pcm.!default {\n  type file\n  slave.pcm \"null\"\n"
            "  file \"%s\"\n  format \"raw\"\n}\n",
            fifo.c_str());
    fclose(rc);
    setenv("HOME", dir.c_str(), 1);
    fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    fcntl(fd, F_SETPIPE_SZ, pipe_bytes);
    reader = std::thread([this, rate] { run(rate); });
    return true;
  }

  void run(int rate) {
    static char buf[1 << 16];
    using clock = std::chrono::steady_clock;
    // Wait for the first sound, then let the pipe fill as a card's buffer
    // fills before it starts.
    while (!quit && read(fd, buf, 4) <= 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    clock::time_point t0 = clock::now();
    long long taken = 0;
    bool dry = false;
    while (!quit) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      double t = std::chrono::duration<double>(clock::now() - t0).count();
      long long due = static_cast<long long>(t * rate) * 4;
      while (taken < due) {
        long long want = due - taken;
        ssize_t n =
            read(fd, buf, want < (long long)sizeof buf ? want : sizeof buf);
        if (n <= 0) break;
        taken += n;
      }
      long long short_by = (due - taken) / 4;
      if (short_by > 64) {  // more than 1.5 ms behind the clock
        if (!dry) underruns++;
        dry = true;
        missing_frames += short_by;
        // The card would have played silence: start the clock again.
        t0 = clock::now() - std::chrono::duration_cast<clock::duration>(
                                std::chrono::duration<double>(
                                    static_cast<double>(taken / 4) / rate));
      } else {
        dry = false;
      }
      frames = taken / 4;
    }
  }

  void stop() {
    quit = true;
    if (reader.joinable()) reader.join();
    if (fd >= 0) close(fd);
    unlink(fifo.c_str());
    unlink((dir + "/.asoundrc").c_str());
    rmdir(dir.c_str());
  }
};

}  // namespace

int main(int argc, char **argv) {
  bool defaults = false, paced = false;
  double seconds = 20;
  std::string run_dir = ".";
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--defaults"))
      defaults = true;
    else if (!strcmp(argv[i], "--paced"))
      paced = true;
    else if (!strcmp(argv[i], "--seconds") && i + 1 < argc)
      seconds = atof(argv[++i]);
    else if (!strcmp(argv[i], "--run-dir") && i + 1 < argc)
      run_dir = argv[++i];
  }
  if (chdir(run_dir.c_str()) != 0) {
    fprintf(stderr, "sound_latency: %s: %s\n", run_dir.c_str(),
            strerror(errno));
    return 2;
  }
  if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0) return 1;
  if (install_timer() != 0) return 1;
  set_color_depth(16);
  screen = create_bitmap(640, 400);
  reserve_voices(64, -1);
  if (!defaults) configure_sound_output();
  // The sink's pipe holds what the driver's buffer holds (Allegro's ALSA
  // default: five fragments of 1024 frames).
  PacedSink sink;
  int driver_frames =
      defaults ? 5 * 1024
               : OUTPUT_DRIVER_FRAGMENTS * OUTPUT_DRIVER_FRAGMENT_FRAMES;
  if (paced && !sink.start(4 * driver_frames, 44100)) {
    fprintf(stderr, "sound_latency: cannot make the paced sink\n");
    return 1;
  }
  if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) != 0 ||
      digi_card == DIGI_NONE) {
    fprintf(stderr, "sound_latency: no sound driver: %s\n", allegro_error);
    return 1;
  }
  music_register_type();
  music_register_check();
  music_install(32);
  SoundOutputReport r;
  if (!sound_output_report(&r)) {
    fprintf(stderr, "sound_latency: the music stream did not start\n");
    return 1;
  }
  static Game game;
  DATAFILE *music = load_checked_datafile("sound/sound.dat");
  if (!music) {
    fprintf(stderr, "sound_latency: sound/sound.dat does not load\n");
    return 1;
  }
  sound_off = music_off = 0;
  music_set_volume(255);
  music_play(static_cast<JGMOD *>(music[0].dat), 0);
  // Whole games with the bot until the time is up; the music and the
  // effects play live all the while.
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                         start)
        .count();
  };
  long long frames = 0;
  for (int g = 0; elapsed() < seconds; g++) {
    Bot bot;
    init_bot(bot, g + 1);
    FrameSink frame_sink = [&](const Game &, const FrameReport &) {
      // At the game's own pace: one frame each 20 ms.
      frames++;
      double due = frames / 50.0;
      if (due > elapsed())
        std::this_thread::sleep_for(
            std::chrono::duration<double>(due - elapsed()));
      return elapsed() < seconds;
    };
    // The game loop starts its own music and releases the game at its end.
    load_game_resources(game, 0);
    play_game_headless(game, bot_key_source(bot), frame_sink);
  }
  sound_output_report(&r);
  auto ms = [&](int frames) { return 1000.0 * frames / r.rate; };
  printf("driver: %s\n", digi_driver->desc);
  printf("driver buffer: %d fragments of %d frames (%.1f ms)\n",
         r.driver_fragments, r.driver_fragment,
         ms(r.driver_fragments * r.driver_fragment));
  printf("music stream: 2 halves of %d x %d frames (%.1f ms each)\n",
         r.stream_buffers, r.stream_frames,
         ms(r.stream_buffers * r.stream_frames));
  printf(
      "latency: effects %.1f ms, music %.1f ms, a pause at the worst "
      "%.1f ms\n",
      ms(sound_output_effect_frames(r)), ms(sound_output_music_frames(r)),
      ms(sound_output_worst_frames(r)));
  printf("played: %lld game frames in %.1f s\n", frames, elapsed());
  printf("music stream: %ld fills, longest gap between two %.1f ms\n", r.fills,
         r.longest_gap_ms);
  bool dry = false;
  if (paced) {
    printf(
        "paced sink: %lld frames taken in %.1f s (%.3f of real time), "
        "%ld underruns, %.1f ms missing\n",
        sink.frames.load(), elapsed(),
        sink.frames.load() / (44100.0 * elapsed()), sink.underruns.load(),
        1000.0 * sink.missing_frames.load() / 44100);
    dry = sink.underruns.load() > 0;
  }
  music_shutdown();
  remove_sound();
  if (paced) sink.stop();
  unload_datafile(music);
  return dry ? 1 : 0;
}
END_OF_MAIN()
