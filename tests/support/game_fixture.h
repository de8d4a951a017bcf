// The level-play world of the unit tests, and scripts read from memory.
#pragma once

#include <istream>
#include <memory>
#include <string>

#include "tests/support/combat_fixture.h"

// Stand-in datafiles of solid sprites at the game's sizes, a back buffer,
// stars, and fresh ship, enemy and bonus records.
using GameFixture = test_support::CombatWorld;

// A script stream over `text`.
std::unique_ptr<std::istream> script_from(const std::string &text);
