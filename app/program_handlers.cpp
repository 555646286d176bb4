#include "app/program_handlers.h"

#include "app/startup.h"
#include "install/directory_choice.h"
#include "install/install_sequence.h"
#include "install/launcher.h"
#include "install/progress_display.h"
#include "manifest/version_gate.h"
#include "ui/window_handlers.h"

FormHandlers programHandlers() {
  FormHandlers h;
  h.onMainWindowCreated = onMainWindowCreated;
  h.onUnzipProgress = install::onUnzipProgress;
  h.onExitClicked = onExitClicked;
  h.onQuickInstallClicked = install::onQuickInstallClicked;
  h.onCustomLinkHover = onCustomLinkHover;
  h.onCustomLinkClicked = install::onCustomLinkClicked;
  h.onCustomInstallClicked = install::onCustomInstallClicked;
  h.onChooseDirectoryClicked = install::onChooseDirectoryClicked;
  h.onBackLinkHover = onBackLinkHover;
  h.onBackLinkClicked = onBackLinkClicked;
  h.onRunClicked = install::onRunClicked;
  return h;
}
