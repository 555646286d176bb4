#include "runtime/shell/folder_browser.h"

namespace runtime {

// No folder dialog in the native build: the user "cancels".
std::u16string showFolderDialog(const Text&) { return std::u16string(); }

}  // namespace runtime
