// Native build: GBK paths are turned into UTF-8 for the file system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/codepage.h"
#include "runtime/file_commands.h"
#include "runtime/posix_path.h"

namespace {

std::string nativePath(const Text& path) { return posixPath(path); }

// Nothing holds a file on POSIX the way Windows programs do: a file can be
// replaced or deleted while open, so there is nothing to wait for here.

bool writeAll(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

bool createOneDirectory(const Text& path) {
  std::string p = nativePath(path);
  if (p.empty()) return false;
  ::mkdir(p.c_str(), 0777);
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool deleteOneFile(const Text& path) {
  std::string p = nativePath(path);
  if (p.empty()) return false;
  return ::unlink(p.c_str()) == 0 || errno == ENOENT;
}

bool fileExists(const Text& path) {
  struct stat st;
  std::string p = nativePath(path);
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool readWholeFile(const Text& path, Bytes* out) {
  out->clear();
  int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    out->insert(out->end(), buf, buf + n);
  }
  ::close(fd);
  return ok;
}

namespace {

// A new file beside target, opened for writing. Its path, or empty when none
// could be made.
std::string createNewBeside(const std::string& target, int* fd) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[] = ".part~00";
    suffix[6] = char('0' + attempt / 10);
    suffix[7] = char('0' + attempt % 10);
    std::string temp = target + suffix;
    *fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (*fd >= 0) return temp;
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

}  // namespace

bool writeWholeFile(const Text& path, const Bytes& bytes) {
  std::string p = nativePath(path);
  if (p.empty()) return false;
  int fd = -1;
  std::string temp = createNewBeside(p, &fd);
  if (temp.empty()) return false;
  bool ok = writeAll(fd, bytes);
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = std::rename(temp.c_str(), p.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

Text createTemporaryBeside(const Text& target) {
  std::string p = nativePath(target);
  if (p.empty()) return Text();
  int fd = -1;
  std::string temp = createNewBeside(p, &fd);
  if (temp.empty()) return Text();
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return Text();
  }
  return utf8ToText(temp);
}

bool replaceFile(const Text& source, const Text& target) {
  std::string from = nativePath(source), to = nativePath(target);
  return !from.empty() && !to.empty() && std::rename(from.c_str(), to.c_str()) == 0;
}
