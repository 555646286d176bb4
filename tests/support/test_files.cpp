/*
 * Turns the program's GBK paths into std::filesystem paths by way of UTF-8. Whole files are read
 * and written in binary mode, so no newline is translated.
 */
#include "tests/support/test_files.h"

#include <fstream>
#include <iterator>

#include "runtime/text/codepage.h"

namespace fs = std::filesystem;

fs::path fsPath(const Text& gbkPath) {
  std::string utf8 = runtime::textToUtf8(gbkPath);
#ifndef _WIN32
  // Only outside Windows are backslashes replaced with '/', because there '\\' is not a separator.
  for (char& c : utf8)
    if (c == '\\') c = '/';
#endif
  return fs::u8path(utf8);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes readFileBytes(const fs::path& path) {
  const std::string bytes = readFile(path);
  return Bytes(bytes.begin(), bytes.end());
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
