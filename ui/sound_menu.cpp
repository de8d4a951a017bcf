// The sound settings menu, editing a working copy that only "SAVE" keeps.
#include "ui/sound_menu.h"

#include "platform/display.h"
#include "settings/sound_settings.h"
#include "ui/menus.h"

// Runs a menu by repeated passes: each pass reads the held keys and pad, changes a working copy of
// the settings and repaints just the affected text straight on the screen. The global settings are
// read once on opening and written only when the save row is confirmed, so cancelling needs no
// undo. The table below is indexed by the SOUND_ROW_ values, so its order must match theirs.
static const struct {
  const char *label;
  int y;
} rows[SOUND_ROWS] = {
    {"Sound    ON / OFF", 125},
    {"Music    ON / OFF", 135},
    {"SFX      ON / OFF", 145},
    {"VOLUME      ", 160},
    {"SAVE", 170},
    {"CANCEL", 180},
};

enum { MARKER_ON_X = 155, MARKER_OFF_X = 235, VOLUME_X = 200 };

// Returns a reference so that callers can flip the setting in place. Every row other than the
// first two yields sfx_off, so check that the row is a switch before calling.
static int &row_switch(SoundMenu &menu, int row) {
  if (row == SOUND_ROW_SOUND) return menu.sound_off;
  if (row == SOUND_ROW_MUSIC) return menu.music_off;
  return menu.sfx_off;
}

// The switches store "off": 0 puts the marker under ON (155), anything else under OFF (235).
static int marker_x(int value) {
  return value == 0 ? MARKER_ON_X : MARKER_OFF_X;
}

static void print_marker(int row, int value, int colour) {
  textprintf_centre_ex(screen, font, marker_x(value), rows[row].y, colour, 0,
                       "*");
}

static void print_volume(const SoundMenu &menu, int colour) {
  textprintf_centre_ex(screen, font, VOLUME_X, rows[SOUND_ROW_VOLUME].y, colour,
                       0, "%i", menu.volume);
}

// The label first: its blanks cover the marker's left place and the value.
static void print_row(SoundMenu &menu, int row, int colour) {
  textprintf_centre_ex(screen, font, 160, rows[row].y, colour, 0, "%s",
                       rows[row].label);
  if (row <= SOUND_ROW_SFX) print_marker(row, row_switch(menu, row), colour);
  if (row == SOUND_ROW_VOLUME) print_volume(menu, colour);
}

void open_sound_menu(SoundMenu &menu, DATAFILE *dat, unsigned pad) {
  menu.sound_off = sound_off;
  menu.music_off = music_off;
  menu.sfx_off = sfx_off;
  menu.volume = volume;
  menu.current = 0;
  menu.dat = dat;
  open_pad_presses(menu.pad, pad);
  clear_bitmap(screen);
  draw_menu_title(dat);
  for (int row = 0; row < SOUND_ROWS; row++)
    print_row(menu, row,
              row == 0 ? menu_highlight_colour() : menu_item_colour());
  draw_menu_frame();
}

// The old row is repainted before `current` changes, otherwise it would stay highlighted. The
// pause limits how fast a held key steps through the rows.
static void move_to(SoundMenu &menu, int row) {
  print_row(menu, menu.current, menu_item_colour());
  menu.current = row;
  print_row(menu, menu.current, menu_highlight_colour());
  clear_keybuf();
  rest(100);
}

static void toggle_switch(SoundMenu &menu) {
  int &value = row_switch(menu, menu.current);
  // The marker's place depends on the value, so the old one is painted black before the flip.
  print_marker(menu.current, value, makecol(0, 0, 0));
  value = value == 0 ? 1 : 0;
  print_marker(menu.current, value, menu_highlight_colour());
}

// "___" wipes the old digits before the new value is printed.
static void show_new_volume(SoundMenu &menu) {
  textprintf_centre_ex(screen, font, VOLUME_X, rows[SOUND_ROW_VOLUME].y,
                       menu_highlight_colour(), 0, "___");
  print_volume(menu, menu_highlight_colour());
}

// The directions are tested in turn, not exclusively: Down and Up held together move away and back
// in one pass.
int sound_menu_pass(SoundMenu &menu, unsigned pad) {
  pad = pad_counted(menu.pad, pad);
  if (key[KEY_DOWN] || (pad & PAD_DOWN))
    move_to(menu, menu.current == SOUND_ROWS - 1 ? 0 : menu.current + 1);
  if (key[KEY_UP] || (pad & PAD_UP))
    move_to(menu, menu.current == 0 ? SOUND_ROWS - 1 : menu.current - 1);
  // Left and Right both flip a switch; they differ only on the volume row.
  if ((key[KEY_LEFT] || (pad & PAD_LEFT)) && menu.current <= SOUND_ROW_VOLUME) {
    if (menu.current != SOUND_ROW_VOLUME) {
      toggle_switch(menu);
    } else if (menu.volume > 0) {
      menu.volume--;
      show_new_volume(menu);
    }
    clear_keybuf();
    rest(100);
  }
  if ((key[KEY_RIGHT] || (pad & PAD_RIGHT)) &&
      menu.current <= SOUND_ROW_VOLUME) {
    if (menu.current != SOUND_ROW_VOLUME) {
      // Together with the test for Left this keeps the volume within 0 to 255: 254 still rises to
      // 255, where it stops.
      toggle_switch(menu);
    } else if (menu.volume <= 254) {
      menu.volume++;
      show_new_volume(menu);
    }
    clear_keybuf();
    rest(100);
  }
  if ((key[KEY_ENTER] || (pad & PAD_FIRE)) && menu.current == SOUND_ROW_SAVE) {
    sound_off = menu.sound_off;
    music_off = menu.music_off;
    sfx_off = menu.sfx_off;
    volume = menu.volume;
    return 1;
  }
  if ((key[KEY_ENTER] || (pad & PAD_FIRE)) && menu.current == SOUND_ROW_CANCEL)
    return 0;
  return -1;
}

int sound_menu() {
  SoundMenu menu;
  open_sound_menu(menu, load_menu_datafile());
  // A negative result means the menu is still open, so 0 and 1 both end the loop.
  int result;
  while ((result = sound_menu_pass(menu)) < 0) service_display();
  unload_datafile(menu.dat);
  return result;
}
