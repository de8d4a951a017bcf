// The two periodic timer callbacks that pace the level loop and its fps figure.
#pragma once

// Advanced by the timer callbacks in Allegro's timer thread; read and reset
// by the level loop.
extern volatile int level_tick;
extern volatile int fps_counter;

void fps_timer_tick();    // 60 Hz: fps_counter + 1
void level_timer_tick();  // 50 Hz: level_tick + 1
// Installs both callbacks (after install_timer).
void install_game_timers();
