// The file commands on GBK paths: each converts its path with code page 936
// and hands it to the file layer.
#include "runtime/fs/file_commands.h"

#include <cstring>

#include "runtime/fs/files.h"
#include "runtime/text/codepage.h"

namespace runtime {

// Builds a new Text of strlen(c_str()) bytes before converting, so "a.exe\0junk" converts as
// "a.exe" only.
Path pathOfText(const Text& gbk) { return gbkToUtf16(Text(gbk.c_str(), std::strlen(gbk.c_str()))); }

// Only a conversion that reported success is returned; when both fail, a fresh empty Text is
// returned rather than whatever the failed tries left in text.
Text textOfPath(const Path& path) {
  Text text;
  if (utf16ToGbk(path, &text)) return text;
  // An empty short form means there is none to try, so the second conversion is skipped.
  const Path shortForm = runtime::shortPathOf(path);
  if (!shortForm.empty() && utf16ToGbk(shortForm, &text)) return text;
  return Text();
}

// Each command refuses an empty Text before converting it, so an empty path never reaches the file
// layer.
bool createOneDirectory(const Text& path) { return !path.empty() && runtime::makeDirectory(pathOfText(path)); }

bool deleteOneFile(const Text& path) { return !path.empty() && runtime::removeFile(pathOfText(path)); }

bool fileExists(const Text& path) { return !path.empty() && runtime::isFile(pathOfText(path)); }

int64_t fileSize(const Text& path) {
  if (path.empty()) return -1;
  runtime::File file = runtime::openFile(pathOfText(path), runtime::OpenMode::Read);
  return file.isOpen() ? int64_t(file.size()) : -1;
}

bool readWholeFile(const Text& path, Bytes* out) {
  // out is cleared here as well, because an empty path skips the file layer's read that would
  // otherwise clear it.
  out->clear();
  return !path.empty() && runtime::readWholeFile(pathOfText(path), out);
}

bool writeWholeFile(const Text& path, const Bytes& bytes) {
  return !path.empty() && runtime::writeWholeFile(pathOfText(path), bytes);
}

bool writeIntoFile(const Text& path, const Bytes& bytes) {
  if (path.empty()) return false;
  runtime::File file = runtime::openFile(pathOfText(path), runtime::OpenMode::StartOver);
  const bool written = file.isOpen() && file.writeAll(bytes.data(), bytes.size());
  // close() is on the left so it always runs, even after a failed open or write; a close that
  // fails also makes the write fail.
  return file.close() && written;
}

bool makeDurable(const Text& path) { return !path.empty() && runtime::makeDurable(pathOfText(path)); }

Text createTemporaryBeside(const Text& target) {
  if (target.empty()) return Text();
  runtime::Path temporary;
  runtime::File file = runtime::createTemporaryBeside(pathOfText(target), &temporary);
  if (!file.isOpen()) return Text();
  // A temporary whose close failed is removed, so no unusable part file is left beside the target.
  if (!file.close()) {
    runtime::removeFile(temporary);
    return Text();
  }
  return utf16ToGbk(temporary);
}

bool replaceFile(const Text& source, const Text& target, HeldWait wait) {
  return !source.empty() && !target.empty() &&
         runtime::replaceFile(pathOfText(source), pathOfText(target), wait);
}

}  // namespace runtime
