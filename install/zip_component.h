// The main window's ZIP component ZIP压缩1: the run time's unpack, bound to
// the component's progress event.
#pragma once

#include "runtime/text/text.h"
#include "runtime/zip/zip_unpack.h"

namespace install {

// Unpacks the archive at archivePath below targetDir (GBK paths), raising
// ZIP压缩1's progress event as it goes. True when every entry was written;
// report (when given) says what failed and why.
bool unpackWithZipComponent(const Text& archivePath, const Text& targetDir,
                            runtime::zip::UnzipReport* report = nullptr);

}  // namespace install
