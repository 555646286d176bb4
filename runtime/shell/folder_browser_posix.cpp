#include "runtime/shell/folder_browser.h"

namespace runtime {

// No folder dialog in the native build: the user "cancels".
Text showFolderDialog(const Text&) { return Text(); }

}  // namespace runtime
