// Stopping the game when a file it cannot do without is missing or damaged.
#pragma once

// Leaves the graphics mode, shows "Ion Tide cannot load NAME" with
// allegro_message, shuts Allegro down and ends the process with status 1.
[[noreturn]] void stop_for_missing_file(const char *name);
