// Native build: nothing holds a file on POSIX the way Windows programs do (a
// file can be replaced or deleted while open), so nothing here waits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/fs/files_posix.h"
#include "runtime/handles/scoped_handle.h"

namespace runtime {

// UTF-16 -> UTF-8 for the file-system calls; a lone surrogate becomes U+FFFD.
// A '\' separates components, as it does in the program's Windows paths.
std::string nativePath(const Path& path) {
  // An all-ASCII path needs exactly path.size() bytes; other characters make the string grow
  // beyond that.
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    uint32_t c = path[i];
    // The backslash is turned into '/' before the ASCII test, so it is copied as one byte.
    if (c == u'\\') c = u'/';
    if (c < 0x80) {
      out += char(c);
      continue;
    }
    // A high surrogate followed by a low one is combined, and the low unit is skipped. For
    // example, D83D DE00 gives 0x1F600, written below as F0 9F 98 80.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (path[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    // Each branch writes the lead byte and every continuation byte but the last, which the line
    // after the branches adds for all of them.
    if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
    }
    out += char(0x80 | (c & 0x3F));
  }
  return out;
}

namespace {

// These are the traits for ScopedHandle: -1 means no descriptor, and closing counts as a success
// only when close returns 0.
struct DescriptorTraits {
  using Handle = int;
  static Handle invalid() { return -1; }
  static bool close(Handle fd) { return ::close(fd) == 0; }
};
using ScopedDescriptor = ScopedHandle<DescriptorTraits>;

// stat follows symbolic links, so a link to a directory counts as a directory. An empty native
// path, which only an empty Path gives, is refused before stat.
bool statIs(const Path& path, mode_t kind) {
  const std::string native = nativePath(path);
  struct stat st;
  return !native.empty() && ::stat(native.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// For example, attempt 7 gives ".part~07"; callers keep attempt below 100, so NN stays two digits.
Path temporaryName(const Path& target, int attempt) {
  return target + u".part~" + char16_t(u'0' + attempt / 10) + char16_t(u'0' + attempt % 10);
}

}  // namespace

// size is filled in only when the file is opened for reading.
struct File::Native {
  ScopedDescriptor fd;
  uint64_t size = 0;
};

void File::NativeDeleter::operator()(Native* native) const { delete native; }

namespace {

// A negative descriptor, such as a failed open's result, gives a File that is not open, so callers
// can pass open's result straight in.
File adopt(int fd, uint64_t size = 0) {
  if (fd < 0) return File();
  File::NativePtr native(new File::Native);
  native->fd.reset(fd);
  native->size = size;
  return File(std::move(native));
}

}  // namespace

uint64_t File::size() const { return native_ ? native_->size : 0; }

// write may take fewer bytes than asked, so the loop writes the rest. A write interrupted by a
// signal is retried, and a zero-byte write counts as a failure so the loop cannot spin.
bool File::writeAll(const void* data, size_t size) {
  if (!native_) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = ::write(native_->fd.get(), p, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    size -= size_t(put);
  }
  return true;
}

// pread reads at an absolute offset without moving the file position. The loop stops at the end of
// the file (a return of 0) or on an error, returning what it has read so far.
size_t File::readAt(uint64_t offset, void* buffer, size_t n) {
  if (!native_) return 0;
  size_t done = 0;
  while (done < n) {
    const ssize_t got =
        ::pread(native_->fd.get(), static_cast<char*>(buffer) + done, n - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += size_t(got);
  }
  return done;
}

bool File::flush() {
  if (!native_) return false;
  // fsync is retried only when a signal interrupted it.
  while (::fsync(native_->fd.get()) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// A File that is already closed counts as closed; otherwise the result is that of closing the
// descriptor.
bool File::close() {
  if (!native_) return true;
  const bool closed = native_->fd.reset();
  native_.reset();
  return closed;
}

File openFile(const Path& path, OpenMode mode) {
  const std::string native = nativePath(path);
  if (native.empty()) return File();
  // Read also requires a regular file, so a directory that opens read-only is refused. The size
  // comes from fstat on the same descriptor.
  if (mode == OpenMode::Read) {
    ScopedDescriptor fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return File();
    return adopt(fd.release(), uint64_t(st.st_size));
  }
  // Existing has no O_CREAT, so a missing file fails to open. StartOver truncates. New adds
  // O_EXCL, so anything standing there, a link included, makes the open fail. Mode 0644 is further
  // reduced by the umask.
  const int flags = O_WRONLY | O_CLOEXEC | (mode == OpenMode::Existing ? 0 : O_CREAT) |
                    (mode == OpenMode::StartOver ? O_TRUNC : 0) | (mode == OpenMode::New ? O_EXCL : 0);
  ScopedDescriptor fd(::open(native.c_str(), flags, 0644));
  // Append seeks to the end once, at open, rather than using O_APPEND.
  if (!fd || (mode == OpenMode::Append && ::lseek(fd.get(), 0, SEEK_END) < 0)) return File();
  return adopt(fd.release());
}

File createTemporaryBeside(const Path& target, Path* temporary) {
  // O_EXCL: never write into something already there (a leftover
  // temporary, or a link someone placed under that name).
  for (int attempt = 0; attempt < 100; ++attempt) {
    const Path name = temporaryName(target, attempt);
    const int fd = ::open(nativePath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      *temporary = name;
      return adopt(fd);
    }
    // Only EEXIST moves on to the next name; any other error ends the search.
    if (errno != EEXIST) return File();
  }
  return File();
}

bool replaceFile(const Path& source, const Path& target, HeldWait) {
  const std::string from = nativePath(source), to = nativePath(target);
  // rename replaces an existing target in one step when both paths are on the same file system;
  // the wait argument is not used here.
  return !from.empty() && !to.empty() && std::rename(from.c_str(), to.c_str()) == 0;
}

// No short names on this side.
Path shortPathOf(const Path&) { return Path(); }

bool removeFile(const Path& path) {
  const std::string native = nativePath(path);
  // ENOENT counts as success, so removing a missing file succeeds.
  return !native.empty() && (::unlink(native.c_str()) == 0 || errno == ENOENT);
}

bool makeDirectory(const Path& path, bool* created) {
  const std::string native = nativePath(path);
  // mkdir fails when anything stands at the path, so created is false then; the stat check
  // afterwards decides the result. Mode 0777 is reduced by the umask.
  const bool made = !native.empty() && ::mkdir(native.c_str(), 0777) == 0;
  if (created) *created = made;
  return made || statIs(path, S_IFDIR);
}

bool isDirectory(const Path& path) { return statIs(path, S_IFDIR); }

bool isFile(const Path& path) { return statIs(path, S_IFREG); }

// A Windows drive path such as "C:\x" is not full here.
bool isFullPath(const Path& path) { return !path.empty() && (path[0] == u'/' || path[0] == u'\\'); }

}  // namespace runtime
