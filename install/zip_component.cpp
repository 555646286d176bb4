/*
 * Binds the run time's unzip to the main window: each percentage the unpack reports is raised as
 * the form's unzip progress event.
 */
#include "install/zip_component.h"

#include "ui/main_window.h"

namespace install {

namespace {

void raiseProgress(void*, int32_t percent) { ui::raiseUnzipProgress(percent); }

}  // namespace

bool unpackWithZipComponent(const Text& archivePath, const Text& targetDir,
                            runtime::zip::UnzipReport* report) {
  return runtime::zip::unzipArchive(archivePath, targetDir, &raiseProgress, nullptr, report);
}

}  // namespace install
