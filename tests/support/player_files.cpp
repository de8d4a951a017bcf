// A forked child that drops root, and folder listings, for the file tests.
#include "tests/support/player_files.h"

#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace test_support {

static const uid_t nobody = 65534;

void hand_over(const std::string &path) {
  if (geteuid() == 0 && lchown(path.c_str(), nobody, nobody) != 0)
    ADD_FAILURE() << "cannot give " << path << " to nobody";
}

UnprivilegedRun run_unprivileged(const std::function<void()> &checks) {
  fflush(stdout);
  pid_t child = fork();
  if (child < 0) return UNPRIVILEGED_FAILED;
  if (child == 0) {
    // The last setuid must fail: a child that could become root again
    // would still pass every mode check.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 ||
                           setuid(nobody) != 0 || setuid(0) == 0))
      _exit(77);
    checks();
    fflush(stdout);
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return UNPRIVILEGED_FAILED;
  if (WEXITSTATUS(status) == 77) return UNPRIVILEGED_UNAVAILABLE;
  return WEXITSTATUS(status) == 0 ? UNPRIVILEGED_PASSED : UNPRIVILEGED_FAILED;
}

std::vector<std::string> folder_entries(const std::string &folder) {
  std::vector<std::string> names;
  if (DIR *dir = opendir(folder.c_str())) {
    while (dirent *entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_support
