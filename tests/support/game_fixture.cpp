// Level scripts read from memory for unit tests of level play.
#include "tests/support/game_fixture.h"

#include <sstream>

std::unique_ptr<std::istream> script_from(const std::string &text) {
  return std::unique_ptr<std::istream>(new std::istringstream(text));
}
