// InstallState: the program-wide state, one zero-initialised instance for the
// life of the process. Every Text field owns its value. It stays in the global
// namespace on purpose: it is the program's one state record, read by every
// layer above this one.
#pragma once

#include <cstdint>

#include "runtime/text/text.h"

namespace download {
class DownloadTask;
}  // namespace download

struct InstallState {
  download::DownloadTask* downloadTask = nullptr;  // created at start, destroyed by exitCleanup
  Text serverHost;
  Text customDir;
  Text mainProgramUrl;
  Text brandName;
  Text installedProgramPath;
  int32_t codePage = 0;  // 936 from start-up on
  Text defaultDir;
  Text installerVersion;
  Text serverInstallerVersion;
  Text productCode;
  Text updateUrl;
  Text updatePrompt;
};

InstallState& installState();
