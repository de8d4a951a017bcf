// Checks an Allegro datafile's structure before Allegro's own loader reads it.
#pragma once

#include <allegro.h>

#include <cstddef>
#include <string>

// Allegro 4.4's load_datafile trusts every count and size in the file: a
// damaged file makes it read past its buffers or free memory twice, and any
// object that fails to load (a short chunk, a module the music reader
// rejects) ends in a double free. These checks walk the file in memory the
// way the loader will and accept only files it can load whole: the packfile
// magic (plain "slh." or LZSS-packed "slh!", decompressed here), "ALL.",
// every property and object header, every chunk (plain or packed) against
// the bytes present, nested datafiles (at most 8 deep), and the contents of
// the object types that have loaders: bitmaps and compiled sprites, RLE
// sprites, fonts (the ranged format), samples, MIDI, and the types whose
// checks were registered (the music modules). Other types load as raw bytes
// and are checked by chunk size alone. RLE rows must hold no count that
// Allegro's drawing, which also converts a sprite to the screen's depth as it
// loads, reads as an end of line. A file may unpack to 16 MB in all, counted
// before anything is unpacked, and hold 65536 objects, properties and
// glyphs, at most 64 properties per object and none of the end marker's
// type. On failure `why` (when given) says where.
// The check of one object's contents for a type whose loader lives on a
// floor above (the music modules): true when that loader accepts `data`,
// else false with the reason in *why.
using DatafileObjectCheck = bool (*)(const unsigned char *data, size_t size,
                                     std::string *why);
// Registers `check` for objects of `type` (replacing an earlier one).
void register_datafile_object_check(int type, DatafileObjectCheck check);

bool check_datafile_bytes(const unsigned char *data, size_t size,
                          std::string *why);
// Reads `path` (a regular file of at most 16 MB) into memory and checks it
// as above.
bool check_datafile_file(const char *path, std::string *why);

// Reads `path` once (a regular file, opened without blocking), checks the
// bytes and has Allegro load those very bytes from memory; null when any
// step fails. Memory that runs out while it loads stops the game with
// "cannot load PATH: out of memory" (stop_for_missing_file).
DATAFILE *load_checked_datafile(const char *path, std::string *why = nullptr);

// For an object loader that Allegro calls from inside load_datafile (the
// music modules), which must not let std::bad_alloc pass through Allegro's
// C code: records that it ran out of memory, and the datafile's load then
// stops the game as above.
void note_datafile_object_out_of_memory();
