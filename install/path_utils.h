// Path and directory operations of the install on GBK Text paths and their
// UTF-16 WideText form: the conversion, the directory test, a sanity check
// for absolute drive paths, the recursive delete, the creation of every
// directory along a path and the refresh that empties a directory.
//
// These are thin wrappers: each converts its path once, with code page 936,
// into the file layer's runtime::Path (runtime::pathOfText), which does the work
// through the wide Windows calls, so Chinese paths work on a Windows of any
// locale. Nothing here shows a message; the recursive delete alone
// processes window events as it goes, so that the window answers while a
// large tree goes. Results describe the end state.
#pragma once

#include "runtime/fs/files.h"
#include "runtime/text/text.h"

namespace install {

// UTF-16LE bytes of text, ended by a two-byte zero that the length counts;
// empty for an empty text. The text ends at its first NUL byte. Converted
// with code page 936.
WideText textToWide(const Text& text);

// wide cut at its first zero unit (an odd trailing byte is dropped), with a
// two-byte terminator appended when addTerminator is true. Empty when
// nothing comes before the cut.
WideText trimAtNul(const WideText& wide, bool addTerminator);

// True for an absolute path on a drive letter (C:\x, d:/games) once runs of
// backslashes and of slashes are collapsed; a bare drive root such as C:\ is
// refused when rejectRoot is true.
bool isValidPath(const Text& path, bool rejectRoot);

// True when path names an existing directory; false for an empty path.
bool isDirectory(const Text& path);
bool isDirectoryWide(const WideText& path);

// Deletes the directory path with everything below it (runtime::deleteTree:
// read-only entries made writable, links removed and never followed, held
// files waited for). Refuses (false, nothing touched) an empty path or one
// that begins with a backslash. True when the top directory is gone.
bool deleteTree(const Text& path);
bool deleteTreeWide(const WideText& path);

// Creates every directory along path, the drive part excepted, from the
// top down. True when the whole path is a directory afterwards. Paths of
// fewer than three characters create nothing.
bool createDirectoryChain(const Text& path);
void createDirectoryChainWide(const WideText& path);

// Empties an existing directory: deletes everything in it and keeps the
// directory itself (runtime::emptyDirectory; a link there is replaced by an
// empty folder of its own). A path that is not an existing directory, or is
// a drive root or not an absolute drive path, is left alone (nothing is
// created). False when an existing directory could not be emptied:
// something in it stayed.
bool refreshDirectory(const Text& path);
// Shared by the two backends of refreshDirectory, which first check in
// their own way that the path is absolute (a drive path on Windows): the
// refresh of that one path, converted once.
bool refreshAbsoluteDirectory(const runtime::Path& dir);

// Test seam: called after every CreateDirectoryW of createDirectoryChainWide
// with the path it was given (terminator included) and whether it succeeded.
using CreateDirectoryObserver = void (*)(const WideText& path, bool created);
void setCreateDirectoryObserverForTesting(CreateDirectoryObserver observer);

}  // namespace install
