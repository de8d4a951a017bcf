// The list menus: a title, items in a frame, an arrow-moved highlight, Enter.
#include "ui/menus.h"

#include <cstdlib>

#include "platform/datafile_check.h"
#include "platform/display.h"
#include "platform/fatal.h"

// Drives each list menu from a constant layout: the datafile is loaded, the screen is painted
// once, and single passes then poll the input until one gives an item's index. A pass that moves
// the highlight repaints just the rows it leaves and enters, so the title and frame stay as drawn
// at opening. MenuScreen carries the position and pad state from pass to pass, so it must be
// opened first.
static const char *const menu_file = "bitmap/menu.dat";
enum { MENU_DAT_TITLE = 2 };

// The index in this array is what the menu returns, so reordering the items changes what callers
// act on.
static const char *const main_items[] = {"New Game", "Options", "High Score",
                                         "Exit"};
static const char *const options_items[] = {"Level diffifult", "Sound", "Back"};
static const char *const difficulty_items[] = {"Easy", "Normal", "Hard",
                                               "Back"};

const MenuLayout main_menu_layout = {main_items, 4, 125, 20};
const MenuLayout options_menu_layout = {options_items, 3, 130, 25};
const MenuLayout difficulty_menu_layout = {difficulty_items, 4, 125, 20};

DATAFILE *load_menu_datafile() {
  DATAFILE *dat = load_checked_datafile(menu_file);
  bool usable = dat != nullptr;
  // Stops at the end marker, so a datafile with fewer than three objects is rejected before object
  // 2 is looked at.
  for (int i = 0; usable && i <= MENU_DAT_TITLE; i++)
    usable = dat[i].type != DAT_END;
  if (!usable || dat[MENU_DAT_TITLE].type != DAT_BITMAP ||
      !dat[MENU_DAT_TITLE].dat) {
    if (dat) unload_datafile(dat);
    stop_for_missing_file(menu_file);
  }
  return dat;
}

void draw_menu_title(DATAFILE *dat) {
  masked_blit(static_cast<BITMAP *>(dat[MENU_DAT_TITLE].dat), screen, 0, 0, 64,
              0, 192, 120);
}

void draw_menu_frame() {
  rect(screen, 75, 120, 243, 195, makecol(255, 255, 255));
}

int menu_highlight_colour() { return makecol(0, 255, 0); }
int menu_item_colour() { return makecol(6, 128, 255); }

static void print_item(const MenuScreen &menu, int item, int colour) {
  const MenuLayout &layout = *menu.layout;
  // In the main menu item 3 lands at 125 + 20 * 3 = 185, still above the frame's bottom edge at
  // 195.
  textprintf_centre_ex(screen, font, 160, layout.first_y + layout.step * item,
                       colour, 0, "%s", layout.items[item]);
}

void open_menu(MenuScreen &menu, const MenuLayout &layout, DATAFILE *dat,
               unsigned pad) {
  menu.layout = &layout;
  menu.dat = dat;
  clear_bitmap(screen);
  draw_menu_title(dat);
  for (int i = 0; i < layout.count; i++)
    print_item(menu, i, i == 0 ? menu_highlight_colour() : menu_item_colour());
  draw_menu_frame();
  menu.current = 0;
  open_pad_presses(menu.pad, pad);
}

int menu_pass(MenuScreen &menu, unsigned pad) {
  int last = menu.layout->count - 1;
  pad = pad_counted(menu.pad, pad);
  if (key[KEY_UP] || (pad & PAD_UP)) {
    print_item(menu, menu.current, menu_item_colour());
    // Wraps at the top: with four items, Up on item 0 goes to item 3.
    menu.current = menu.current == 0 ? last : menu.current - 1;
    print_item(menu, menu.current, menu_highlight_colour());
    clear_keybuf();
    // key[] tells that a key is down, not that it was just pressed; without this pause a held
    // arrow would race through the items.
    rest(100);
  }
  if (key[KEY_DOWN] || (pad & PAD_DOWN)) {
    print_item(menu, menu.current, menu_item_colour());
    menu.current = menu.current == last ? 0 : menu.current + 1;
    print_item(menu, menu.current, menu_highlight_colour());
    clear_keybuf();
    rest(100);
  }
  if (key[KEY_ENTER] || (pad & PAD_FIRE)) {
    clear_keybuf();
    rest(100);
    return menu.current;
  }
  // Negative because 0 is a valid choice; run_menu polls on while it gets this.
  return -1;
}

// A blocking menu: polls flat out until Enter, then releases the datafile.
static int run_menu(const MenuLayout &layout) {
  MenuScreen menu;
  open_menu(menu, layout, load_menu_datafile());
  int choice;
  while ((choice = menu_pass(menu)) < 0) service_display();
  unload_datafile(menu.dat);
  return choice;
}

int main_menu() { return run_menu(main_menu_layout); }
int options_menu() { return run_menu(options_menu_layout); }
int difficulty_menu() { return run_menu(difficulty_menu_layout); }
