#include "app/entry.h"

#include "state/install_state.h"
#include "download/download_task.h"
#include "runtime/process/app_runtime.h"

namespace {

int g_cleanupRuns = 0;

// Assigning an empty Text is not enough to give the memory back; swapping
// with a fresh one is.
void release(Text& text) { Text().swap(text); }

}  // namespace

void exitCleanup() {
  ++g_cleanupRuns;
  InstallState& s = installState();
  s.downloadTask.reset();
  for (Text* t : {&s.serverHost, &s.customDir, &s.mainProgramUrl, &s.brandName,
                  &s.installedProgramPath, &s.defaultDir, &s.installerVersion,
                  &s.serverInstallerVersion, &s.productCode, &s.updateUrl, &s.updatePrompt})
    release(*t);
}

int exitCleanupRunsForTesting() { return g_cleanupRuns; }

int entryRoutine(const ui::FormHandlers& handlers) {
  download::createProgramTask();
  runtime::registerExitRoutine(exitCleanup);
  ui::loadMainWindow(handlers);
  return runtime::runMessageLoop();
}
