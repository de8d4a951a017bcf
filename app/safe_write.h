// Writing a file so that a crash or a full disk never leaves it half-written.
#pragma once

#include <string>

// Writes `contents` to a temporary file beside `path`, then renames it over
// `path`. On any failure the old file is left as it was; false is returned.
bool write_file_atomically(const std::string &path, const std::string &contents);
