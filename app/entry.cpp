#include "app/entry.h"

#include "state/install_state.h"
#include "download/download_task.h"
#include "runtime/app_runtime.h"
#include "runtime/codepage.h"

using download::DownloadTask;

namespace {

int g_cleanupRuns = 0;

// Assigning an empty Text is not enough to give the memory back; swapping
// with a fresh one is.
void release(Text& text) { Text().swap(text); }

}  // namespace

void exitCleanup() {
  ++g_cleanupRuns;
  InstallState& s = installState();
  if (s.downloadTask) {
    s.downloadTask->destroy();
    delete s.downloadTask;
    s.downloadTask = nullptr;
  }
  for (Text* t : {&s.serverHost, &s.customDir, &s.mainProgramUrl, &s.brandName,
                  &s.installedProgramPath, &s.defaultDir, &s.installerVersion,
                  &s.serverInstallerVersion, &s.productCode, &s.updateUrl, &s.updatePrompt})
    release(*t);
}

int exitCleanupRunsForTesting() { return g_cleanupRuns; }

int entryRoutine(const ui::FormHandlers& handlers) {
  InstallState& s = installState();
  s.downloadTask = new DownloadTask();
  runtime::registerExitRoutine(exitCleanup);
  s.codePage = runtime::kGbkCodePage;
  ui::loadMainWindow(handlers);
  return runtime::runMessageLoop();
}
