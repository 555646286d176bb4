// zip-unpack ARCHIVE TARGET: unpacks ARCHIVE below TARGET with our ZIP
// component and prints the name of every entry it skipped or failed, one a
// line (UTF-8). The archive oracle (tests/zip_oracle) compares what it
// writes with what Python's zipfile reads from the same archive.
//
// Exit code: 0 every entry written, 1 some failed, 2 bad arguments.
#include <cstdio>

#include "runtime/text/codepage.h"
#include "runtime/zip/zip_unpack.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: zip-unpack ARCHIVE TARGET\n", stderr);
    return 2;
  }
  runtime::zip::UnzipReport report;
  const bool ok = runtime::zip::unzipArchive(runtime::utf8ToText(argv[1]), runtime::utf8ToText(argv[2]),
                                             nullptr, nullptr, &report);
  for (const Text& name : report.failed) std::printf("failed %s\n", runtime::textToUtf8(name).c_str());
  std::printf("entries %d written %d\n", report.entries, report.written);
  return ok ? 0 : 1;
}
