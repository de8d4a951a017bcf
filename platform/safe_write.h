// The player's and the game's own files: writing them so that a crash or a
// full disk never leaves one half-written, and reading the player's small
// text files without trusting what stands in their place.
#pragma once

#include <string>

// Writes `contents` to a new temporary file beside `path`, then renames it
// over `path`. A link at `path` is followed and stays: the file it names is
// the one replaced. The old file's permission bits are kept (a new file gets
// 0644 less the umask). Only a regular file or nothing is replaced. In a
// folder that refuses new files the existing file is written in place. On
// any failure the old file is left as it was; false is returned.
bool write_file_atomically(const std::string &path,
                           const std::string &contents);

// Whether `path` names a regular file. A folder or a pipe in a file's place
// counts as a file that does not open: reading one gives nothing useful, and
// a pipe would wait for a writer for ever.
bool is_regular_file(const char *path);

// Reads the whole of `path` into `text`; false when it cannot be opened.
bool read_whole_file(const char *path, std::string &text);

// The most bytes of a player's text file (score.hgs, sound.opt) that are
// read. The game writes at most 160 bytes (five rows of an 11-character
// score, a blank, a 19-character name and a line end); one page leaves room
// twenty times over for what an editor adds, in one read.
enum { TEXT_FILE_CAP = 4096 };

enum TextFileRead {
  TEXT_FILE_READ,        // `text` holds the file's first bytes
  TEXT_FILE_MISSING,     // nothing of that name
  TEXT_FILE_UNREADABLE,  // there, but not a regular file or not readable
};

// Reads at most TEXT_FILE_CAP bytes of the regular file `path` into `text`
// (empty unless read), dropping a leading UTF-8 byte-order mark as some
// editors write it.
TextFileRead read_text_file(const char *path, std::string &text);
