// The two timer callbacks; they run in Allegro's timer thread and only count.
#include "platform/timers.h"

#include <allegro.h>

volatile int level_tick = 0;
volatile int fps_counter = 0;

void fps_timer_tick() { fps_counter = fps_counter + 1; }
END_OF_FUNCTION(fps_timer_tick)

void level_timer_tick() { level_tick = level_tick + 1; }
END_OF_FUNCTION(level_timer_tick)

void install_game_timers() {
  LOCK_VARIABLE(fps_counter);
  LOCK_VARIABLE(level_tick);
  LOCK_FUNCTION(fps_timer_tick);
  LOCK_FUNCTION(level_timer_tick);
  install_int_ex(fps_timer_tick, BPS_TO_TIMER(60));
  install_int_ex(level_timer_tick, BPS_TO_TIMER(50));
}
