// What the strict readers of the answer headers take, and what they refuse.
#include "runtime/net/http_headers.h"

#include <gtest/gtest.h>

using namespace runtime::http;

// Each row pairs a Content-Length value with the length expected, with -1 for a refusal. Leading
// zeros are taken ("000012" gives 12), and eighteen nines pass while 10^18 fails.
TEST(HttpHeaders, ContentLengthIsAPlainNumberOrNone) {
  const struct {
    const char* value;
    int64_t length;
  } rows[] = {
      {"25000", 25000},         {" 25000\t", 25000},       {"0", 0},
      {"000012", 12},           {"999999999999999999", 999999999999999999},
      {"", -1},                 {"  ", -1},                {"-5", -1},
      {"+5", -1},               {"12abc", -1},             {"12 13", -1},
      {"25000, 25000", -1},     {"0x10", -1},              {"1000000000000000000", -1},
  };
  // The value is printed in quotes so that a failing empty or blank row can still be told apart.
  for (const auto& row : rows) EXPECT_EQ(parseContentLength(row.value), row.length) << '"' << row.value << '"';
}

// A row holds only when FIRST equals start and LAST is SIZE-1, or SIZE is "*". So "bytes
// 100-199/200" holds for 100 but not for 99, and "/199" fails because LAST must stay below SIZE.
// The unit name is matched without regard to case.
TEST(HttpHeaders, ContentRangeNamesWhereTheBodyStarts) {
  const struct {
    const char* value;
    int64_t start;
    bool startsThere;
  } rows[] = {
      {"bytes 100-199/200", 100, true},
      {"Bytes 100-199/200", 100, true},
      {"bytes 100-199/*", 100, true},   // the size is not known
      {"bytes 100-149/200", 100, false},  // does not run to the end
      {"bytes 100-199/200", 99, false},
      {"bytes 0-0/1", 0, true},
      {"bytes 100-199/199", 100, false},  // past the end
      {"bytes 100-99/200", 100, false},
      {"bytes */200", 100, false},
      {"bytes 100-199/200x", 100, false},
      {"bytes 100-199/*x", 100, false},
      {"bytes=100-199/200", 100, false},
      {"bytes -100-199/200", 100, false},
      {"", 0, false},
  };
  for (const auto& row : rows) EXPECT_EQ(rangeStartsAt(row.value, row.start), row.startsThere) << row.value;
}

// A weak, unquoted or inner-quoted ETag falls back to the date. When both fields carry CR/LF,
// bytes past ASCII or too many characters, the result is empty.
TEST(HttpHeaders, ValidatorIsAStrongEtagElseTheDate) {
  const char* date = "Tue, 15 Nov 1994 08:12:31 GMT";
  const struct {
    const char* label;
    Text etag;
    Text lastModified;
    Text validator;
  } rows[] = {
      {"strong ETag", "\"61a8-5f3e\"", date, "\"61a8-5f3e\""},
      {"weak ETag: the date", "W/\"61a8\"", date, date},
      {"no ETag: the date", "", date, date},
      {"an unquoted ETag: the date", "61a8", date, date},
      {"a quote inside: the date", "\"a\"b\"", date, date},
      {"neither", "", "", ""},
      {"a line break would go into the request", "\"a\r\nX-Evil: 1\"", "Tue\r\nX-Evil: 1", ""},
      {"bytes past ASCII", "\"\xC4\xE3\"", "\xC4\xE3", ""},
      {"far too long", "\"" + Text(300, 'a') + "\"", Text(100, 'a'), ""},
  };
  // The label names the case, since several rows share the same date.
  for (const auto& row : rows) EXPECT_EQ(chooseValidator(row.etag, row.lastModified), row.validator) << row.label;
}
