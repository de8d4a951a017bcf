// Reads music modules in a child process under a memory cap and reports the
// reader's peak memory; builds the hostile modules the reader must refuse.
#include <allegro.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "music/jgmod.h"
#include "music/music.h"
#include "platform/memfile.h"

#if defined(__SANITIZE_ADDRESS__)
#define PROBE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PROBE_ASAN 1
#endif
#endif

namespace {

void usage() {
  fprintf(stderr,
          "usage: module_probe [--cap-mb N] [--bombs] [FILE...]\n"
          "       module_probe --write DIR | --seeds DIR\n"
          "Reads each FILE (a 'JGM ' object, packed or not, or a datafile of\n"
          "them) and, with --bombs, each hostile module, in a child process\n"
          "whose address space may grow by the cap (default 64 MB); fails\n"
          "when a read grows the resident memory past the cap, or a hostile\n"
          "module is not refused by a bound of the reader.\n"
          "--write puts the hostile modules into DIR as .jgm objects and as\n"
          "datafiles (NAME.dat: the module, then three small valid ones);\n"
          "--seeds puts small fuzz seeds of each hostile class into DIR.\n");
  exit(2);
}

// ---- Building modules ----

using Builder = std::function<void(PACKFILE *)>;

// The fixed header, the channel pans and an order list of pattern 0.
void header(PACKFILE *f, int patterns, int channels, int instruments,
            int samples, int flags) {
  const char *signature = "JGMOD 01 module : ";
  pack_fwrite(signature, 18, f);
  char title[28] = "hostile";
  pack_fwrite(title, 28, f);
  pack_iputw(0, f);
  const int fields[10] = {1, patterns, channels, instruments, samples,
                          6, 125,      64,       0,           flags};
  for (int v : fields) pack_iputw(v, f);
  for (int c = 0; c < channels; c++) pack_putc(128, f);
  pack_putc(0, f);
}

// A period-style pattern of 256 rows of 64 channels that costs about a
// kilobyte: skip runs, with one note every 128 entries so that every page
// of the expanded pattern is written.
void skip_pattern(PACKFILE *f) {
  const int entries = 256 * 64;
  pack_iputw(256, f);
  for (int i = 0; i < entries; i += 128) {
    pack_putc(127, f);
    pack_putc(0x81, f);
    pack_iputw(428, f);
  }
  for (int stream = 1; stream < 5; stream++) {
    for (int left = entries; left > 0; left -= 127)
      pack_putc(left < 127 ? left : 127, f);
  }
}

Builder skip_bomb(int claimed, int present) {
  return [=](PACKFILE *f) {
    header(f, claimed, 64, 0, 0, 0);
    for (int p = 0; p < present; p++) skip_pattern(f);
  };
}

// Sample records of `frames` 16-bit frames each; only the first `present`
// carry their data (silence).
Builder sample_bomb(int claimed, int present, unsigned frames) {
  return [=](PACKFILE *f) {
    header(f, 1, 1, 0, claimed, 0);
    std::vector<unsigned char> silence(1 << 16);
    for (size_t i = 0; i < silence.size(); i += 2)
      silence[i] = 0, silence[i + 1] = 0x80;
    for (int s = 0; s < claimed && s <= present; s++) {
      pack_iputl(static_cast<long>(frames), f);
      pack_iputl(0, f);
      pack_iputl(0, f);
      for (int i = 0; i < 6; i++) pack_putc(0, f);
      pack_putc(0, f);
      pack_iputw(8363, f);
      pack_putc(16, f);
      pack_putc(0, f);
      if (s == present) break;
      for (unsigned long left = 2ul * frames; left > 0;) {
        long n = left < silence.size() ? static_cast<long>(left)
                                       : static_cast<long>(silence.size());
        pack_fwrite(silence.data(), n, f);
        left -= static_cast<unsigned long>(n);
      }
    }
  };
}

// An XM-style module whose one instrument's volume (or panning) envelope
// runs from 0 to 65535 over 65535 ticks, and a note that sets the envelope
// position far along it.
Builder envelope_module(bool panning) {
  return [=](PACKFILE *f) {
    header(f, 1, 1, 1, 1, JGM_FLAG_XM | JGM_FLAG_LINEAR_FREQ);
    for (int n = 0; n < JGM_NOTES_PER_INSTRUMENT; n++) pack_putc(0, f);
    for (int env = 0; env < 2; env++) {
      bool hostile = env == (panning ? 1 : 0);
      for (int p = 0; p < JGM_MAX_ENVELOPE_POINTS; p++) {
        pack_iputw(p == 1 ? 0xFFFF : 0, f);              // position
        pack_iputw(p == 1 && hostile ? 0xFFFF : 32, f);  // value
      }
      const int fields[5] = {2, 1, 0, 0, 0};  // two points, envelope on
      for (int v : fields) pack_putc(v, f);
    }
    pack_iputw(0, f);  // fadeout
    pack_iputl(64, f);
    pack_iputl(0, f);
    pack_iputl(64, f);
    for (int i = 0; i < 4; i++) pack_putc(0, f);
    pack_putc(64, f), pack_putc(128, f), pack_putc(0, f);
    pack_iputw(128, f);
    pack_putc(8, f), pack_putc(1, f);
    for (int i = 0; i < 64; i++) pack_putc(i * 4, f);
    pack_iputw(4, f);                                       // rows
    pack_putc(0x81, f), pack_putc(49, f), pack_putc(3, f);  // note: C-4
    pack_putc(0x81, f), pack_putc(1, f), pack_putc(3, f);   // instrument 1
    pack_putc(4, f);                                        // volume: none
    pack_putc(0x81, f), pack_putc(37, f), pack_putc(3, f);  // envelope position
    pack_putc(0x81, f), pack_iputw(65000, f), pack_putc(3, f);
  };
}

// A small valid module: one channel, one silent sample, one row.
void small_module(PACKFILE *f) {
  header(f, 1, 1, 0, 1, 0);
  pack_iputl(0, f);
  pack_iputw(1, f);
  for (int stream = 0; stream < 5; stream++) pack_putc(1, f);
}

// ---- Packfiles that count or keep bytes ----

long counted_bytes;
int count_putc(int c, void *) {
  counted_bytes++;
  return c;
}
long count_fwrite(const void *, long n, void *) {
  counted_bytes += n;
  return n;
}
int count_fclose(void *) { return 0; }
int no_getc(void *) { return EOF; }
int no_ungetc(int, void *) { return EOF; }
long no_fread(void *, long, void *) { return 0; }
int no_feof(void *) { return 1; }
int no_ferror(void *) { return 0; }
int no_fseek(void *, int) { return -1; }
PACKFILE_VTABLE count_vtable = {count_fclose, no_getc,    no_ungetc,
                                no_fread,     count_putc, count_fwrite,
                                no_fseek,     no_feof,    no_ferror};

long size_of(const Builder &build) {
  counted_bytes = 0;
  PACKFILE *f = pack_fopen_vtable(&count_vtable, nullptr);
  build(f);
  pack_fclose(f);
  return counted_bytes;
}

std::vector<unsigned char> bytes_of(const Builder &build) {
  std::vector<unsigned char> bytes;
  PACKFILE *f = open_memory_writer(&bytes);
  build(f);
  pack_fclose(f);
  return bytes;
}

// A packed datafile of 'JGM ' objects, laid out as sound/sound.dat.
bool write_datafile(const std::string &path,
                    const std::vector<Builder> &objects) {
  PACKFILE *f = pack_fopen(path.c_str(), F_WRITE_PACKED);
  if (!f) return false;
  pack_mputl(DAT_MAGIC, f);
  pack_mputl(static_cast<long>(objects.size()), f);
  for (const Builder &build : objects) {
    long size = size_of(build);
    pack_mputl(DAT_JGM, f);
    pack_mputl(size, f);
    pack_mputl(size, f);
    build(f);
  }
  bool ok = !pack_ferror(f);
  return pack_fclose(f) == 0 && ok;
}

bool write_file(const std::string &path, const Builder &build) {
  std::vector<unsigned char> bytes = bytes_of(build);
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// ---- The hostile modules ----

struct Hostile {
  const char *name;
  Builder build;
  bool packed;  // read from a packed datafile, as the game reads sound.dat
};

const unsigned kMaxFrames = JGM_MAX_SAMPLE_FRAMES;

std::vector<Hostile> hostile_modules() {
  return {
      // Patterns whose skip runs claim 256 rows of 64 channels: about 330 KB
      // and 10 MB of them, and 256 patterns (within the pattern count) that
      // pass the module's pattern cells halfway.
      {"pattern-skip-bomb-340k", skip_bomb(330, 330), false},
      {"pattern-skip-bomb-10m", skip_bomb(10000, 10000), false},
      {"pattern-cell-bomb", skip_bomb(256, 256), false},
      // 256 samples of 16M frames each with no data behind them.
      {"sample-frame-bomb", sample_bomb(256, 0, kMaxFrames), false},
      // Three samples of 16M silent 16-bit frames (96 MB) in a packed
      // datafile of about 12 MB.
      {"packed-sample-bomb", sample_bomb(3, 3, kMaxFrames), true},
  };
}

// ---- Reading in a child under the cap ----

struct Outcome {
  int modules_read;
  int modules_refused;
  bool out_of_memory;  // a refusal for lack of memory
  long start_kb, peak_kb;
  char text[256];
};

long status_kb(const char *field) {
  FILE *f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  size_t n = strlen(field);
  while (fgets(line, sizeof line, f))
    if (!strncmp(line, field, n) && line[n] == ':') kb = atol(line + n + 1);
  fclose(f);
  return kb;
}

void note_refusal(Outcome *o) {
  o->modules_refused++;
  snprintf(o->text, sizeof o->text, "%s", music_error_text);
  if (strstr(music_error_text, "nable to al")) o->out_of_memory = true;
}

void read_module(PACKFILE *f, Outcome *o) {
  JGMOD *m = read_jgm_module(f);
  if (m)
    o->modules_read++;
  else
    note_refusal(o);
  destroy_jgm_module(m);
}

// A datafile's loader turns a refused module into an empty one (speed 0).
void read_datafile(const char *path, Outcome *o) {
  music_error_text[0] = 0;
  DATAFILE *dat = load_datafile(path);
  if (!dat) {
    snprintf(o->text, sizeof o->text, "not a datafile");
    o->modules_refused++;
    return;
  }
  for (int i = 0; dat[i].type != DAT_END; i++) {
    if (dat[i].type != DAT_JGM) continue;
    if (static_cast<JGMOD *>(dat[i].dat)->speed > 0)
      o->modules_read++;
    else
      note_refusal(o);
  }
  unload_datafile(dat);
}

void read_path(const char *path, Outcome *o) {
  char magic[4] = {0};
  PACKFILE *f = pack_fopen(path, F_READ);
  if (f) {
    pack_fread(magic, 4, f);
    pack_fclose(f);
  }
  if (!memcmp(magic, "slh.", 4)) return read_datafile(path, o);
  if (!memcmp(magic, "slh!", 4)) {
    f = pack_fopen(path, F_READ_PACKED);
    if (f) {
      pack_fread(magic, 4, f);
      pack_fclose(f);
    }
    if (!memcmp(magic, "ALL.", 4)) return read_datafile(path, o);
    f = pack_fopen(path, F_READ_PACKED);
  } else {
    f = pack_fopen(path, F_READ);
  }
  if (!f) {
    snprintf(o->text, sizeof o->text, "cannot open");
    o->modules_refused++;
    return;
  }
  read_module(f, o);
  pack_fclose(f);
}

#ifdef PROBE_ASAN
// AddressSanitizer reserves its shadow up front and keeps freed blocks in
// quarantine, so neither the address space nor the resident memory of a
// read says what the game's build would use: only refusals are judged.
const bool kJudgeMemory = false;
#else
const bool kJudgeMemory = true;
#endif

// Runs `read` in a child whose address space may grow by `cap_kb`; the
// child reports what it read and its resident memory before and at the
// peak.
bool probe(const std::function<void(Outcome *)> &read, long cap_kb,
           Outcome *out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    Outcome o = {};
    if (kJudgeMemory) {
      long vm_kb = status_kb("VmSize");
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max =
          static_cast<rlim_t>(vm_kb + cap_kb) * 1024;
      setrlimit(RLIMIT_AS, &limit);
    }
    o.start_kb = status_kb("VmRSS");
    read(&o);
    o.peak_kb = status_kb("VmHWM");
    ssize_t written = write(fds[1], &o, sizeof o);
    _exit(written == static_cast<ssize_t>(sizeof o) ? 0 : 1);
  }
  close(fds[1]);
  ssize_t got = ::read(fds[0], out, sizeof *out);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != static_cast<ssize_t>(sizeof *out) || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    snprintf(out->text, sizeof out->text, "the reading process died");
    return false;
  }
  return true;
}

