/*
 * Builds the handler table WinMain passes to entryRoutine, binding main-window events to start-up,
 * install and window routines.
 */
#include "app/program_handlers.h"

#include "app/startup.h"
#include "install/directory_choice.h"
#include "install/install_sequence.h"
#include "install/launcher.h"
#include "install/progress_display.h"
#include "manifest/version_gate.h"
#include "ui/window_handlers.h"

ui::FormHandlers programHandlers() {
  ui::FormHandlers h;
  // Its start-up checks can end the process before the message loop starts.
  h.onMainWindowCreated = onMainWindowCreated;
  h.onUnzipProgress = install::onUnzipProgress;
  h.onExitClicked = ui::onExitClicked;
  h.onQuickInstallClicked = install::onQuickInstallClicked;
  h.onCustomLinkHover = ui::onCustomLinkHover;
  h.onCustomLinkClicked = install::onCustomLinkClicked;
  h.onCustomInstallClicked = install::onCustomInstallClicked;
  h.onChooseDirectoryClicked = install::onChooseDirectoryClicked;
  h.onBackLinkHover = ui::onBackLinkHover;
  h.onBackLinkClicked = ui::onBackLinkClicked;
  h.onRunClicked = install::onRunClicked;
  return h;
}
