// STUB: replaced by the sound settings menu.
#include "menu/sound_menu.h"

int sound_menu() { return 0; }
