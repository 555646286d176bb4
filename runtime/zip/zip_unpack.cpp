#include "runtime/zip/zip_unpack.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "runtime/fs/files.h"
#include "runtime/text/codepage.h"
#include "runtime/text/path_parts.h"
#include "runtime/zip/zip_reader.h"

namespace runtime::zip {

namespace {

bool isAscii(const std::string& s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Most names are plain ASCII: widen them without a round through the
// converter.
Path pathFromGbk(const Text& gbk) {
  if (isAscii(gbk)) return Path(gbk.begin(), gbk.end());
  return gbkToUtf16(gbk);
}

Path entryPath(const ZipEntry& e) {
  if (!e.utf8) return pathFromGbk(e.name);
  if (isAscii(e.name)) return Path(e.name.begin(), e.name.end());
  return utf8ToUtf16(e.name);
}

Text displayName(const ZipEntry& e) { return e.utf8 ? utf8ToText(e.name) : e.name; }

char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

// A port number as Windows reads it in a device name: 0-9, and the
// superscript digits one to three.
bool isPortDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'\u00B9' || c == u'\u00B2' || c == u'\u00B3';
}

// CON, NUL, COM1, LPT0, COM¹ and their kin name devices on Windows, with
// or without an extension.
bool isDeviceName(const Path& component) {
  Path base = component.substr(0, component.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.pop_back();
  for (char16_t& c : base) c = upper(c);
  static const char16_t* const kDevices[] = {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"};
  for (const char16_t* d : kDevices) {
    if (base == d) return true;
  }
  return base.size() == 4 && (base.compare(0, 3, u"COM") == 0 || base.compare(0, 3, u"LPT") == 0) &&
         isPortDigit(base[3]);
}

bool isAllowedComponent(const Path& part) {
  // Windows drops trailing dots and spaces, so "x." or ". ." would not be
  // the file named; such names are refused in every build alike.
  if (part.back() == u'.' || part.back() == u' ') return false;
  for (char16_t c : part) {
    if (c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*')
      return false;
  }
  return !isDeviceName(part);
}

// Splits an entry name into the components of a path below the target
// folder. False for any name that could reach outside it: absolute ("/x"),
// UNC ("\\host\share"), drive ("C:x", "C:\x"), ".." above the top; or one
// that cannot be created there as named.
bool safeComponents(const Path& name, std::vector<Path>* out) {
  if (name.empty() || isSeparator(name[0])) return false;
  if (name.find(u':') != Path::npos) return false;  // drives, and alternate streams
  std::vector<Path> parts;
  size_t i = 0;
  while (i <= name.size()) {
    size_t j = i;
    while (j < name.size() && !isSeparator(name[j])) ++j;
    Path part = name.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      if (parts.empty()) return false;
      parts.pop_back();
      continue;
    }
    if (!isAllowedComponent(part)) return false;
    parts.push_back(std::move(part));
  }
  if (parts.empty()) return false;
  *out = std::move(parts);
  return true;
}

// Reads the archive file. Small reads (headers, small entries) are served
// from one read-ahead window, so an archive of many small files costs a read
// per window rather than two per entry; large reads go straight through.
class FileZipSource : public ZipSource {
 public:
  explicit FileZipSource(File& file) : file_(file), window_(kWindowSize) {}
  uint64_t size() const override { return file_.size(); }
  size_t readAt(uint64_t offset, uint8_t* buffer, size_t n) override {
    if (n >= window_.size()) return file_.readAt(offset, buffer, n);
    if (offset < windowStart_ || offset - windowStart_ + n > windowFill_) {
      windowStart_ = offset;
      windowFill_ = file_.readAt(offset, window_.data(), window_.size());
    }
    size_t at = size_t(offset - windowStart_);
    if (at >= windowFill_) return 0;
    size_t take = std::min(n, windowFill_ - at);
    memcpy(buffer, &window_[at], take);
    return take;
  }

 private:
  static const size_t kWindowSize = 128 * 1024;
  File& file_;
  std::vector<uint8_t> window_;
  uint64_t windowStart_ = 0;
  size_t windowFill_ = 0;
};

// Takes an entry's data within what is left of the budget.
class BudgetedSink : public ZipSink {
 public:
  explicit BudgetedSink(uint64_t* budget) : budget_(budget) {}
  bool write(const uint8_t* data, size_t size) override {
    if (size > *budget_) {
      overBudget_ = true;
      return false;
    }
    *budget_ -= size;
    return take(data, size);
  }
  // The data was refused for the budget, not because it could not be kept.
  bool overBudget() const { return overBudget_; }

 protected:
  virtual bool take(const uint8_t* data, size_t size) = 0;

 private:
  uint64_t* budget_;
  bool overBudget_ = false;
};

// Writes an entry's data to its file.
class FileSink : public BudgetedSink {
 public:
  FileSink(ReplacementFile& file, uint64_t* budget) : BudgetedSink(budget), file_(file) {}

 private:
  bool take(const uint8_t* data, size_t size) override { return file_.write(data, size); }
  ReplacementFile& file_;
};

// Keeps a small entry's data in memory.
class MemorySink : public BudgetedSink {
 public:
  explicit MemorySink(uint64_t* budget) : BudgetedSink(budget) {}
  const Bytes& data() const { return data_; }

 private:
  bool take(const uint8_t* data, size_t size) override {
    data_.insert(data_.end(), data, data + size);
    return true;
  }
  Bytes data_;
};

// True when the file at path holds exactly data.
bool fileHolds(const Path& path, const Bytes& data) {
  File file = openFile(path, OpenMode::Read);
  if (!file.isOpen() || file.size() != data.size()) return false;
  Bytes held(data.size());
  return file.readAt(0, held.data(), held.size()) == held.size() && held == data;
}

// The largest entry held in memory to be compared with the file it would
// replace.
constexpr uint64_t kMostComparedBytes = 1 << 20;

class Unpacker {
 public:
  Unpacker(ZipSource& source, const Text& targetDir, UnzipProgress progress, void* context,
           UnzipReport* report, const UnzipOptions& options)
      : reader_(source),
        target_(targetPath(targetDir)),
        progress_(progress),
        context_(context),
        report_(report ? *report : ownReport_),
        budget_(options.maxTotalBytes ? options.maxTotalBytes : UINT64_MAX) {
    report_ = UnzipReport();
  }

  bool run() {
    if (!reader_.open()) return cannotOpen();
    uint64_t count = reader_.entryCount();
    report_.entries = count > uint64_t(INT_MAX) ? INT_MAX : int(count);
    prepareTarget();
    for (uint64_t index = 0; index < count; ++index) {
      ZipEntry entry;
      if (!reader_.nextEntry(&entry)) {
        // The central directory ends before the entries it announced.
        send(100);
        return false;
      }
      const EntryEnd end = unpackEntry(entry);
      if (end == EntryEnd::Written) {
        ++report_.written;
      } else {
        report_.failed.push_back(displayName(entry));
        if (end == EntryEnd::FailedHere) ++report_.failedHere;
      }
      send(int32_t(double(index) * 100.0 / double(count)));
    }
    send(100);
    return report_.failed.empty();
  }

  bool cannotOpen() {
    send(0);
    return false;
  }

  bool cannotOpenFile() {
    report_.archiveUnopened = true;
    return cannotOpen();
  }

 private:
  // Entry paths are joined to the target with '/': drop its own trailing
  // separators ("D:\x\head\" is a common way to name a folder).
  static Path targetPath(const Text& targetDir) {
    Path t = pathFromGbk(targetDir);
    if (t.empty()) return u".";
    size_t end = t.size();
    while (end > 1 && isSeparator(t[end - 1])) --end;
    t.resize(end);
    if (t.size() == 1 && isSeparator(t[0])) t.clear();  // root: joins to "/x"
    return t;
  }

  void send(int32_t percent) {
    if (progress_) progress_(context_, percent);
  }

  // The target folder and, when it is missing, the folders above it.
  void prepareTarget() {
    if (target_.empty() || makeDirectory(target_)) return;
    makeDirectoryChain(target_);
  }

  // Creates target/parts[0], target/parts[0]/parts[1], ... up to count parts.
  bool makeDirectories(const std::vector<Path>& parts, size_t count) {
    Path path = target_;
    for (size_t i = 0; i < count; ++i) {
      path += u'/';
      path += parts[i];
      if (knownDirectories_.count(path)) continue;
      if (!makeDirectory(path)) return false;
      knownDirectories_.insert(path);
    }
    return true;
  }

  // Refused: the archive's fault (an unsafe name, damaged or unsupported
  // data); FailedHere: this side's (a folder or file not made or written).
  enum class EntryEnd { Written, Refused, FailedHere };

  static EntryEnd madeHere(bool made) { return made ? EntryEnd::Written : EntryEnd::FailedHere; }

  EntryEnd unpackEntry(const ZipEntry& entry) {
    if (entry.name.find('\0') != std::string::npos) return EntryEnd::Refused;
    Path name = entryPath(entry);
    std::vector<Path> parts;
    if (!safeComponents(name, &parts)) return EntryEnd::Refused;
    if (isSeparator(name.back())) return madeHere(makeDirectories(parts, parts.size()));

    if (!makeDirectories(parts, parts.size() - 1)) return EntryEnd::FailedHere;
    Path path = target_;
    for (const Path& part : parts) {
      path += u'/';
      path += part;
    }
    ReplacementFile file;
    if (file.createInPlace(path)) return writeEntry(entry, file);
    // Something stands under the name: most often this entry's own file,
    // from an earlier install of the same version.
    if (entry.uncompressedSize <= kMostComparedBytes) return replaceSmallEntry(entry, path);
    if (!file.create(path)) return EntryEnd::FailedHere;
    return writeEntry(entry, file);
  }

  EntryEnd writeEntry(const ZipEntry& entry, ReplacementFile& file) {
    FileSink sink(file, &budget_);
    // On any failure file drops what it wrote.
    const ZipEntryStatus status = reader_.extract(entry, sink);
    if (status == ZipEntryStatus::SinkFailed && !sink.overBudget()) return EntryEnd::FailedHere;
    if (status != ZipEntryStatus::Ok) return EntryEnd::Refused;
    return madeHere(file.commit(CommitFlush::Deferred));
  }

  // The entry is whole and checked before its file is touched. A file that
  // already holds exactly its bytes is left as it is: a second install of
  // the same version then reads each small file instead of writing and
  // renaming it, which is what cost the most on Windows.
  EntryEnd replaceSmallEntry(const ZipEntry& entry, const Path& path) {
    MemorySink sink(&budget_);
    if (reader_.extract(entry, sink) != ZipEntryStatus::Ok) return EntryEnd::Refused;
    if (fileHolds(path, sink.data())) return EntryEnd::Written;
    ReplacementFile file;
    return madeHere(file.create(path) && file.write(sink.data().data(), sink.data().size()) &&
                    file.commit(CommitFlush::Deferred));
  }

  ZipReader reader_;
  Path target_;
  UnzipProgress progress_;
  void* context_;
  UnzipReport ownReport_;
  UnzipReport& report_;
  uint64_t budget_;
  std::unordered_set<Path> knownDirectories_;
};

}  // namespace

bool unzipFromMemory(const uint8_t* data, size_t size, const Text& targetDir,
                     UnzipProgress progress, void* context, UnzipReport* report,
                     const UnzipOptions& options) {
  MemoryZipSource source(data, data ? size : 0);
  return Unpacker(source, targetDir, progress, context, report, options).run();
}

bool unzipFromMemory(const uint8_t* data, size_t size, const Text& targetDir,
                     UnzipProgress progress, void* context, UnzipReport* report) {
  return unzipFromMemory(data, size, targetDir, progress, context, report, UnzipOptions());
}

bool unzipArchive(const Text& archivePath, const Text& targetDir, UnzipProgress progress,
                  void* context, UnzipReport* report) {
  File file;
  FileZipSource source(file);
  Unpacker unpacker(source, targetDir, progress, context, report, UnzipOptions());
  file = openFile(pathFromGbk(archivePath), OpenMode::Read);
  if (!file.isOpen()) return unpacker.cannotOpenFile();
  return unpacker.run();
}

}  // namespace runtime::zip
