/*
 * Tests textToInt64's rule: skip leading whitespace, take an optional sign and the leading digits,
 * give 0 when there are none, and saturate at the int64 limits. Also tests decimalText's signed
 * plain-digit output.
 */
#include "runtime/text/text.h"

#include <gtest/gtest.h>

#include <climits>

using namespace runtime;

TEST(TextToInt64, FollowsTheRunTimeRule) {
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {
      {"", 0},           {"0", 0},           {"10240", 10240},  {"  42", 42},
      {"\t\n-17", -17},  {"+5", 5},          {"12abc", 12},     {"abc", 0},
      {"-", 0},          {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},  {"99999999999999999999", INT64_MAX},
      {"268435456", 268435456},
      // Past 2^64 the next step would wrap: still the largest value.
      {"18446744073709551620", INT64_MAX},  {"-18446744073709551620", INT64_MIN},
      {"9223372036854775808", INT64_MAX},   {"-9223372036854775809", INT64_MIN},
      {"184467440737095516150", INT64_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(textToInt64(c.text), c.value) << '"' << c.text << '"';
  // A null pointer gives 0, as empty text does.
  EXPECT_EQ(textToInt64(static_cast<const char*>(nullptr)), 0);
}

TEST(DecimalText, PlainDigitsWithSign) {
  EXPECT_EQ(decimalText(0), "0");
  EXPECT_EQ(decimalText(1000), "1000");
  EXPECT_EQ(decimalText(-1000), "-1000");
  // INT64_MIN's magnitude is one more than INT64_MAX, so this checks the one value that cannot be
  // negated within int64_t.
  EXPECT_EQ(decimalText(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(decimalText(INT64_MAX), "9223372036854775807");
}
