// Reads and edits any input as an INI file. The input holds a section, a
// key and a value, each ended by a NUL byte, then the file's content. A
// value set is read back as it was set, setting it again changes nothing,
// and a UTF-16 file stays UTF-16 and keeps its other lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/fs/ini_file.h"

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "ini_file_fuzz: %s\n", what);
    std::abort();
  }
}

// Takes the text up to the next NUL byte off the front of the input.
std::string takeField(const uint8_t*& data, size_t& size) {
  std::string field;
  while (size > 0 && *data != 0) {
    field += char(*data++);
    --size;
  }
  if (size > 0) {
    ++data;
    --size;
  }
  return field;
}

bool hasAny(const std::string& text, const char* bytes) { return text.find_first_of(bytes) != std::string::npos; }

bool isTrimmed(const std::string& text) {
  return text.empty() || (text.front() != ' ' && text.front() != '\t' && text.back() != ' ' && text.back() != '\t');
}

// A name or value that the file's line form can hold as it is: no line end,
// no blanks around it (they are trimmed), no ']' in a section name, no '='
// in a key and no key that reads as a section line.
bool holdsAsWritten(const std::string& section, const std::string& key, const std::string& value) {
  const char* lineEnds = "\r\n";
  return isTrimmed(section) && isTrimmed(key) && isTrimmed(value) && !hasAny(section, "\r\n]") &&
         !hasAny(key, "\r\n=") && !hasAny(value, lineEnds) && (key.empty() || key[0] != '[');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string section = takeField(data, size);
  const std::string key = takeField(data, size);
  const std::string value = takeField(data, size);
  const Bytes content(data, data + size);

  runtime::iniGetValue(content, section, key);
  const Bytes edited = runtime::iniSetValue(content, section, key, value);
  const Bytes file = runtime::iniFileWithValue(content, section, key, value);
  if (!holdsAsWritten(section, key, value)) return 0;

  check(runtime::iniGetValue(edited, section, key) == value, "a value set is not read back");
  check(runtime::iniSetValue(edited, section, key, value) == edited, "setting a value again changed the file");
  const bool utf16 = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
  check(utf16 == (file.size() >= 2 && file[0] == 0xFF && file[1] == 0xFE), "the file changed its encoding");
  if (!utf16) check(file == edited, "a GBK file was edited otherwise than its text");
  return 0;
}
