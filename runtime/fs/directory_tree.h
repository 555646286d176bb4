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

// Deletes everything inside the directory path and keeps the directory
// itself, with the same care as deleteTree: a folder emptied in place never
// has to be made again, which fails while a scanner or a preview still
// holds a deleted entry of it (Windows 7 and 8.1 keep such an entry "delete
// pending" until it is let go). An entry on its way out is waited for like
// a held file. When path itself is a link, only the link goes and an empty
// folder of its own takes its place. True when path is an empty directory
// afterwards.
bool emptyDirectory(const Path& path);

// Removes the temporaries (files.h: ".part~NN") that an install ended in the
// middle of a write (a logoff, a crash) left below root, never entering a
// link; files of any other name stay.
void removeLeftoverTemporaries(const Path& root);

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
