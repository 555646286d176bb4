// Tables of cases run as parameterised tests, one test per row, so that each
// row gets its own set-up and tear-down (and their checks) and its own name.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// A test name made of a row's label (UTF-8): its ASCII letters and digits,
// everything else as '_'.
inline std::string testNameOf(const std::string& label) {
  std::string name;
  for (const char c : label) {
    const unsigned char u = static_cast<unsigned char>(c);
    name += u < 0x80 && std::isalnum(u) ? c : '_';
  }
  return name;
}

// The test name of a row whose type has a `label`.
template <typename Row>
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
  return testNameOf(info.param.label);
}
