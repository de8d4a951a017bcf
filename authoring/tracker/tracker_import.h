// Tracker modules (ProTracker-family MOD, Scream Tracker 3 S3M, FastTracker
// 2 XM) read from untrusted bytes and turned into the game's module records.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "music/jgmod.h"

struct TrackerImport {
  JGMOD *module = nullptr;  // null when the file cannot be read
  std::string format;       // e.g. "MOD M.K. 4 channels"
  std::string error;        // why the file cannot be read
  // One line per construct the module format cannot hold exactly, with its
  // position ("order 3 row 7 channel 8: ...").
  std::vector<std::string> warnings;
};

// Reads a MOD, S3M or XM file of `size` bytes. Every count, offset and
// length is checked against the format's bounds and the bytes present; the
// caller owns the module (destroy_jgm_module).
TrackerImport import_tracker_module(const unsigned char *data, size_t size);

// Serialises `module` as one 'JGM ' object; false when the layout cannot
// hold it.
bool tracker_module_bytes(const JGMOD *module,
                          std::vector<unsigned char> *bytes);
