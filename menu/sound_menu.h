// The sound settings menu.
#pragma once

// 1 when left with "SAVE" (settings replaced), 0 with "CANCEL".
int sound_menu();
