// Packfiles over a byte vector in memory, for building and reading modules
// without touching the disk.
#pragma once

#include <allegro.h>

#include <vector>

// Opens `bytes` for reading from its start; the vector must outlive the
// packfile. Close with pack_fclose.
PACKFILE *open_memory_reader(const std::vector<unsigned char> *bytes);
// Opens a packfile whose writes are appended to `bytes`.
PACKFILE *open_memory_writer(std::vector<unsigned char> *bytes);
