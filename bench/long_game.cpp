// Plays whole games back to back with no display, steered by the balance bot,
// with the music rendered alongside as the player's output thread renders it,
// and reports the frames played and the process's memory after each game.
// Run it under /usr/bin/time -v or heaptrack for the peak of a long session.
//
//   long_game [--games N] [--difficulty D] [--run-dir DIR]
#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/levels/bot.h"
#include "authoring/levels/driver.h"
#include "music/jgmod.h"
#include "music/music.h"
#include "music/render.h"
#include "platform/datafile_check.h"
#include "play/game.h"
#include "play/resources.h"
#include "play/script.h"
#include "play/state.h"
#include "settings/sound_settings.h"
#include "ui/game_run.h"

// A line of /proc/self/status ("VmRSS", "VmHWM") in kB, or -1.
static long status_kb(const char *field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  size_t n = strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
      return atol(line.c_str() + n + 1);
  return -1;
}

// The music datafile as run_game takes it: four modules, or none.
static DATAFILE *load_music() {
  DATAFILE *dat = load_checked_datafile("sound/sound.dat");
  for (int i = 0; dat && i < 4; i++) {
    if (dat[i].type != DAT_JGM || !dat[i].dat) {
      unload_datafile(dat);
      dat = nullptr;
    }
  }
  return dat;
}

int main(int argc, char **argv) {
  int games = 10, difficulty = 0;
  std::string run_dir = IONTIDE_RUN_DIR;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--games"))
      games = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "--difficulty"))
      difficulty = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "--run-dir"))
      run_dir = argv[i + 1];
  }
  if (chdir(run_dir.c_str()) != 0) {
    fprintf(stderr, "long_game: %s: %s\n", run_dir.c_str(), strerror(errno));
    return 2;
  }
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
  set_color_depth(16);
  screen = create_bitmap(640, 400);
  music_register_type();
  music_register_check();
  sound_off = 1;  // no effects without a driver; the music is rendered below
  long long total_frames = 0;
  std::vector<int16_t> audio(2 * 882);  // one 50 Hz frame at 44.1 kHz
  // One record for every game, as in the game.
  static Game game;
  start_fresh_run(game);
  // The music is rendered here from a copy of its own: the game loop's
  // player has no sound driver to play it on.
  DATAFILE *sound_dat = load_music();
  for (int g = 0; g < games; g++) {
    load_game_resources(game, difficulty);
    MusicRenderer *music = sound_dat ? new MusicRenderer : nullptr;
    int track = 0;
    if (music)
      renderer_start(music, static_cast<JGMOD *>(sound_dat[track].dat), 0,
                     44100);
    Bot bot;
    init_bot(bot, g + 1);
    long long frames = 0;
    int levels = 0;
    FrameSink sink = [&](const Game &, const FrameReport &r) {
      frames++;
      levels = r.level;
      if (music) {
        renderer_render(music, audio.data(), 882, 255);
        if (music->done) {  // the next of the four, as the level loop does
          renderer_free(music);
          track = (track + 1) % 4;
          renderer_start(music, static_cast<JGMOD *>(sound_dat[track].dat), 0,
                         44100);
        }
      }
      return true;
    };
    play_game_headless(game, bot_key_source(bot), sink);
    if (music) {
      renderer_free(music);
      delete music;
    }
    int score = game.player.score;
    total_frames += frames;
    printf(
        "game %d: %lld frames (%.1f min), level %d, score %d; "
        "RSS %ld kB, peak %ld kB\n",
        g + 1, frames, frames / 3000.0, levels, score, status_kb("VmRSS"),
        status_kb("VmHWM"));
    fflush(stdout);
  }
  printf("%d games, %lld frames (%.1f min of play); peak RSS %ld kB\n", games,
         total_frames, total_frames / 3000.0, status_kb("VmHWM"));
  if (sound_dat) unload_datafile(sound_dat);
  return 0;
}
END_OF_MAIN()
