// The level loop's frame: level start, the frame's steps in their order, the
// keys and the frame pacing.
#include "play/level.h"

#include "music/jgmod.h"
#include "music/music.h"
#include "platform/display.h"
#include "platform/timers.h"
#include "play/bonus.h"
#include "play/draw.h"
#include "play/enemy.h"
#include "play/game.h"
#include "play/hits.h"
#include "play/script.h"
#include "play/ship.h"
#include "play/state.h"
#include "settings/sound_settings.h"

void raise_level_result(Game &game, LevelResult raised) {
  LevelResult &result = game.level_result;
  if (result == LEVEL_WON || raised == LEVEL_WON)
    result = LEVEL_WON;
  else if (result == LEVEL_LOST || raised == LEVEL_LOST)
    result = LEVEL_LOST;
  else
    result = raised;
}

void start_level(Game &game, LevelState &level,
                 std::unique_ptr<std::istream> script) {
  game.black = makecol(0, 0, 0);
  clear_bitmap(game.back_buffer);
  // The invulnerable period restarts against the new frame counter.
  if (game.player.state == SHIP_INVULNERABLE)
    game.player.invulnerable_since = 200;
  game.level_result = LEVEL_RUNNING;
  level.script = std::move(script);
  level.frame = 0;
  level.next_event_time = 0;
  open_pad_presses(level.pad, pad_held());
  masked_blit(dat_bitmap(game.level_dat, LEVEL_DAT_PANEL), game.back_buffer, 0,
              0, 0, 0, PANEL_W, PANEL_H);
  read_first_event_time(level);
}

void music_rotation(Game &game) {
  if (music_is_playing() == 0 && sound_off == 0 && music_off == 0) {
    game.music_track = game.music_track + 1;
    if (game.music_track == 4) game.music_track = 0;
    if (game.sound_dat)
      music_play(static_cast<JGMOD *>(game.sound_dat[game.music_track].dat), 0);
  }
}

void check_script_failed(Game &game, LevelState &level) {
  if (!level.script || level.script->fail())
    raise_level_result(game, LEVEL_WON);
}

// The pause key: the pause picture until any key reaches the buffer.
static void pause_game(Game &game, LevelState &level) {
  masked_blit(dat_bitmap(game.level_dat, LEVEL_DAT_PAUSE), screen, 0, 0, 120,
              125, 400, 150);
  clear_keybuf();
  // A pad button resumes too, but only one pressed during the pause.
  PadPresses presses;
  open_pad_presses(presses, pad_held());
  while (!keypressed() && !(pad_counted(presses, pad_held()) & PAD_BUTTONS))
    rest_displayed(1);
  clear_keybuf();
  rest(200);
  blit(game.back_buffer, screen, 0, 0, 0, 0, SCREEN_W_GAME, SCREEN_H_GAME);
  rectfill(screen, 120, 125, 520, 275, game.black);
  // Start still held from the resume does not pause again.
  open_pad_presses(level.pad, pad_held());
}

namespace {

// The three sound keys. Each turns its flags off when any of them is on (0),
// else back on when any is off (1); a flag holding another value stays as it
// is. Held down, a key toggles again every frame.
struct SoundKey {
  int key;
  int *flags[2];        // the second may be null
  bool music;           // pauses and resumes the music
  bool always_settles;  // waits and clears the buffer even with nothing toggled
};

const SoundKey sound_keys[] = {
    {KEY_S, {&music_off, &sfx_off}, true, true},
    {KEY_F, {&sfx_off, nullptr}, false, false},
    {KEY_D, {&music_off, nullptr}, true, false},
};

bool any_flag_is(const SoundKey &k, int value) {
  for (int *flag : k.flags)
    if (flag && *flag == value) return true;
  return false;
}

void toggle_sound_key(const SoundKey &k) {
  // Off wins when the flags differ: with music_off 1 and sfx_off 0, S sets both to 1, and the next
  // toggle sets both to 0.
  int turn_to = any_flag_is(k, 0) ? 1 : any_flag_is(k, 1) ? 0 : -1;
  if (turn_to < 0 && !k.always_settles) return;
  if (turn_to >= 0) {
    for (int *flag : k.flags)
      if (flag) *flag = turn_to;
    if (k.music && turn_to == 1) music_pause();
    if (k.music && turn_to == 0) music_resume();
  }
  rest(10);
  clear_keybuf();
}

}  // namespace

