// The install sequence: lays out the product's directory tree below an
// install directory, fetches the product's files from the server, writes the
// marker INI file and the desktop shortcut, unpacks the resource archives and
// shows the finished page.
#pragma once

#include <vector>

#include "install/step_failure.h"
#include "runtime/text/text.h"

namespace install {

// Clicks of 按钮_快速安装 (on defaultDir) and 按钮_自定义安装 (on customDir).
void onQuickInstallClicked();
void onCustomInstallClicked();

enum class InstallEntry { Quick, Custom };

// Runs the whole sequence on the directory held in *dirField (read afresh at
// each step). Every step runs whatever the earlier ones did and nothing is
// undone; a failed download leaves the file that was there before. Returns
// what failed, step by step, with the kind of fault (failedNames() gives the
// names the user is told: downloads, fetches, markers, unpacking; a file that
// another program held is named itself): empty means a complete install, and
// only then is the finished page shown; otherwise the user is told, and the
// window goes back to the page the install started from with the close
// button enabled and the ring at 0. When the product's program is running,
// the user is asked to close it, nothing is done, and the one failure names
// the program; so too, with the reason, for a folder the program's paths
// cannot name. One install runs at a time: a call while one runs does
// nothing and reports nothing.
std::vector<StepFailure> runInstallSequence(InstallEntry entry, const Text* dirField);

// The marker file every install writes.
extern const char* const kMarkerIniPath;

}  // namespace install
