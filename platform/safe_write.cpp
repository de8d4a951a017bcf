// Temporary file plus rename: the old file survives any failed write.
#include "platform/safe_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <new>
#include <sstream>

#include "platform/fatal.h"
#include "platform/termination.h"

// The folder part of `path` with its slash; empty for a bare name.
static std::string folder_of(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Follows links from `path` to the name the data lives under, which need not
// exist yet (a link to a file not made yet). False on a loop or a bad link.
static bool resolve_links(std::string path, std::string &resolved) {
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      resolved = path;
      return true;
    }
    char target[PATH_MAX];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) return false;
    std::string next(target, n);
    path = next[0] == '/' ? next : folder_of(path) + next;
  }
  return false;
}

static bool write_all(int fd, const std::string &contents) {
  size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Creates a new file beside `target` under a name of its own. O_EXCL makes
// any file or link already under that name an error, never a file written
// through; -1 with errno set when no file could be made.
static int create_temporary(const std::string &target, std::string &name) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  static unsigned long counter = 0;
  for (int attempt = 0; attempt < 100; attempt++) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                        static_cast<unsigned long>(now.tv_sec) * 2654435761u ^
                        static_cast<unsigned long>(getpid()) << 16 ^
                        ++counter * 40503u;
    name = target + ".tmp-";
    for (int i = 0; i < 8; i++, mix /= 36) name += digits[mix % 36];
    int fd = open(name.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The fallback for a folder that refuses new files while the file itself
// may be written: the player allowed that file to change, and a new high
// score or SAVE would otherwise be lost without a word. It is not the rule
// because a crash in the middle leaves the file half-written. The new text
// goes over the old from the start and the file is cut to its length after,
// so until the cut the file holds the whole new table followed by old bytes,
// which reading never reaches.
static bool write_in_place(const std::string &target,
                           const std::string &contents) {
  int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && write_all(fd, contents) &&
      ftruncate(fd, static_cast<off_t>(contents.size())) == 0 && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  return ok;
}

static bool fail_with(std::string *why, const std::string &text) {
  if (why) *why = text;
  return false;
}

static bool fail_with_errno(std::string *why) {
  return fail_with(why, strerror(errno));
}

bool write_file_atomically(const std::string &path, const std::string &contents,
                           std::string *why) {
  // A stop signal waits until the file is written (or left as it was).
  TerminationHold hold;
  std::string target;
  if (!resolve_links(path, target))
    return fail_with(why, "its links loop or cannot be read");
  struct stat old;
  bool exists = lstat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return fail_with_errno(why);
  // A pipe, a device or a folder in the file's place is not the player's
  // file to replace.
  if (exists && !S_ISREG(old.st_mode))
    return fail_with(why, "it is not a regular file");
  std::string tmp;
  int fd = create_temporary(target, tmp);
  if (fd < 0) {
    int error = errno;
    if (exists && (error == EACCES || error == EPERM)) {
      if (write_in_place(target, contents)) return true;
      return fail_with(why, std::string("the folder refuses new files and the "
                                        "file cannot be rewritten: ") +
                                strerror(errno));
    }
    return fail_with(why, strerror(error));
  }
  bool ok = write_all(fd, contents);
  if (ok && exists) {
    // The old file's owner where that is allowed (a game once run by root
    // leaves the player's file the player's), and its permission bits,
    // which fchmod sets without the umask.
    if (old.st_uid != geteuid() || old.st_gid != getegid())
      (void)!fchown(fd, old.st_uid, old.st_gid);
    if (fchmod(fd, old.st_mode & 0777) != 0) ok = false;
  }
  if (ok && fsync(fd) != 0) ok = false;
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(tmp.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    return fail_with(why, strerror(error));
  }
  return true;
}

static std::string lock_name(const std::string &path) {
  std::string target;
  return (resolve_links(path, target) ? target : path) + ".lock";
}

FileLock::FileLock(const std::string &path, int patience_ms)
    : name_(lock_name(path)) {
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    // O_NOFOLLOW and O_NONBLOCK: a link or a pipe planted under the lock's
    // name is neither followed nor waited on; it only leaves the lock unheld.
    int fd = open(name_.c_str(),
                  O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct stat opened, named;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      close(fd);
      return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The holder before removes the file as it lets go: a lock on a file
      // no longer under the name holds nothing, so open it again.
      if (lstat(name_.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
          named.st_ino == opened.st_ino) {
        fd_ = fd;
        return;
      }
      close(fd);
      continue;
    }
    int error = errno;
    close(fd);
    if (error != EWOULDBLOCK && error != EINTR) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long waited = (now.tv_sec - start.tv_sec) * 1000 +
                  (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited >= patience_ms) return;
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

FileLock::~FileLock() {
  if (fd_ < 0) return;
  // Removed while still locked: a process that opened it meanwhile finds
  // its file gone once it gets the lock, and makes a new one.
  unlink(name_.c_str());
  close(fd_);
}

// Whether `name` is `base` followed by ".tmp-" and the eight characters that
// create_temporary puts there.
static bool is_temporary_of(const std::string &name, const std::string &base) {
  const std::string prefix = base + ".tmp-";
  if (name.size() != prefix.size() + 8 ||
      name.compare(0, prefix.size(), prefix))
    return false;
  for (size_t i = prefix.size(); i < name.size(); i++)
    if (!((name[i] >= '0' && name[i] <= '9') ||
          (name[i] >= 'a' && name[i] <= 'z')))
      return false;
  return true;
}

void remove_stale_temporaries(const std::string &path) {
  std::string target;
  if (!resolve_links(path, target)) return;
  std::string folder = folder_of(target);
  std::string base = target.substr(folder.size());
  DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (dirent *entry = readdir(dir)) {
    if (!is_temporary_of(entry->d_name, base)) continue;
    std::string name = folder + entry->d_name;
    // Only what create_temporary makes, a regular file; a link or a folder
    // under such a name is not the game's.
    struct stat st;
    if (lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      unlink(name.c_str());
  }
  closedir(dir);
}

bool read_whole_file(const char *path, std::string &text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream contents;
  contents << in.rdbuf();
  text = contents.str();
  return true;
}

bool is_regular_file(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

static TextFileRead read_text_file_bytes(const char *path, std::string &text);

TextFileRead read_text_file(const char *path, std::string &text) {
  // Memory that runs out while the file is read stops the game naming it,
  // as for every file the game loads.
  try {
    return read_text_file_bytes(path, text);
  } catch (const std::bad_alloc &) {
    stop_for_missing_file(path, "out of memory");
  }
}

static TextFileRead read_text_file_bytes(const char *path, std::string &text) {
  text.clear();
  // O_NONBLOCK opens a pipe at once instead of waiting for a writer; fstat
  // then asks the open file itself what it is, so nothing can be swapped in
  // between the test and the read.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? TEXT_FILE_MISSING : TEXT_FILE_UNREADABLE;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return TEXT_FILE_UNREADABLE;
  }
  std::string buffer(TEXT_FILE_CAP, '\0');
  size_t got = 0;
  while (got < buffer.size()) {
    ssize_t n = read(fd, &buffer[got], buffer.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return TEXT_FILE_UNREADABLE;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  buffer.resize(got);
  if (buffer.compare(0, 3, "\xEF\xBB\xBF") == 0) buffer.erase(0, 3);
  text = buffer;
  return TEXT_FILE_READ;
}