// The pad counts as the keys it stands for held, read afresh each frame, so
// neither can leave the other's key down.
void handle_level_keys(Game &game, LevelState &level, unsigned pad) {
  PlayerShip &player = game.player;
  if (key[KEY_P] || (pad_counted(level.pad, pad) & PAD_START))
    pause_game(game, level);
  if (key[KEY_ESC]) raise_level_result(game, LEVEL_LOST);
  for (const SoundKey &k : sound_keys)
    if (key[k.key]) toggle_sound_key(k);
  bool steering = player.state != SHIP_EXPLODING;
  bool up = key[KEY_UP] || (pad & PAD_UP);
  bool left = key[KEY_LEFT] || (pad & PAD_LEFT);
  bool down = key[KEY_DOWN] || (pad & PAD_DOWN);
  bool right = key[KEY_RIGHT] || (pad & PAD_RIGHT);
  if (up && player.y > 60 && steering) player.y -= 4;
  if (left && player.x > 10 && steering) player.x -= 3;
  if (down && player.y <= 344 && steering) player.y += 4;
  if (right && player.x <= 579 && steering) player.x += 4;
  bool fire = key[KEY_SPACE] || (pad & PAD_FIRE);
  if (fire && steering && fire_allowed(player)) player.fire_shot();
  if (key[KEY_LCONTROL] || (pad & PAD_SPECIAL)) special_key(game, level.frame);
}

void update_fps(Game &game) {
  game.fps_frames = game.fps_frames + 1;
  if (fps_counter > 59) {
    game.fps = static_cast<short>(game.fps_frames * 60 / fps_counter);
    fps_counter = 0;
    game.fps_frames = 0;
  }
}

void wait_for_tick() {
  // The rewind must come before the value is remembered, or the rewind itself would count as a
  // tick and end the wait at once.
  if (level_tick > 49) level_tick = 0;
  int seen = level_tick;
  while (level_tick == seen) {
    // Busy-wait: the tick must be seen the moment it changes.
  }
}

void present_frame(Game &game) {
  blit(game.back_buffer, screen, 0, 0, 0, 0, SCREEN_W_GAME, SCREEN_H_GAME);
}

void end_invulnerability(Game &game, LevelState &level) {
  PlayerShip &player = game.player;
  if (player.invulnerable_since != -1 &&
      player.invulnerable_since + 200 == level.frame) {
    player.invulnerable_since = -1;
    player.state = SHIP_ALIVE;
  }
}

void check_ship_dead(Game &game) {
  if (game.player.state == SHIP_DEAD) raise_level_result(game, LEVEL_LOST);
}

void check_extra_life(Game &game) {
  PlayerShip &player = game.player;
  if (player.life_points > 4999) {
    player.life_points = 0;
    player.lives = player.lives + 1;
  }
}

void run_frame_before_wait(Game &game, LevelState &level) {
  music_rotation(game);
  check_script_failed(game, level);
  read_due_records(game, level);
  handle_level_keys(game, level);
  enemy_fire_check(game);
  erase_pass(game);
  update_stars(game, game.back_buffer);
  draw_pass(game);
  level.frame = level.frame + 1;
  update_fps(game);
  draw_hud(game);
}

void run_frame_after_present(Game &game, LevelState &level) {
  update_special_timers(game, level.frame);
  end_invulnerability(game, level);
  release_bonuses(game);
  update_enemies(game);
  special_leaving(game);
  update_ship_explosion(game, level.frame);
  check_ship_dead(game);
  check_extra_life(game);
  special_collisions(game);
  bonus_pickups(game, level.frame);
  enemy_collisions(game);
  release_shots(game);
}

void run_frame_headless(Game &game, LevelState &level) {
  run_frame_before_wait(game, level);
  run_frame_after_present(game, level);
}
