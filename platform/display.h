// The two display modes: 640x400 for a game, 320x200 for the menus.
#pragma once

enum { DISPLAY_GAME = 0, DISPLAY_MENU = 1 };

// Switches the screen to `mode`, 16-bit then 15-bit; ends the process with a
// message when neither depth works. Other values do nothing.
void set_display_mode(int mode);
