// The one game loop: levels in order, their frames, results and the end of
// the game, on a host that says what the real game and a headless run do.
#include "play/game_loop.h"

#include <allegro.h>

#include <cstdio>

#include "music/jgmod.h"
#include "music/music.h"
#include "play/resources.h"
#include "play/script.h"
#include "play/state.h"
#include "settings/sound_settings.h"

int level_outcome(LevelResult result) {
  if (result == LEVEL_NEXT) return PLAY_NEXT;
  if (result == LEVEL_WON) return PLAY_WON;
  return PLAY_ENDED;
}

// The end of a level: closes the script; a lost or won game shows its
// message and checks the score at once, before anything else is drawn.
static int end_level(Game &game, GameHost &host, LevelState &level) {
  level.script.reset();
  if (game.level_result == LEVEL_LOST || game.level_result == LEVEL_WON)
    host.end_of_game(game, game.level_result);
  return level_outcome(game.level_result);
}

int play_level(Game &game, GameHost &host,
               std::unique_ptr<std::istream> script) {
  LevelState level;
  start_level(game, level, std::move(script));
  for (;;) {
    if (game.level_result != LEVEL_RUNNING) return end_level(game, host, level);
    host.before_frame(game, level);
    run_frame_before_wait(game, level);
    host.wait_and_present(game);
    run_frame_after_present(game, level);
    if (!host.after_frame(game, level)) return PLAY_STOPPED;
  }
}

void advance_level(Game &game) {
  int index = game.level_tens * 10 + game.level_units;
  snprintf(game.level_file_name, sizeof game.level_file_name, "%s",
           index < LEVEL_LIST_SIZE ? level_list[index] : "");
  game.level_units = game.level_units + 1;
  if (game.level_units == 10) {
    game.level_tens = game.level_tens + 1;
    game.level_units = 0;
  }
}

// The music of a new game: the module that played last in the game before
// starts again from its beginning, when music and sound are both on.
static void start_music(Game &game) {
  music_register_type();
  game.sound_dat = load_music_datafile();
  music_set_volume(volume);
  music_install(32);
  if (music_off == 0 && sound_off == 0 && game.sound_dat)
    music_play(static_cast<JGMOD *>(game.sound_dat[game.music_track].dat), 0);
}

int run_game(Game &game, GameHost &host) {
  start_music(game);
  if (screen) clear_bitmap(screen);
  game.level_tens = 0;
  game.level_units = 0;
  int outcome = PLAY_NEXT;
  while (outcome == PLAY_NEXT) {
    advance_level(game);
    // Opened once: the intro shows only for a script that opens, and the
    // level reads the same stream.
    std::unique_ptr<std::istream> script =
        open_level_script(game.level_file_name);
    if (script) host.show_intro(game);
    outcome = play_level(game, host, std::move(script));
  }
  release_game_resources(game);
  music_stop();
  host.rest_ms(500);
  return 0;
}
