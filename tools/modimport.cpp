// The tracker importer: a MOD, S3M or XM file in, a JGM module object out,
// or up to four of them packed as the music objects 0..3 of a sound.dat.
#include <allegro.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "authoring/tracker/tracker_import.h"
#include "music/jgmod.h"
#include "platform/memfile.h"
#include "platform/safe_write.h"
#include "tools/tool_info.h"

// Each input goes through convert, which reads it, imports it, serialises it and reads the result
// back as a check. In the single form main writes those bytes straight to the output; in the
// sound.dat form it collects them, fills up to four objects and has pack_sound_dat run the dat
// tool in a temporary folder. Either way the output path is written only after all earlier steps
// have succeeded. The environment declared here is passed on to the dat tool.
extern char **environ;

namespace {

// Takes the stream because it also serves as the callback of answered_help_or_version; main passes
// stderr for bad arguments.
void usage(FILE *out, const char *name) {
  fprintf(out,
          "usage: %s IN.mod|IN.s3m|IN.xm OUT.jgm\n"
          "       %s --sound-dat OUT.dat IN1 [IN2 IN3 IN4]\n"
          "  The first form checks and converts one tracker module to the\n"
          "  game's module format. The second packs up to four modules as\n"
          "  the game's music objects 0..3 (fewer are repeated in turn to\n"
          "  make four) with Allegro's dat tool (found on PATH, or named by\n"
          "  IONTIDE_DAT).\n",
          name, name);
}

// Replaces the contents of bytes. Exactly 64 MiB is accepted and one byte more is refused; after a
// failure bytes may hold part of the file. The packed sound.dat is read back through here too, so
// the same limit applies to it.
bool read_file(const char *path, std::vector<unsigned char> *bytes) {
  FILE *f = fopen(path, "rb");
  if (!f) return false;
  bytes->clear();
  unsigned char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
    bytes->insert(bytes->end(), buf, buf + n);
    if (bytes->size() > (64u << 20)) {  // far above any tracker module
      fclose(f);
      return false;
    }
  }
  // fread returns 0 both at the end of the file and on an error, so only ferror tells them apart.
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

// Imports `in` and returns the module's object bytes; prints the warnings,
// or the reason it failed.
bool convert(const char *in, std::vector<unsigned char> *object) {
  std::vector<unsigned char> bytes;
  if (!is_regular_file(in) || !read_file(in, &bytes)) {
    fprintf(stderr, "%s: cannot be read\n", in);
    return false;
  }
  // A null module means failure, with the reason in error. Otherwise the module is owned here and
  // must be destroyed on success and failure alike, after its fields have been printed.
  TrackerImport result = import_tracker_module(bytes.data(), bytes.size());
  if (!result.module) {
    fprintf(stderr, "%s: %s\n", in, result.error.c_str());
    return false;
  }
  for (const std::string &w : result.warnings)
    fprintf(stderr, "%s: %s\n", in, w.c_str());
  bool ok = tracker_module_bytes(result.module, object);
  // The game's own reader must take what was written.
  if (ok) {
    PACKFILE *f = open_memory_reader(object);
    JGMOD *back = f ? read_jgm_module(f) : nullptr;
    if (f) pack_fclose(f);
    ok = back != nullptr;
    destroy_jgm_module(back);
  }
  // Covers both a failed serialisation and a failed read back; object may already hold bytes in
  // that case, so callers must go by the return value.
  if (!ok) {
    fprintf(stderr, "%s: the game's module format cannot hold this module\n",
            in);
  } else {
    printf("%s: %s, \"%s\", %d orders, %d patterns, %d samples\n", in,
           result.format.c_str(), result.module->title,
           result.module->order_count, result.module->pattern_count,
           result.module->sample_count);
  }
  destroy_jgm_module(result.module);
  return ok;
}

// Runs Allegro's dat tool as the music build does: objects 0..3 in the
// order given, grabber properties stripped, uncompressed.
bool pack_sound_dat(const std::string &out,
                    const std::vector<std::vector<unsigned char>> &objects) {
  // mkdtemp replaces the X characters in place, so this has to be a writable array.
  char folder[] = "/tmp/modimport.XXXXXX";
  if (!mkdtemp(folder)) return false;
  std::string dir = folder;
  std::vector<std::string> names;
  bool ok = true;
  for (size_t i = 0; i < objects.size() && ok; i++) {
    // The name is recorded before the file is opened, so the cleanup below also covers a file that
    // was only partly written.
    names.push_back("track" + std::to_string(i) + ".jgm");
    std::string path = dir + "/" + names.back();
    FILE *f = fopen(path.c_str(), "wb");
    ok = f && fwrite(objects[i].data(), 1, objects[i].size(), f) ==
                  objects[i].size();
    // Buffered data may reach the disk only at fclose, so a full disk can first show up here.
    if (f && fclose(f) != 0) ok = false;
  }
  std::string packed = dir + "/sound.dat";
  if (ok) {
    // An unset or empty IONTIDE_DAT falls back to "dat", which posix_spawnp looks up on PATH.
    const char *dat = getenv("IONTIDE_DAT");
    std::vector<std::string> args = {dat && *dat ? dat : "dat",
                                     "-n0",
                                     "-s1",
                                     "-c0",
                                     "-t",
                                     "JGM",
                                     "-a",
                                     packed};
    for (const std::string &n : names) args.push_back(dir + "/" + n);
    std::vector<char *> argv;
    // These pointers refer into the strings of args, so args must be complete by now and stay
    // unchanged until the spawn.
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawnp returns an error number, with 0 for success. No shell is involved, so a path
    // with spaces stays one argument.
    ok = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) ==
         0;
    int status = 0;
    // pid is set only by a successful spawn. A tool ended by a signal counts as failed, like one
    // with a nonzero exit status.
    if (ok)
      ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
    if (!ok) fprintf(stderr, "%s: the dat tool failed\n", out.c_str());
  }
  std::vector<unsigned char> dat_bytes;
  if (ok) ok = read_file(packed.c_str(), &dat_bytes) && !dat_bytes.empty();
  if (ok)
    ok = write_file_atomically(out,
                               std::string(dat_bytes.begin(), dat_bytes.end()));
  // Reached on success and failure alike once the folder exists; the files go first because rmdir
  // removes only an empty folder.
  for (const std::string &n : names) remove((dir + "/" + n).c_str());
  remove(packed.c_str());
  rmdir(dir.c_str());
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (answered_help_or_version(argc, argv, usage)) return 0;
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
  std::vector<std::string> args(argv + 1, argv + argc);
  // With an output but no input this test fails, and the check for a leading dash further down
  // prints the usage.
  if (args.size() >= 3 && args[0] == "--sound-dat") {
    // Six arguments are the option, the output and four inputs.
    if (args.size() > 6) {
      usage(stderr, tool_name(argv));
      return 2;
    }
    std::vector<std::vector<unsigned char>> objects;
    for (size_t i = 2; i < args.size(); i++) {
      objects.emplace_back();
      // The first input that fails ends the run before anything is packed.
      if (!convert(args[i].c_str(), &objects.back())) return 1;
    }
    // The game plays music only from a sound.dat of four modules: fewer
    // given are repeated in turn.
    size_t given = objects.size();
    // With three given, object 3 copies object 0; with two, objects 2 and 3 copy 0 and 1.
    for (size_t i = given; i < 4; i++) objects.push_back(objects[i % given]);
    if (given < 4)
      printf("%s: %zu module%s given; objects %zu to 3 repeat %s\n",
             args[1].c_str(), given, given == 1 ? "" : "s", given,
             given == 1 ? "it" : "them in turn");
    if (!pack_sound_dat(args[1], objects)) {
      fprintf(stderr, "%s: cannot be written\n", args[1].c_str());
      return 1;
    }
    return 0;
  }
  // Bad arguments exit with 2, while failures to read, convert or write exit with 1.
  if (args.size() != 2 || args[0].empty() || args[0][0] == '-') {
    usage(stderr, tool_name(argv));
    return 2;
  }
  std::vector<unsigned char> object;
  if (!convert(args[0].c_str(), &object)) return 1;
  if (!write_file_atomically(args[1],
                             std::string(object.begin(), object.end()))) {
    fprintf(stderr, "%s: cannot be written\n", args[1].c_str());
    return 1;
  }
  return 0;
}
END_OF_MAIN()
