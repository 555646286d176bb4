// Whole directory trees: the recursive delete and the drive-root check that
// keeps a refresh from emptying a drive.
#pragma once

#include <chrono>

#include "runtime/fs/files.h"

namespace runtime {

// Deletes the directory path with everything below it, making read-only
// files and folders writable first, however deep the tree (the long-path
// form the unpack writes with). Directory junctions and symbolic links are
// removed as links, never entered, so their targets survive; when path
// itself is such a link only the link goes. A file another program holds is
// waited for. Refuses (false, nothing touched) an empty path, one that
// begins with a backslash on Windows and one of separators only natively.
// True when the top directory is gone. Pending window events are processed
// as it goes, so the window answers while a large tree goes.
bool deleteTree(const Path& path);

// True when path names a drive root in any spelling ("C:\", "C:/", "C:\.",
// "C:\x\.."); natively, the file-system root (separators only).
bool isDriveRoot(const Path& path);

// Shared by the backends of deleteTree: counts one entry and processes
// pending window events after every kEntriesBetweenEvents, or sooner once
// kTimeBetweenEvents has passed since the last time.
constexpr int kEntriesBetweenEvents = 256;
constexpr std::chrono::milliseconds kTimeBetweenEvents{20};
void deletedOneEntry();

}  // namespace runtime
