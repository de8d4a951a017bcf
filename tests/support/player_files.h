// The player's files as the system holds them: modes that apply to the
// checks even when the tests run as root, and what a folder holds.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace test_support {

enum UnprivilegedRun {
  UNPRIVILEGED_PASSED,
  UNPRIVILEGED_FAILED,       // a check in the child failed, or it died
  UNPRIVILEGED_UNAVAILABLE,  // root could not become nobody
};

// Gives `path` to the user the unprivileged checks run as: nobody (65534)
// under root (who reads and writes past every mode bit), else the test's own
// user, who owns it already.
void hand_over(const std::string &path);

// Runs `checks` (GoogleTest assertions) in a forked child as that user.
UnprivilegedRun run_unprivileged(const std::function<void()> &checks);

// The names in `folder`, sorted, without "." and "..".
std::vector<std::string> folder_entries(const std::string &folder = ".");

}  // namespace test_support