// Prints one line for a probed input; true when it stayed within the cap
// (and, for a hostile module, was refused by a bound).
bool report(const char *name, bool ran, const Outcome &o, long cap_kb,
            bool hostile) {
  long grown = o.peak_kb - o.start_kb;
  bool ok = ran && (grown < cap_kb || !kJudgeMemory) && !o.out_of_memory;
  if (hostile && o.modules_read > 0) ok = false;
  char what[64];
  snprintf(what, sizeof what, "%d read, %d refused", o.modules_read,
           o.modules_refused);
  printf(
      "%s %s: %s%s%s; resident %ld KB at the start, %ld KB at the peak "
      "(+%ld KB)\n",
      ok ? "ok  " : "FAIL", name, ran ? what : "no result",
      o.text[0] ? ": " : "", o.text, o.start_kb, o.peak_kb, grown);
  return ok;
}

bool temp_dir(std::string *dir) {
  const char *base = getenv("TMPDIR");
  std::string pattern =
      std::string(base && *base ? base : "/tmp") + "/module_probe.XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) return false;
  *dir = buf.data();
  return true;
}

int write_hostile(const std::string &dir) {
  int failures = 0;
  for (const Hostile &h : hostile_modules()) {
    std::string base = dir + "/" + h.name;
    if (!h.packed && !write_file(base + ".jgm", h.build)) failures++;
    if (!write_datafile(base + ".dat",
                        {h.build, small_module, small_module, small_module}))
      failures++;
  }
  return failures ? 1 : 0;
}

