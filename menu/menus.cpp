// STUB: replaced by the menu screens.
#include "menu/menus.h"

int main_menu() { return 0; }
int options_menu() { return 2; }
int difficulty_menu() { return 1; }
