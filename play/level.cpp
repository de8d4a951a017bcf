// The level loop: level start, the frame steps in their order, the keys, the
// frame pacing and the level's end.
#include "play/level.h"

#include <fstream>

#include "music/jgmod.h"
#include "music/music.h"
#include "platform/timers.h"
#include "play/bonus.h"
#include "play/draw.h"
#include "play/enemy.h"
#include "play/game.h"
#include "play/hits.h"
#include "play/script.h"
#include "play/ship.h"
#include "settings/sound_settings.h"

// Runs a level as a fixed sequence of steps per frame, split around the wait for the timer so that
// play_level and the headless driver share both halves. The first half reads the script and keys
// and paints back_buffer; the second moves enemies and resolves collisions, which show in the next
// frame. Steps signal the end through level_result, which the loop tests between frames.
// start_level must come first, because it resets that result and the frame count and takes over
// the script.
void start_level(LevelState &level, std::unique_ptr<std::istream> script) {
  black = makecol(0, 0, 0);
  clear_bitmap(back_buffer);
  // Frames restart at 0, so an old start frame would no longer fit. With 200, end_invulnerability
  // ends the protection at frame 400 of the new level.
  if (player.state == SHIP_INVULNERABLE) player.invulnerable_since = 200;
  level_result = LEVEL_RUNNING;
  level.script = std::move(script);
  level.frame = 0;
  level.next_event_time = 0;
  masked_blit(dat_bitmap(level_dat, LEVEL_DAT_PANEL), back_buffer, 0, 0, 0, 0,
              640, 50);
  read_first_event_time(level);
}

void music_rotation() {
  if (music_is_playing() == 0 && sound_off == 0 && music_off == 0) {
    // The track advances before it plays, so a new game starts with track 1 and continues 2, 3, 0.
    music_track = music_track + 1;
    if (music_track == 4) music_track = 0;
    if (sound_dat)
      music_play(static_cast<JGMOD *>(sound_dat[music_track].dat), 0);
  }
}

void check_script_failed(LevelState &level) {
  // This runs before the frame's records are read, so a read that fails in one frame ends the
  // level in the next.
  if (!level.script || level.script->fail()) level_result = LEVEL_WON;
}

// The pause key: the pause picture until any key reaches the buffer.
static void pause_game() {
  masked_blit(dat_bitmap(level_dat, LEVEL_DAT_PAUSE), screen, 0, 0, 120, 125,
              400, 150);
  // Drops the key press that opened the pause, which would otherwise end it at once.
  clear_keybuf();
  while (!keypressed()) rest(1);
  clear_keybuf();
  rest(200);
  blit(back_buffer, screen, 0, 0, 0, 0, 640, 400);
  rectfill(screen, 120, 125, 520, 275, black);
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

void handle_level_keys(LevelState &level) {
  if (key[KEY_P]) pause_game();
  if (key[KEY_ESC]) level_result = level_result + 1;
  for (const SoundKey &k : sound_keys)
    if (key[k.key]) toggle_sound_key(k);
  bool steering = player.state != SHIP_EXPLODING;
  // The limit is tested before the move, so the ship can pass it by part of a step: from y 61 it
  // goes to 57 and stops there.
  if (key[KEY_UP] && player.y > 60 && steering) player.y -= 4;
  if (key[KEY_LEFT] && player.x > 10 && steering) player.x -= 3;
  if (key[KEY_DOWN] && player.y <= 344 && steering) player.y += 4;
  if (key[KEY_RIGHT] && player.x <= 579 && steering) player.x += 4;
  if (key[KEY_SPACE] && steering && fire_allowed()) player.fire_shot();
  if (key[KEY_LCONTROL]) special_key(level.frame);
}

void update_fps() {
  fps_frames = fps_frames + 1;
  if (fps_counter > 59) {
    // Scales the count to 60 ticks: 50 frames in 75 ticks give 40.
    fps = static_cast<short>(fps_frames * 60 / fps_counter);
    fps_counter = 0;
    fps_frames = 0;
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

void present_frame() { blit(back_buffer, screen, 0, 0, 0, 0, 640, 400); }

void end_invulnerability(LevelState &level) {
  // Protection that began in frame 300 ends in frame 500. The equality test works because this
  // runs once for each frame number.
  if (player.invulnerable_since != -1 &&
      player.invulnerable_since + 200 == level.frame) {
    player.invulnerable_since = -1;
    player.state = SHIP_ALIVE;
  }
}

void check_ship_dead() {
  if (player.state == SHIP_DEAD) level_result = level_result + 1;
}

void check_extra_life() {
  if (player.life_points > 4999) {
    // Points beyond 5000 are not carried over: 4980 plus 50 gives a life and leaves 0, not 30.
    player.life_points = 0;
    player.lives = player.lives + 1;
  }
}

// The frame number rises after drawing, so keys and script records see the old number and the
// second half sees the new one.
void run_frame_before_wait(LevelState &level) {
  music_rotation();               // 2
  check_script_failed(level);     // 3
  read_due_records(level);        // 4
  handle_level_keys(level);       // 5
  enemy_fire_check();             // 6
  erase_pass();                   // 7
  update_stars(back_buffer);      // 8
  draw_pass();                    // 9
  level.frame = level.frame + 1;  // 10
  update_fps();                   // 11
  draw_hud();                     // 12
}

// Enemies move before the collision steps, so hits are tested at their new positions. Points
// scored in step 25 reach the extra-life check in the next frame.
void run_frame_after_present(LevelState &level) {
  update_special_timers(level.frame);  // 15
  end_invulnerability(level);          // 16
  release_bonuses();                   // 17
  update_enemies();                    // 18
  special_leaving();                   // 19
  update_ship_explosion(level.frame);  // 20
  check_ship_dead();                   // 21
  check_extra_life();                  // 22
  special_collisions();                // 23
  bonus_pickups(level.frame);          // 24
  enemy_collisions();                  // 25
  release_shots();                     // 26
}

void run_frame_headless(LevelState &level) {
  run_frame_before_wait(level);
  run_frame_after_present(level);
}

// 2 means go on to the next level, 1 means the game is won, and any other result gives 0.
int end_level(LevelState &level) {
  level.script.reset();
  if (level_result == LEVEL_NEXT) return 2;
  if (level_result == LEVEL_WON) return 1;
  return 0;
}

int play_level() {
  LevelState level;
  start_level(level, open_level_script(level_file_name));
  for (;;) {
    // Testing here lets the frame that set the result finish and be shown before the level ends.
    if (level_result != LEVEL_RUNNING) return end_level(level);  // 1
    run_frame_before_wait(level);
    wait_for_tick();  // 13
    present_frame();  // 14
    run_frame_after_present(level);
  }
}
