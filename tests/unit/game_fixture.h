// A game's records and resources in memory: stand-in datafiles of solid
// sprites at the game's sizes, a back buffer, stars, and a fresh ship.
#pragma once

#include <istream>
#include <memory>
#include <string>

#include "game/level.h"

class GameFixture {
 public:
  explicit GameFixture(int lives = 3);
  ~GameFixture();
  GameFixture(const GameFixture &) = delete;
  GameFixture &operator=(const GameFixture &) = delete;
};

// A script stream over `text`.
std::unique_ptr<std::istream> script_from(const std::string &text);
