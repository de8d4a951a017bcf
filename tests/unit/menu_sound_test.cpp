// The sound settings menu driven pass by pass: markers, volume, SAVE.
#include <gtest/gtest.h>

#include <vector>

#include "settings/sound_settings.h"
#include "tests/support/menu_test_support.h"
#include "tests/support/support.h"
#include "ui/menus.h"
#include "ui/sound_menu.h"

using menu_test::count_colour;

namespace {

// Drives the sound settings menu with simulated key presses and checks both its state and the
// pixels it draws. Each test sets the four global settings, opens the menu, which works on its own
// copies in menu_, and then sends keys through pass(). Edits stay in those copies until Enter on
// the SAVE row writes them to the globals. The globals and Allegro's key array outlive a test, so
// the fixture saves, clears and restores them. This table gives the top y of each row, which the
// pixel checks build on.
const int kRowY[SOUND_ROWS] = {125, 135, 145, 160, 170, 180};

class SoundMenuTest : public testing::Test {
 protected:
  void SetUp() override {
    test_support::release_all_keys();
    saved_ = {sound_off, music_off, sfx_off, volume};
    dat_ = menu_test::make_menu_datafile();
  }
  // Puts back the globals by index, so the order here must match the list built in SetUp: sound,
  // music, sfx, volume.
  void TearDown() override {
    test_support::release_all_keys();
    menu_test::free_datafile(dat_);
    sound_off = saved_[0];
    music_off = saved_[1];
    sfx_off = saved_[2];
    volume = saved_[3];
  }

  void set_settings(int sound, int music, int sfx, int vol) {
    sound_off = sound;
    music_off = music;
    sfx_off = sfx;
    volume = vol;
  }

  // One pass with `keys` held; its result.
  int pass(std::vector<int> keys) {
    // The keys are released again after the pass, so each call stands for one press. The result is
    // -1 while the menu stays open, 0 after CANCEL and 1 after SAVE.
    for (int k : keys) key[k] = 1;
    int result = sound_menu_pass(menu_);
    for (int k : keys) key[k] = 0;
    return result;
  }

  // Whether a "*" cell centred on x stands in `colour` on `row`.
  bool marker_at(int row, int x, int colour) {
    // The cell is 8x8 with its right and bottom edges excluded: x 155 covers columns 151 to 158.
    // One pixel is enough, as the glyph does not fill its cell.
    return count_colour(screen, x - 4, kRowY[row], x + 4, kRowY[row] + 8,
                        colour) > 0;
  }
  bool no_ink_at(int row, int x) {
    // All 64 pixels must be black, so a remnant of an old marker fails in whatever colour it was
    // left.
    int y = kRowY[row];
    return count_colour(screen, x - 4, y, x + 4, y + 8, makecol(0, 0, 0)) == 64;
  }

  // The value cells at x 200 as a player should see them after a change:
  // "___" in green, then the value over it.
  bool volume_shown_after_change(int value) {
    BITMAP *expected = create_bitmap(320, 200);
    clear_bitmap(expected);
    // The order matters: background 0 is opaque, so the value blots out the underscores beneath
    // it. A 9 covers columns 196 to 203 and leaves one underscore on either side, while 255 covers
    // all three.
    textprintf_centre_ex(expected, font, 200, 160, menu_highlight_colour(), 0,
                         "___");
    textprintf_centre_ex(expected, font, 200, 160, menu_highlight_colour(), 0,
                         "%i", value);
    bool same = menu_test::same_pixels(screen, expected, 188, 160, 212, 168);
    destroy_bitmap(expected);
    return same;
  }

  std::vector<int> saved_;
  DATAFILE *dat_ = nullptr;
  SoundMenu menu_;
};

TEST_F(SoundMenuTest, MarkersStandByOnOrOff) {
  struct {
    int value;
    // Only 0 means on, with the marker at x 155. Other values, negative ones included, count as
    // off and put it at 235.
    int x;
  } cases[] = {{0, 155}, {1, 235}, {5, 235}, {-1, 235}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    set_settings(c.value, c.value, c.value, 128);
    open_sound_menu(menu_, dat_);
    int other = c.x == 155 ? 235 : 155;
    // Row 0 is the current row on opening, so its marker alone has the highlight colour.
    EXPECT_TRUE(marker_at(0, c.x, menu_highlight_colour()));
    EXPECT_TRUE(marker_at(1, c.x, menu_item_colour()));
    EXPECT_TRUE(marker_at(2, c.x, menu_item_colour()));
    for (int row = 0; row < 3; row++) EXPECT_TRUE(no_ink_at(row, other));
  }
}

TEST_F(SoundMenuTest, LeftAndRightBothToggleAndMoveTheMarker) {
  set_settings(5, 0, 0, 128);
  open_sound_menu(menu_, dat_);
  EXPECT_EQ(pass({KEY_LEFT}), -1);  // 5 is off: one toggle makes it 0
  EXPECT_EQ(menu_.sound_off, 0);
  EXPECT_TRUE(marker_at(0, 155, menu_highlight_colour()));
  EXPECT_TRUE(no_ink_at(0, 235));
  pass({KEY_LEFT});
  // Toggling off again gives 1, not the 5 that the setting started with.
  EXPECT_EQ(menu_.sound_off, 1);
  pass({KEY_DOWN});
  pass({KEY_RIGHT});
  EXPECT_EQ(menu_.music_off, 1);
  EXPECT_TRUE(marker_at(1, 235, menu_highlight_colour()));
  EXPECT_TRUE(no_ink_at(1, 155));
  pass({KEY_RIGHT});
  EXPECT_EQ(menu_.music_off, 0);
  // Row 0 went back to blue with its marker when the highlight left it.
  EXPECT_TRUE(marker_at(0, 235, menu_item_colour()));
  EXPECT_EQ(count_colour(screen, 76, 125, 243, 133, menu_highlight_colour()),
            0);
  // Nothing reaches the settings while the menu is open.
  EXPECT_EQ(sound_off, 5);
  EXPECT_EQ(music_off, 0);
}

TEST_F(SoundMenuTest, VolumeStopsAtItsLimits) {
  // A value already above 255 is not pulled down: Right leaves 300 alone and Left steps it to 299.
  struct {
    int start;
    int key;
    int expected;
  } cases[] = {{0, KEY_LEFT, 0},      {1, KEY_LEFT, 0},
               {10, KEY_LEFT, 9},     {255, KEY_RIGHT, 255},
               {254, KEY_RIGHT, 255}, {300, KEY_RIGHT, 300},
               {300, KEY_LEFT, 299}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " key " << c.key);
    set_settings(0, 0, 0, c.start);
    open_sound_menu(menu_, dat_);
    for (int i = 0; i < 3; i++) pass({KEY_DOWN});
    ASSERT_EQ(menu_.current, SOUND_ROW_VOLUME);
    EXPECT_EQ(pass({c.key}), -1);
    EXPECT_EQ(menu_.volume, c.expected);
    // The picture is compared only where the key changed the value, since the helper draws what a
    // change leaves behind.
    if (c.expected != c.start) {
      EXPECT_TRUE(volume_shown_after_change(c.expected));
    }
    EXPECT_EQ(volume, c.start);
  }
}

