/*
 * Reads the program's path through the /proc/self/exe link; the file name is whatever follows its
 * last slash.
 */
#include <unistd.h>

#include <vector>

#include "runtime/process/module_path.h"

namespace runtime {

Text moduleFilePath() {
  std::vector<char> buf(4096);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  // A result that fills the whole buffer may be truncated, so it is treated as unknown.
  if (n <= 0 || size_t(n) >= buf.size()) return Text();
  return Text(buf.data(), size_t(n));
}

Text moduleFileName() {
  const Text path = moduleFilePath();
  const auto slash = path.find_last_of('/');
  return slash == Text::npos ? path : path.substr(slash + 1);
}

}  // namespace runtime
