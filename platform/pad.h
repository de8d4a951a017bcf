// The gamepad: installed when one is there, read as held game inputs through
// one fixed mapping, and a rule for what counts as a press on a screen.
#pragma once

// The game's pad inputs, as bits of one held set.
enum PadInput : unsigned {
  PAD_UP = 1u << 0,
  PAD_DOWN = 1u << 1,
  PAD_LEFT = 1u << 2,
  PAD_RIGHT = 1u << 3,
  PAD_FIRE = 1u << 4,     // button 1
  PAD_SPECIAL = 1u << 5,  // button 2
  PAD_START = 1u << 6,    // button 8, Start on Xbox-style pads
};
// The inputs that are buttons (the rest are directions).
constexpr unsigned PAD_BUTTONS = PAD_FIRE | PAD_SPECIAL | PAD_START;

// A stick or d-pad axis must pass this (of Allegro's 127) to count, so that a
// resting stick does not drift.
enum { PAD_DEAD_ZONE = 40 };

enum { PAD_MAX_AXES = 10, PAD_MAX_BUTTONS = 32 };

// One pad's raw state, as the kernel numbers its axes and buttons: axis
// positions -127..127, buttons 0 or 1.
struct PadReading {
  int axis_count = 0;
  int axes[PAD_MAX_AXES] = {};
  int button_count = 0;
  int buttons[PAD_MAX_BUTTONS] = {};
};

// Where one input comes from: an axis past the dead zone in one direction,
// or a button.
struct PadSource {
  bool is_button;
  int index;  // axis or button number, from 0
  int sign;   // for an axis: -1 or +1
  unsigned input;
};
// The fixed mapping: left stick (axes 0, 1), d-pad (axes 6, 7, where Xbox- and
// PlayStation-style pads report it), buttons 0, 1 and 7.
extern const PadSource pad_mapping[];
extern const int pad_mapping_size;

// The held inputs of a reading, through the mapping and the dead zone.
unsigned pad_inputs(const PadReading &reading);

// Installs the joystick with autodetection (after the keyboard). No pad, or
// a driver that fails, leaves the game as it is: nothing shown, nothing waits.
void install_pad();
// Whether a pad was found at start-up.
bool pad_present();
// Polls the first pad and gives its held inputs; 0 without a pad.
unsigned pad_held();

// What a screen, a menu or the pause lets count of the pad: an input counts
// only once its hold began after the screen opened. One held when it opened
// counts after it has been let go and pressed again.
struct PadPresses {
  unsigned blocked = 0;  // held at the opening and not let go since
};
void open_pad_presses(PadPresses &presses, unsigned held);
// The inputs of `held` that count, given what has been let go since opening.
unsigned pad_counted(PadPresses &presses, unsigned held);
