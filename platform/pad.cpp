// The gamepad through Allegro's joystick driver, and its fixed mapping.
#include "platform/pad.h"

#include <allegro.h>

// Set at start-up when the driver found a pad.
static bool pad_found = false;

const PadSource pad_mapping[] = {
    {false, 0, -1, PAD_LEFT}, {false, 0, +1, PAD_RIGHT},
    {false, 1, -1, PAD_UP},   {false, 1, +1, PAD_DOWN},
    {false, 6, -1, PAD_LEFT}, {false, 6, +1, PAD_RIGHT},
    {false, 7, -1, PAD_UP},   {false, 7, +1, PAD_DOWN},
    {true, 0, 0, PAD_FIRE},   {true, 1, 0, PAD_SPECIAL},
    {true, 7, 0, PAD_START},
};
const int pad_mapping_size = sizeof pad_mapping / sizeof pad_mapping[0];

unsigned pad_inputs(const PadReading &reading) {
  unsigned held = 0;
  for (int i = 0; i < pad_mapping_size; i++) {
    const PadSource &s = pad_mapping[i];
    if (s.is_button) {
      if (s.index < reading.button_count && reading.buttons[s.index])
        held |= s.input;
    } else if (s.index < reading.axis_count &&
               reading.axes[s.index] * s.sign > PAD_DEAD_ZONE) {
      held |= s.input;
    }
  }
  return held;
}

void install_pad() {
  // Autodetection finds no device quickly; a failure or no pad is silent.
  if (install_joystick(JOY_TYPE_AUTODETECT) != 0) return;
  if (num_joysticks < 1) {
    remove_joystick();
    return;
  }
  pad_found = true;
}

bool pad_present() { return pad_found; }

// The kernel's axis order: Allegro pairs axes into sticks, a lone last one a
// throttle, so walking the sticks in order gives the axes in order.
static PadReading read_first_pad() {
  PadReading reading;
  const JOYSTICK_INFO &pad = joy[0];
  for (int s = 0; s < pad.num_sticks; s++)
    for (int a = 0; a < pad.stick[s].num_axis; a++)
      if (reading.axis_count < PAD_MAX_AXES)
        reading.axes[reading.axis_count++] = pad.stick[s].axis[a].pos;
  for (int b = 0; b < pad.num_buttons && b < PAD_MAX_BUTTONS; b++)
    reading.buttons[reading.button_count++] = pad.button[b].b;
  return reading;
}

unsigned pad_held() {
  if (!pad_found) return 0;
  poll_joystick();
  return pad_inputs(read_first_pad());
}

void open_pad_presses(PadPresses &presses, unsigned held) {
  presses.blocked = held;
}

unsigned pad_counted(PadPresses &presses, unsigned held) {
  presses.blocked &= held;
  return held & ~presses.blocked;
}
