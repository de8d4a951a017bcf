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
// any failure the old file is left as it was; false is returned, with the
// reason in `why` when given.
bool write_file_atomically(const std::string &path, const std::string &contents,
                           std::string *why = nullptr);

// An exclusive lock for reading, changing and rewriting the file `path`
// names, held while the object lives: a flock on "FILE.lock" beside the file
// the links lead to (a lock on the file itself would not hold, since the
// rename puts a new file in its place). The lock file is made when missing
// and removed on release. A lock that another process keeps (stopped, or
// stuck) is waited for at most `patience_ms`; after that, or where no lock
// file can be made (a read-only folder), the lock is not held and the caller
// goes on without it rather than lose its write.
class FileLock {
 public:
  explicit FileLock(const std::string &path, int patience_ms = 1000);
  ~FileLock();
  FileLock(const FileLock &) = delete;
  FileLock &operator=(const FileLock &) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string name_;
};

// Removes the temporary files that writes of `path` killed half-way left
// beside the file the links lead to. Only under that file's FileLock: every
// write that holds the lock has finished, so no write in progress loses its
// temporary file.
void remove_stale_temporaries(const std::string &path);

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
