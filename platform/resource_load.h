// Reading the game's resource files once, bounded, and loading them from
// memory, so that what Allegro loads is exactly what was checked.
#pragma once

#include <allegro.h>

#include <cstddef>
#include <string>
#include <vector>

// The most a sound effect file may hold. The game's effects are 31 KB and
// 22 KB; 1 MB is over 20 seconds of 22 kHz 16-bit sound.
constexpr size_t kMaxSampleBytes = 1u << 20;

// Reads the whole of `path` into `bytes` with one read of at most
// `max_bytes`. The file is opened without blocking and must be a regular
// file: a FIFO, a device or a folder is refused before anything is read.
// On failure `why` (when given) says what went wrong.
bool read_regular_file(const char *path, size_t max_bytes,
                       std::vector<unsigned char> *bytes, std::string *why);

// Checks a RIFF WAV file in memory the way Allegro's load_wav_pf will read
// it: PCM, mono or stereo, 8 or 16 bits, a rate of 1 to 192000, one data
// chunk after the format chunk holding whole frames, and every chunk within
// the file.
bool check_wav_bytes(const unsigned char *data, size_t size, std::string *why);

// Reads `path` as above, checks it and loads it with load_wav_pf from
// memory; null when any step fails. Memory that runs out while it loads
// stops the game with "cannot load PATH: out of memory".
SAMPLE *load_checked_sample(const char *path, std::string *why = nullptr);

// Allegro's loaders are not safe when memory runs out in them (a datafile
// object whose allocation fails is freed twice): throws std::bad_alloc
// unless `bytes` can be allocated now. The loads ask for a margin over what
// Allegro will take, so that it finds the memory it needs.
void make_sure_of_memory(size_t bytes);

// Loads a datafile from `size` bytes that check_datafile_bytes passed, in
// the plain form ("slh." magic). Allegro reads a datafile's objects only
// from packfiles it opened by name, so the bytes go into a sealed in-memory
// file that it opens through /proc/self/fd: nothing else can change them.
DATAFILE *load_datafile_from_memory(const unsigned char *data, size_t size,
                                    std::string *why);
