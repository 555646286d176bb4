// The program's one file layer. Every write of the install (the download,
// the library fetch, the INI file, the unpack) goes to a temporary file
// beside its target that replaces the target only once it is whole, so a
// failed write never leaves a cut file where a good one stood. Writes,
// replaces and deletes wait for a file another program holds
// (runtime/fs/file_in_use.h).
//
// Paths are UTF-16 with '\' or '/' between components. The Windows backend
// hands them to the wide calls in the "\\?\" form (no 260-character limit,
// no name rewriting, and a path that Windows resolves to a device is
// refused); the POSIX backend turns them into UTF-8 with '/'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/text/text.h"

namespace runtime {

using Path = std::u16string;

// An open file, closed when it goes.
class File {
 public:
  struct Native;  // the backend's handle
  struct NativeDeleter {
    void operator()(Native* native) const;
  };
  using NativePtr = std::unique_ptr<Native, NativeDeleter>;

  File();
  explicit File(NativePtr native);
  ~File();
  File(File&&) noexcept;
  File& operator=(File&&) noexcept;

  bool isOpen() const { return native_ != nullptr; }
  // The size when it was opened for reading.
  uint64_t size() const;
  // Writes all size bytes; false on a failed or short write.
  bool writeAll(const void* data, size_t size);
  // Reads up to n bytes at offset; fewer at the end of the file or on error.
  size_t readAt(uint64_t offset, void* buffer, size_t n);
  // Hands what was written to the disk (FlushFileBuffers, fsync) before
  // the file takes another's place: otherwise a power cut can keep the
  // rename and lose the data. False when the system says it could not.
  bool flush();
  // Closes the file. False when closing failed, which can mean that its
  // last write did not reach the disk.
  bool close();

 private:
  NativePtr native_;
};

enum class OpenMode {
  Read,       // an existing file, shared with readers and writers
  StartOver,  // create, or truncate an existing file
  Append,     // keep an existing file (create a missing one), write at its end
  Existing,   // an existing file, opened for writing as it is (to flush it)
  New,        // a new file, shared with no one; not open when anything stands there
};

// Not open when the file cannot be opened.
File openFile(const Path& path, OpenMode mode);

// A new, empty file beside target, named target + ".part~NN" (NN 00-99),
// opened for writing and shared with no one; a name already there (a
// leftover of an earlier run) is never reused. *temporary receives its path.
File createTemporaryBeside(const Path& target, Path* temporary);

// True when the last component of path is a temporary's name (anything +
// ".part~" + two digits); targetOfTemporary gives the path it was made
// beside (path itself when it is no temporary), so that a message names
// the file the user knows.
bool isTemporaryName(const Path& path);
Path targetOfTemporary(const Path& path);

// Flushes a file written and closed elsewhere to the disk and closes it
// again, checked: false when either fails (or the file cannot be opened).
bool makeDurable(const Path& path);

// How long a replace waits for a target another program holds: briefly,
// or, for a whole download taking the place of the old file, as long as a
// virus scanner takes over a new program (file_in_use.h).
enum class HeldWait { Brief, ForScanner };

// Moves source over target, replacing a file there (a read-only one is made
// writable first). On failure target is as it was and source stays.
bool replaceFile(const Path& source, const Path& target, HeldWait wait = HeldWait::Brief);

// The short (8.3) form of an existing path where its volume has one; empty
// when there is none (natively: never).
Path shortPathOf(const Path& path);

// Deletes the file, making a read-only one writable first; a missing file is
// no failure.
bool removeFile(const Path& path);

// Creates one directory. True when a directory stands at path afterwards;
// *created (when given) says whether this call made it.
bool makeDirectory(const Path& path, bool* created = nullptr);

// Creates every directory along path, from the top down: each prefix that
// ends before a separator (a drive "X:" and the leading separators of a UNC
// path excepted), then path itself. listener, when given, hears of every
// directory asked for. True when path is a directory afterwards.
using DirectoryListener = void (*)(const Path& path, bool created);
bool makeDirectoryChain(const Path& path, DirectoryListener listener = nullptr);

bool isDirectory(const Path& path);
bool isFile(const Path& path);

// A full path: a drive and its root ("C:\x") or a share ("\\server\share")
// on Windows, one from the root natively; never one relative to the
// current folder.
bool isFullPath(const Path& path);

// Reads the whole file. False when it cannot be opened or read.
bool readWholeFile(const Path& path, Bytes* out);

// How commit() hands a file to the disk before the rename. A file the
// program keeps (the marker file, a record) is flushed, so a power cut
// cannot leave the rename without the data. An archive's entries are not:
// a flush per entry made unpacking many small files over ten times slower,
// and the next install writes them again.
enum class CommitFlush { ToDisk, Deferred };

// A file written under a temporary name beside its target. commit() moves it
// over the target; anything else (discard(), destruction, a failed write)
// removes the temporary, so a good file under the target's name is never
// replaced by a partial one.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile() { discard(); }
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  bool create(const Path& target);
  // Writes straight under target's own name, only when nothing stands
  // there (false, nothing made, otherwise): there is no good file to keep.
  // For an archive's entries, where the temporary's create and rename were
  // half of what an entry cost on Windows. Anything but commit() removes
  // the file again, so a cut file stays under the name only when the
  // program itself is killed mid-write.
  bool createInPlace(const Path& target);
  bool write(const void* data, size_t size) { return file_.writeAll(data, size); }
  bool commit(CommitFlush flush = CommitFlush::ToDisk);
  void discard();

 private:
  File file_;
  Path temporary_;  // the file being written: the target itself when in place
  Path target_;
};

// Writes bytes as the whole content of path through a ReplacementFile.
bool writeWholeFile(const Path& path, const Bytes& bytes);

// Test seam: when fault answers true for a file, flushing it to the disk
// (ReplacementFile::commit, makeDurable) fails, as a failed close does on a
// disk that lost the write. Null restores the real answers.
using DurabilityFault = bool (*)(const Path& file);
void setDurabilityFaultForTesting(DurabilityFault fault);

}  // namespace runtime
