// The main, options and difficulty menus (320x200).
#pragma once

#include <allegro.h>

#include "platform/pad.h"

int main_menu();        // 0 new game, 1 options, 2 high score, 3 exit
int options_menu();     // 0 difficulty, 1 sound, 2 back
int difficulty_menu();  // 0 easy, 1 normal, 2 hard, 3 back

// The items of one list menu and where they stand.
struct MenuLayout {
  const char *const *items;
  int count;
  int first_y;  // y of item 0
  int step;     // rows between items
};

extern const MenuLayout main_menu_layout;
extern const MenuLayout options_menu_layout;
extern const MenuLayout difficulty_menu_layout;

// One list menu while it is open.
struct MenuScreen {
  const MenuLayout *layout;
  int current;     // the highlighted item
  DATAFILE *dat;   // bitmap/menu.dat, for the title picture
  PadPresses pad;  // only pad presses begun after the menu opened count
};

// Loads bitmap/menu.dat; without its title picture (object 2) the game stops
// with a message naming the file.
DATAFILE *load_menu_datafile();
// The title picture and the white frame that all menus share.
void draw_menu_title(DATAFILE *dat);
void draw_menu_frame();
int menu_highlight_colour();
int menu_item_colour();

// Draws the menu from scratch with item 0 highlighted; `pad` is what the pad
// holds as it opens.
void open_menu(MenuScreen &menu, const MenuLayout &layout, DATAFILE *dat,
               unsigned pad = pad_held());
// One pass of the keys: Up, then Down, then Enter, each with its pad input
// (up, down, button 1) held in `pad`. Gives the chosen item on Enter, -1
// otherwise.
int menu_pass(MenuScreen &menu, unsigned pad = pad_held());
