// Whether the product's program is running: a re-install cannot replace a
// program while it runs, nor the libraries it has loaded.
#pragma once

#include "runtime/text/text.h"

namespace install {

// True when a process (other than this one) runs the program at
// programPath (GBK). Processes are compared by the full path of their
// image; one whose path cannot be read (too little access) counts when its
// file name matches.
bool isProgramRunning(const Text& programPath);

}  // namespace install
