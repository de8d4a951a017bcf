// The live player's hooks for the module reader.
#pragma once

struct JGMOD;

// Stops the player, exactly as music_stop, when it holds `module`.
void music_player_release(const JGMOD *module);

// The music volume in force, 0..255.
int music_volume_setting();
// Nonzero while a playing module is paused.
int music_is_paused();
