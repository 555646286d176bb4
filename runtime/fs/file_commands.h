// The run time's file commands on GBK Text paths, converted with code page
// 936 and handed to the file layer (runtime/fs/files.h).
#pragma once

#include "runtime/fs/files.h"
#include "runtime/text/text.h"

namespace runtime {

// A GBK Text path as the file layer's path: converted with code page 936 up
// to the text's first NUL byte, where every C call would end it anyway (a
// name appended after it would be lost). The one conversion of a GBK path.
Path pathOfText(const Text& gbk);

// The GBK text of a path that Windows gave (a special folder, a chosen
// folder): its own form, else the short (8.3) form of the existing path
// where its volume has one (a user name in Hangul: C:\users\___~~0SB\...);
// empty when neither has a GBK form, since a '?' in its place would name
// another folder.
Text textOfPath(const Path& path);

// Creates that one directory when its parent exists. True when the path is a
// directory afterwards (it may have existed already).
bool createOneDirectory(const Text& path);

// Deletes the file, making a read-only one writable first; a missing file is
// not an error (true).
bool deleteOneFile(const Text& path);

bool fileExists(const Text& path);

// The size of the file in bytes; -1 when it cannot be opened for reading.
int64_t fileSize(const Text& path);

// Reads the whole file. False when it cannot be opened or read.
bool readWholeFile(const Text& path, Bytes* out);

// Writes bytes as the whole content of path. The bytes go to a temporary
// file beside it that then replaces path, so a failed write never leaves a
// truncated file where a good one stood.
bool writeWholeFile(const Text& path, const Bytes& bytes);

// Writes bytes as the whole content of a file of our own (a temporary made
// for them), directly, starting it over.
bool writeIntoFile(const Text& path, const Bytes& bytes);

// Flushes a closed file to the disk (files.h: makeDurable).
bool makeDurable(const Text& path);

// Creates a new, empty file beside target, named target + ".part~NN" (NN
// 00-99), never reusing a file already there. Its path, or an empty text
// when none could be made.
Text createTemporaryBeside(const Text& target);

// Moves source over target, replacing a file there. A read-only target is
// made writable first, a held one waited for as wait says. On failure
// target is as it was and source stays.
bool replaceFile(const Text& source, const Text& target, HeldWait wait = HeldWait::Brief);

// Deletes, writes and replaces wait for a file that another program holds
// (runtime/fs/file_in_use.h).

}  // namespace runtime
