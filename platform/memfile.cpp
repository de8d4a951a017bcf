// Packfiles over a byte vector in memory.
#include "platform/memfile.h"

#include <cstring>

namespace {

// Lets Allegro's packfile calls work on a caller's byte vector through a table of callbacks. Each
// open allocates one MemoryFile, which comes back as userdata in the callbacks until mem_fclose
// deletes it; the vector stays the caller's. An opener sets only one of in and out, so reading
// from a writer or writing to a reader fails. Only reading uses pos, which cannot pass the end
// unless the vector shrinks meanwhile.
struct MemoryFile {
  const std::vector<unsigned char> *in;  // reader
  std::vector<unsigned char> *out;       // writer
  size_t pos;
};

int mem_fclose(void *userdata) {
  delete static_cast<MemoryFile *>(userdata);
  return 0;
}

int mem_getc(void *userdata) {
  MemoryFile *m = static_cast<MemoryFile *>(userdata);
  if (!m->in || m->pos >= m->in->size()) return EOF;
  return (*m->in)[m->pos++];
}

// Only steps back: the next read gives the vector's own byte, whatever c was.
int mem_ungetc(int c, void *userdata) {
  MemoryFile *m = static_cast<MemoryFile *>(userdata);
  if (!m->in || m->pos == 0) return EOF;
  m->pos--;
  return c;
}

long mem_fread(void *p, long n, void *userdata) {
  MemoryFile *m = static_cast<MemoryFile *>(userdata);
  if (!m->in || n <= 0) return 0;
  size_t left = m->in->size() - m->pos;
  size_t count = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
  if (count == 0) return 0;  // an empty vector's data() may be null
  memcpy(p, m->in->data() + m->pos, count);
  m->pos += count;
  return static_cast<long>(count);
}

int mem_putc(int c, void *userdata) {
  MemoryFile *m = static_cast<MemoryFile *>(userdata);
  if (!m->out) return EOF;
  m->out->push_back(static_cast<unsigned char>(c));
  // Masked so that a c of -1, stored as 255, returns 255 and not EOF.
  return c & 0xFF;
}

long mem_fwrite(const void *p, long n, void *userdata) {
  MemoryFile *m = static_cast<MemoryFile *>(userdata);
  if (!m->out || n <= 0) return 0;
  const unsigned char *b = static_cast<const unsigned char *>(p);
  m->out->insert(m->out->end(), b, b + n);
  return n;
}

int mem_fseek(void *userdata, int offset) {
  MemoryFile *m = static_cast<MemoryFile *>(userdata);
  if (!m->in || offset < 0) return -1;
  size_t left = m->in->size() - m->pos;
  // With 10 bytes and pos 4, an offset of 7 exceeds the 6 left, so pos stops at 10 and the seek
  // fails.
  if (static_cast<size_t>(offset) > left) {
    m->pos = m->in->size();
    return -1;
  }
  m->pos += offset;
  return 0;
}

int mem_feof(void *userdata) {
  MemoryFile *m = static_cast<MemoryFile *>(userdata);
  return m->in && m->pos >= m->in->size();
}

int mem_ferror(void *) { return 0; }

const PACKFILE_VTABLE memory_vtable = {mem_fclose, mem_getc, mem_ungetc,
                                       mem_fread,  mem_putc, mem_fwrite,
                                       mem_fseek,  mem_feof, mem_ferror};

}  // namespace

PACKFILE *open_memory_reader(const std::vector<unsigned char> *bytes) {
  MemoryFile *m = new MemoryFile{bytes, nullptr, 0};
  PACKFILE *f = pack_fopen_vtable(&memory_vtable, m);
  // Without a packfile nothing will call mem_fclose, so the state is freed here.
  if (!f) delete m;
  return f;
}

PACKFILE *open_memory_writer(std::vector<unsigned char> *bytes) {
  MemoryFile *m = new MemoryFile{nullptr, bytes, 0};
  PACKFILE *f = pack_fopen_vtable(&memory_vtable, m);
  if (!f) delete m;
  return f;
}
