// One bounded read of a regular file, the WAV check, and loading samples and
// datafiles from the bytes in memory.
#include "platform/resource_load.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/fatal.h"
#include "platform/memfile.h"

namespace {

bool set_why(std::string *why, const std::string &text) {
  if (why) *why = text;
  return false;
}

uint32_t le32(const unsigned char *p) {
  return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
         (uint32_t(p[3]) << 24);
}

unsigned le16(const unsigned char *p) { return p[0] | (p[1] << 8); }

std::string bytes_text(const char *what, unsigned long long n) {
  char text[96];
  snprintf(text, sizeof text, "%s %llu", what, n);
  return text;
}

}  // namespace

bool read_regular_file(const char *path, size_t max_bytes,
                       std::vector<unsigned char> *bytes, std::string *why) {
  bytes->clear();
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return set_why(why, strerror(errno));
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int error = errno;
    close(fd);
    return set_why(why, strerror(error));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return set_why(why, "not a regular file");
  }
  if (st.st_size < 0 || uint64_t(st.st_size) > max_bytes) {
    close(fd);
    return set_why(why, bytes_text("too large: bytes", st.st_size));
  }
  // One byte more than the size shows a file that grew while being read.
  bytes->resize(size_t(st.st_size) + 1);
  size_t n = 0;
  while (n < bytes->size()) {
    ssize_t got = read(fd, bytes->data() + n, bytes->size() - n);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      close(fd);
      bytes->clear();
      return set_why(why, strerror(error));
    }
    if (got == 0) break;
    n += size_t(got);
  }
  close(fd);
  if (n > max_bytes) {
    bytes->clear();
    return set_why(why, "the file grew while it was read");
  }
  bytes->resize(n);
  return true;
}

bool check_wav_bytes(const unsigned char *data, size_t size, std::string *why) {
  if (size < 12 || memcmp(data, "RIFF", 4) || memcmp(data + 8, "WAVE", 4))
    return set_why(why, "not a RIFF WAVE file");
  size_t pos = 12;
  bool have_format = false, have_data = false;
  unsigned channels = 0, bits = 0;
  while (pos < size) {
    // load_wav_pf reads a header even from the last few bytes.
    if (size - pos < 8) return set_why(why, "a chunk header is cut short");
    const unsigned char *id = data + pos;
    uint32_t length = le32(data + pos + 4);
    pos += 8;
    if (length > size - pos)
      return set_why(why,
                     bytes_text("a chunk runs past the end: bytes", length));
    const unsigned char *body = data + pos;
    if (!memcmp(id, "fmt ", 4)) {
      // The loader reads these 16 bytes whatever the chunk's length says.
      if (length < 16) return set_why(why, "the format chunk is cut short");
      if (have_format) return set_why(why, "two format chunks");
      have_format = true;
      if (le16(body) != 1) return set_why(why, "not PCM");
      channels = le16(body + 2);
      uint32_t rate = le32(body + 4);
      bits = le16(body + 14);
      if (channels != 1 && channels != 2)
        return set_why(why, bytes_text("channels:", channels));
      if (rate == 0 || rate > 192000)
        return set_why(why, bytes_text("sample rate", rate));
      if (bits != 8 && bits != 16)
        return set_why(why, bytes_text("bits per sample:", bits));
    } else if (!memcmp(id, "data", 4)) {
      // A second data chunk would replace the first sample, which leaks.
      if (have_data) return set_why(why, "two data chunks");
      if (!have_format)
        return set_why(why, "the data comes before the format chunk");
      have_data = true;
      unsigned frame = channels * bits / 8;
      // The loader reads whole frames and then goes on at the next chunk,
      // so a part frame would be taken for a chunk header.
      if (length == 0 || length % frame != 0)
        return set_why(why, bytes_text("sound data of bytes", length));
    }
    pos += length;
  }
  if (!have_data) return set_why(why, "no sound data");
  return true;
}

void make_sure_of_memory(size_t bytes) {
  void *room = malloc(bytes);
  if (!room) throw std::bad_alloc();
  free(room);
}

SAMPLE *load_checked_sample(const char *path, std::string *why) {
  // As for a datafile: memory that runs out stops the game naming the file.
  try {
    std::vector<unsigned char> bytes;
    if (!read_regular_file(path, kMaxSampleBytes, &bytes, why)) return nullptr;
    if (!check_wav_bytes(bytes.data(), bytes.size(), why)) return nullptr;
    // The sample takes at most the file's size; the packfile a buffer.
    make_sure_of_memory(bytes.size() + (64u << 10));
    PACKFILE *f = open_memory_reader(&bytes);
    if (!f) throw std::bad_alloc();
    SAMPLE *sample = load_wav_pf(f);
    pack_fclose(f);
    if (!sample) set_why(why, "load_wav_pf failed");
    return sample;
  } catch (const std::bad_alloc &) {
    stop_for_missing_file(path, "out of memory");
  }
}

DATAFILE *load_datafile_from_memory(const unsigned char *data, size_t size,
                                    std::string *why) {
  int fd = memfd_create("iontide-datafile", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    set_why(why, std::string("memfd_create: ") + strerror(errno));
    return nullptr;
  }
  size_t n = 0;
  while (n < size) {
    ssize_t put = write(fd, data + n, size - n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      set_why(why, std::string("writing the datafile to memory: ") +
                       strerror(errno));
      close(fd);
      return nullptr;
    }
    n += size_t(put);
  }
  // Sealed, the bytes can no longer change, through this or any other
  // descriptor of the file.
  if (fcntl(fd, F_ADD_SEALS,
            F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    set_why(why, std::string("sealing the datafile: ") + strerror(errno));
    close(fd);
    return nullptr;
  }
  char name[40];
  snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  DATAFILE *dat = load_datafile(name);
  close(fd);
  if (!dat) set_why(why, "load_datafile failed");
  return dat;
}
