#include "runtime/process/shutdown_block.h"

namespace runtime {

// No session of the desktop's to hold natively.
ShutdownBlock::ShutdownBlock(void*, const Text&) : window_(nullptr) {}
ShutdownBlock::~ShutdownBlock() = default;

}  // namespace runtime
