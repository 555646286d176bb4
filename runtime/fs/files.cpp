/*
 * Wraps native files and writes whole files safely. File owns its native handle and closes it on
 * destruction or on move-assignment. ReplacementFile writes into a ".part~NN" temporary beside the
 * target; commit then flushes, closes and moves it over the target, and discard deletes the
 * temporary. isTemporaryName and targetOfTemporary recognise such names and strip the suffix.
 * g_durabilityFault lets a test make a flush count as failed.
 */
#include "runtime/fs/files.h"

#include "runtime/text/path_parts.h"

namespace runtime {
namespace {

DurabilityFault g_durabilityFault = nullptr;

bool faultedForTesting(const Path& file) { return g_durabilityFault && g_durabilityFault(file); }

constexpr char16_t kTemporaryMark[] = u".part~";
// sizeof counts the terminating NUL, so 7 elements give a mark length of 6.
constexpr size_t kTemporaryMarkSize = sizeof kTemporaryMark / sizeof kTemporaryMark[0] - 1;

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool makeAndTell(const Path& path, DirectoryListener listener) {
  bool created = false;
  const bool made = makeDirectory(path, &created);
  if (listener) listener(path, created);
  return made;
}

}  // namespace

File::File() = default;
File::File(NativePtr native) : native_(std::move(native)) {}
File::~File() { close(); }
File::File(File&&) noexcept = default;
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The file already held is closed before the other's handle is taken; the self check keeps a
    // self-move from closing its own file.
    close();
    native_ = std::move(other.native_);
  }
  return *this;
}

bool makeDirectoryChain(const Path& path, DirectoryListener listener) {
  // For "C:\a\b", the separator after "C:" is skipped and "C:\a" is made. A doubled separator
  // makes nothing, and only the final makeAndTell decides the result.
  for (size_t i = 1; i < path.size(); ++i) {
    if (isSeparator(path[i]) && path[i - 1] != u':' && !isSeparator(path[i - 1]))
      makeAndTell(path.substr(0, i), listener);
  }
  return makeAndTell(path, listener);
}

bool isTemporaryName(const Path& path) {
  const size_t n = path.size();
  // At least 9 characters are needed: one of name, 6 of mark and 2 digits, so mark - 1 is never
  // below 0; ".part~07" alone is rejected.
  if (n < kTemporaryMarkSize + 3 || !isDigit(path[n - 1]) || !isDigit(path[n - 2])) return false;
  const size_t mark = n - 2 - kTemporaryMarkSize;
  return path.compare(mark, kTemporaryMarkSize, kTemporaryMark) == 0 && !isSeparator(path[mark - 1]);
}

Path targetOfTemporary(const Path& path) {
  return isTemporaryName(path) ? path.substr(0, path.size() - 2 - kTemporaryMarkSize) : path;
}

bool makeDurable(const Path& path) {
  File file = openFile(path, OpenMode::Existing);
  if (!file.isOpen()) return false;
  const bool flushed = file.flush();
  return file.close() && flushed && !faultedForTesting(path);
}

void setDurabilityFaultForTesting(DurabilityFault fault) { g_durabilityFault = fault; }

bool readWholeFile(const Path& path, Bytes* out) {
  out->clear();
  File file = openFile(path, OpenMode::Read);
  if (!file.isOpen()) return false;
  uint8_t buffer[65536];
  for (;;) {
    const size_t got = file.readAt(out->size(), buffer, sizeof buffer);
    // A read that returns 0 before the reported size was reached counts as failure.
    if (got == 0) return out->size() >= file.size();
    out->insert(out->end(), buffer, buffer + got);
  }
}

bool ReplacementFile::create(const Path& target) {
  // A second create first removes the temporary of the first.
  discard();
  file_ = createTemporaryBeside(target, &temporary_);
  if (!file_.isOpen()) {
    temporary_.clear();
    return false;
  }
  target_ = target;
  return true;
}

bool ReplacementFile::createInPlace(const Path& target) {
  discard();
  file_ = openFile(target, OpenMode::New);
  if (!file_.isOpen()) return false;
  // With temporary_ equal to target_, commit skips the replace.
  temporary_ = target_ = target;
  return true;
}

bool ReplacementFile::commit(CommitFlush flush) {
  if (!file_.isOpen()) return false;
  const bool flushed = flush == CommitFlush::Deferred || (file_.flush() && !faultedForTesting(temporary_));
  const bool durable = file_.close() && flushed;
  // temporary_ is cleared so that a later discard cannot delete the committed file, which for
  // createInPlace is the target itself.
  if (durable && (temporary_ == target_ || replaceFile(temporary_, target_))) {
    temporary_.clear();
    return true;
  }
  // On failure discard deletes the temporary, or for createInPlace the new target file.
  discard();
  return false;
}

void ReplacementFile::discard() {
  file_.close();
  if (!temporary_.empty()) removeFile(temporary_);
  temporary_.clear();
}

bool writeWholeFile(const Path& path, const Bytes& bytes) {
  ReplacementFile file;
  return file.create(path) && file.write(bytes.data(), bytes.size()) && file.commit();
}

}  // namespace runtime
