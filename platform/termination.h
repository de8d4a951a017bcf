// Ending the game when it is told to stop (SIGTERM, SIGINT, SIGQUIT), at
// any moment, without a core dump and without a half-written file.
#pragma once

// Replaces the handlers that install_allegro put in place. Allegro's own
// handler shuts the library down from inside the signal, and aborts (status
// 134, a core dump) when the signal lands while the X display is locked,
// which the menus hold often. Here the handler only wakes a thread of its
// own, which waits for a player's file being written to be complete, gives
// the display back the video mode that the full screen changed, and ends
// the process by the signal's own default action (SIGTERM: status 143).
// Call once, right after install_allegro.
void install_termination_handler();

// Held while a player's file is written: a stop that comes meanwhile waits
// until it is released. Cheap; it may be nested in other locks, never in
// itself.
class TerminationHold {
 public:
  TerminationHold();
  ~TerminationHold();
  TerminationHold(const TerminationHold &) = delete;
  TerminationHold &operator=(const TerminationHold &) = delete;
};
