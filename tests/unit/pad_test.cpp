// The pad's fixed mapping, its dead zone and the rule that only a press begun
// after a screen opened counts there.
#include "platform/pad.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A pad laid out as the kernel reports an Xbox-style one: 8 axes (left stick,
// trigger, right stick, trigger, d-pad) and 11 buttons, all at rest.
PadReading resting_pad() {
  PadReading r;
  r.axis_count = 8;
  r.axes[2] = r.axes[5] = -127;  // the triggers rest at one end
  r.button_count = 11;
  return r;
}

struct AxisCase {
  const char *what;
  int axis;
  int position;
  unsigned held;
};

TEST(PadMapping, SticksAndDpadSteerPastTheDeadZone) {
  const AxisCase cases[] = {
      {"left stick at rest", 0, 0, 0},
      {"left stick inside the dead zone", 0, -PAD_DEAD_ZONE, 0},
      {"left stick just past it, left", 0, -PAD_DEAD_ZONE - 1, PAD_LEFT},
      {"left stick just past it, right", 0, PAD_DEAD_ZONE + 1, PAD_RIGHT},
      {"left stick inside, right", 0, PAD_DEAD_ZONE, 0},
      {"left stick up", 1, -127, PAD_UP},
      {"left stick down", 1, 127, PAD_DOWN},
      {"left stick down, drifting", 1, 25, 0},
      {"d-pad left", 6, -127, PAD_LEFT},
      {"d-pad right", 6, 127, PAD_RIGHT},
      {"d-pad up", 7, -127, PAD_UP},
      {"d-pad down", 7, 127, PAD_DOWN},
      {"right stick steers nothing", 3, -127, 0},
      {"right stick, other axis", 4, 127, 0},
      {"left trigger pressed", 2, 127, 0},
  };
  for (const AxisCase &c : cases) {
    PadReading r = resting_pad();
    r.axes[c.axis] = c.position;
    EXPECT_EQ(pad_inputs(r), c.held) << c.what;
  }
}

TEST(PadMapping, ButtonsOneTwoAndStart) {
  const unsigned expected[11] = {PAD_FIRE, PAD_SPECIAL, 0, 0, 0, 0,
                                 0,        PAD_START,   0, 0, 0};
  for (int b = 0; b < 11; b++) {
    PadReading r = resting_pad();
    r.buttons[b] = 1;
    EXPECT_EQ(pad_inputs(r), expected[b]) << "button " << b;
  }
  PadReading all = resting_pad();
  all.axes[0] = -127;
  all.axes[7] = 127;
  all.buttons[0] = all.buttons[1] = all.buttons[7] = 1;
  EXPECT_EQ(pad_inputs(all),
            PAD_LEFT | PAD_DOWN | PAD_FIRE | PAD_SPECIAL | PAD_START);
}

// A small pad has fewer axes and buttons than the mapping names: what it
// lacks reads as released, whatever the unused record holds.
TEST(PadMapping, WhatAPadLacksIsNotRead) {
  PadReading r;
  r.axis_count = 2;
  r.button_count = 2;
  r.axes[6] = -127;
  r.axes[7] = 127;
  r.buttons[7] = 1;
  EXPECT_EQ(pad_inputs(r), 0u);
  r.axes[1] = -127;
  r.buttons[1] = 1;
  EXPECT_EQ(pad_inputs(r), PAD_UP | PAD_SPECIAL);
}

struct PressCase {
  const char *what;
  unsigned held_at_open;
  std::vector<unsigned> held;     // in each pass after the opening
  std::vector<unsigned> counted;  // what counts in that pass
};

TEST(PadPresses, OnlyAPressBegunAfterTheOpeningCounts) {
  const PressCase cases[] = {
      {"pressed after the opening",
       0,
       {0, PAD_FIRE, PAD_FIRE},
       {0, PAD_FIRE, PAD_FIRE}},
      {"held through the opening", PAD_FIRE, {PAD_FIRE, PAD_FIRE}, {0, 0}},
      {"held, let go, pressed again",
       PAD_FIRE,
       {PAD_FIRE, 0, PAD_FIRE},
       {0, 0, PAD_FIRE}},
      {"Start held, another button pressed",
       PAD_START,
       {PAD_START | PAD_FIRE, PAD_START},
       {PAD_FIRE, 0}},
      {"Start and Down held, Start let go and pressed again",
       PAD_START | PAD_DOWN,
       {PAD_DOWN, PAD_DOWN | PAD_START, PAD_START},
       {0, PAD_START, PAD_START}},
  };
  for (const PressCase &c : cases) {
    PadPresses presses;
    open_pad_presses(presses, c.held_at_open);
    for (size_t i = 0; i < c.held.size(); i++)
      EXPECT_EQ(pad_counted(presses, c.held[i]), c.counted[i])
          << c.what << ", pass " << i;
  }
}

// Opening again blocks what is held at that moment: resuming from the pause
// with Start held must not pause at once again.
TEST(PadPresses, ReopeningBlocksWhatIsHeldThen) {
  PadPresses presses;
  open_pad_presses(presses, 0);
  EXPECT_EQ(pad_counted(presses, PAD_START), PAD_START);
  open_pad_presses(presses, PAD_START);
  EXPECT_EQ(pad_counted(presses, PAD_START), 0u);
  EXPECT_EQ(pad_counted(presses, 0), 0u);
  EXPECT_EQ(pad_counted(presses, PAD_START), PAD_START);
}

// Without a joystick driver or device the install finds nothing, and the
// game reads nothing from the pad.
TEST(PadInstall, NoDeviceLeavesNoPad) {
  install_pad();
  EXPECT_FALSE(pad_present());
  EXPECT_EQ(pad_held(), 0u);
}

}  // namespace