// Rows 0 to 5 reached from row 0 with Down, and with Up the other way round.
TEST_F(SoundMenuTest, RowsWrapAroundAndDownWithUpStaysPut) {
  set_settings(0, 0, 0, 128);
  open_sound_menu(menu_, dat_);
  pass({KEY_UP});
  EXPECT_EQ(menu_.current, SOUND_ROW_CANCEL);
  pass({KEY_DOWN});
  EXPECT_EQ(menu_.current, 0);
  pass({KEY_DOWN, KEY_UP});
  EXPECT_EQ(menu_.current, 0);
  for (int row = 0; row < SOUND_ROWS; row++) {
    int lit = count_colour(screen, 76, kRowY[row], 243, kRowY[row] + 8,
                           menu_highlight_colour());
    EXPECT_EQ(lit > 0, row == 0) << "row " << row;
  }
}

TEST_F(SoundMenuTest, EnterEndsTheMenuOnlyOnSaveOrCancel) {
  set_settings(0, 0, 0, 128);
  open_sound_menu(menu_, dat_);
  // Four rounds, each moving down once, leave the highlight on SAVE for the check below.
  for (int row = 0; row <= SOUND_ROW_VOLUME; row++) {
    EXPECT_EQ(pass({KEY_ENTER}), -1) << "row " << row;
    pass({KEY_DOWN});
  }
  // Left and Right do nothing on "SAVE".
  pass({KEY_LEFT, KEY_RIGHT});
  EXPECT_EQ(menu_.current, SOUND_ROW_SAVE);
  EXPECT_EQ(menu_.volume, 128);
}

// Every switch toggled and the volume lowered, then "CANCEL" or "SAVE".
TEST_F(SoundMenuTest, CancelKeepsTheSettingsAndSaveReplacesThem) {
  struct {
    int leave_row;
    int result;
    // Expected globals after leaving. From 0, 1, 5, 200 the toggles give 1, 0, 0 and Left gives
    // 199. CANCEL must drop all of that, 5 included.
    std::vector<int> settings;
  } cases[] = {{SOUND_ROW_CANCEL, 0, {0, 1, 5, 200}},
               {SOUND_ROW_SAVE, 1, {1, 0, 0, 199}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.leave_row);
    set_settings(0, 1, 5, 200);
    open_sound_menu(menu_, dat_);
    for (int row = 0; row < 3; row++) {
      pass({KEY_RIGHT});
      pass({KEY_DOWN});
    }
    pass({KEY_LEFT});
    while (menu_.current != c.leave_row) pass({KEY_DOWN});
    EXPECT_EQ(pass({KEY_ENTER}), c.result);
    EXPECT_EQ(std::vector<int>({sound_off, music_off, sfx_off, volume}),
              c.settings);
  }
}

// The pad edits like the keys: down to the volume, right raises it, left on
// a switch toggles it, button 1 on "SAVE" keeps the edits; button 1 held from
// before the opening does not leave the menu.
TEST_F(SoundMenuTest, PadEditsAndSavesWithPressesBegunAfterTheOpening) {
  set_settings(0, 0, 0, 128);
  open_sound_menu(menu_, dat_, PAD_FIRE);
  for (int i = 0; i < 4; i++) EXPECT_EQ(sound_menu_pass(menu_, PAD_FIRE), -1);
  EXPECT_EQ(menu_.current, 0);
  EXPECT_EQ(sound_menu_pass(menu_, PAD_LEFT), -1);
  EXPECT_TRUE(marker_at(SOUND_ROW_SOUND, 235, menu_highlight_colour()));
  for (int i = 0; i < 3; i++) sound_menu_pass(menu_, PAD_DOWN);
  sound_menu_pass(menu_, PAD_RIGHT);
  sound_menu_pass(menu_, PAD_RIGHT);
  EXPECT_TRUE(volume_shown_after_change(130));
  sound_menu_pass(menu_, PAD_DOWN);
  EXPECT_EQ(menu_.current, SOUND_ROW_SAVE);
  EXPECT_EQ(sound_menu_pass(menu_, PAD_FIRE), 1);
  EXPECT_EQ(std::vector<int>({sound_off, music_off, sfx_off, volume}),
            std::vector<int>({1, 0, 0, 130}));
}

}  // namespace
