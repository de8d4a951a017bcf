// The player's and the game's own files: writing them so that a crash or a
// full disk never leaves one half-written, and telling a file from a folder
// or a pipe in its place.
#pragma once

#include <string>

// Writes `contents` to a temporary file beside `path`, then renames it over
// `path`. On any failure the old file is left as it was; false is returned.
bool write_file_atomically(const std::string &path,
                           const std::string &contents);

// Whether `path` names a regular file. A folder or a pipe in a file's place
// counts as a file that does not open: reading one gives nothing useful, and
// a pipe would wait for a writer for ever.
bool is_regular_file(const char *path);

// Reads the whole of `path` into `text`; false when it cannot be opened.
bool read_whole_file(const char *path, std::string &text);
