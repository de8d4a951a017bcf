// Stopping the game for good: a file it cannot do without, a display mode it
// cannot open, or an Allegro that cannot start.
#pragma once

// Runs first in every fatal stop. The entry point registers the music
// player's shutdown here: a thread of the game's own still running when the
// process exits would abort it instead of ending it with status 1.
void set_fatal_stop_cleanup(void (*cleanup)());

// Leaves the graphics mode, prints "Ion Tide cannot load NAME" (followed by
// ": REASON" when a reason is given) on standard error and shows it with
// allegro_message, shuts Allegro down and ends the process with status 1.
[[noreturn]] void stop_for_missing_file(const char *name,
                                        const char *reason = nullptr);

// Shows `message` with allegro_message, shuts Allegro down and ends the
// process with status 1.
[[noreturn]] void stop_with_message(const char *message);

// For a start-up step that failed before Allegro can show a message (no
// display to open a window on): prints "Ion Tide cannot start: WHAT: REASON"
// on standard error and ends the process with status 1. REASON is Allegro's
// error text, or `fallback` when Allegro left none.
[[noreturn]] void stop_at_start(const char *what, const char *fallback);
