/*
 * Turns a GBK Windows path into a UTF-8 path with '/' separators.
 */
#include "runtime/posix_path.h"

#include "runtime/codepage.h"

std::string posixPath(const Text& path) {
  std::string utf8 = textToUtf8(path);
  for (char& c : utf8) {
    if (c == '\\') c = '/';
  }
  return utf8;
}
