// --help and --version of the tools the package installs (as iontide-NAME).
#pragma once

#include <cstdio>
#include <cstring>

// The name the tool was started by, without its folder.
inline const char *tool_name(char **argv) {
  const char *slash = strrchr(argv[0], '/');
  return slash ? slash + 1 : argv[0];
}

// Answers a lone --help (usage(stdout, name), as an error would on stderr)
// or --version; true when it did, and the tool then ends with status 0.
inline bool answered_help_or_version(int argc, char **argv,
                                     void (*usage)(FILE *, const char *)) {
  if (argc != 2) return false;
  if (strcmp(argv[1], "--help") == 0) {
    usage(stdout, tool_name(argv));
    return true;
  }
  if (strcmp(argv[1], "--version") == 0) {
    printf("%s (Ion Tide) %s\n", tool_name(argv), IONTIDE_VERSION);
    return true;
  }
  return false;
}