int write_seeds(const std::string &dir) {
  const std::pair<const char *, Builder> seeds[] = {
      {"envelope-volume-above-64.jgm", envelope_module(false)},
      {"envelope-pan-above-64.jgm", envelope_module(true)},
      // 256 patterns claimed, three present.
      {"pattern-skip-bomb.jgm", skip_bomb(256, 3)},
      {"sample-frame-bomb.jgm", sample_bomb(256, 0, kMaxFrames)},
  };
  int failures = 0;
  for (const auto &s : seeds)
    if (!write_file(dir + "/" + s.first, s.second)) failures++;
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
  long cap_kb = 64 * 1024;
  bool bombs = false;
  std::vector<const char *> files;
  const char *write_dir = nullptr, *seed_dir = nullptr;
  for (int i = 1; i < argc; i++) {
    bool more = i + 1 < argc;
    if (!strcmp(argv[i], "--cap-mb") && more)
      cap_kb = atol(argv[++i]) * 1024;
    else if (!strcmp(argv[i], "--bombs"))
      bombs = true;
    else if (!strcmp(argv[i], "--write") && more)
      write_dir = argv[++i];
    else if (!strcmp(argv[i], "--seeds") && more)
      seed_dir = argv[++i];
    else if (argv[i][0] == '-')
      usage();
    else
      files.push_back(argv[i]);
  }
  if (cap_kb <= 0 || (!bombs && files.empty() && !write_dir && !seed_dir))
    usage();
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
  music_register_type();
  music_register_check();
  if (write_dir) return write_hostile(write_dir);
  if (seed_dir) return write_seeds(seed_dir);

  int failures = 0;
  for (const char *path : files) {
    Outcome o = {};
    bool ran = probe([&](Outcome *out) { read_path(path, out); }, cap_kb, &o);
    failures += !report(path, ran, o, cap_kb, false);
  }
  if (bombs) {
    std::string dir;
    if (!temp_dir(&dir)) {
      fprintf(stderr, "module_probe: no temporary folder\n");
      return 1;
    }
    for (const Hostile &h : hostile_modules()) {
      Outcome o = {};
      bool ran = false;
      if (h.packed) {
        std::string path = dir + "/" + h.name + ".dat";
        if (write_datafile(path, {h.build}))
          ran = probe([&](Outcome *out) { read_datafile(path.c_str(), out); },
                      cap_kb, &o);
        remove(path.c_str());
      } else {
        std::vector<unsigned char> bytes = bytes_of(h.build);
        ran = probe(
            [&](Outcome *out) {
              PACKFILE *f = open_memory_reader(&bytes);
              read_module(f, out);
              pack_fclose(f);
            },
            cap_kb, &o);
      }
      failures += !report(h.name, ran, o, cap_kb, true);
    }
    rmdir(dir.c_str());
  }
  return failures ? 1 : 0;
}
