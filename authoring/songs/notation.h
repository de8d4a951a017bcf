// The song notation: a text of header lines, synthesized instruments and
// MML-style channel lines in sections, compiled into an in-memory module.
#pragma once

#include <string>

struct JGMOD;

// Compiles song text into a new module (owned by the caller; release it with
// destroy_jgm_module). `file_name` names the text in error messages. Null on
// failure, with "file:line:column: message" in *error.
JGMOD *compile_song(const std::string &text, const std::string &file_name,
                    std::string *error);

// Seconds the module plays once through from its first order: every row at
// the speed and tempo in force, counting set speed/tempo effects.
double song_seconds(const JGMOD *module);
