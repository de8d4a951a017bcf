// Readable, stable names for the cases of parameterized suites.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test_support {

// Names each case by its `name` field (letters, digits and underscores), so
// that the test list reads the same from one build to the next instead of
// showing the bytes of the parameter.
struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case> &info) const {
    return info.param.name;
  }
};

}  // namespace test_support
