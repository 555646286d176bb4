#include "skin/host.h"

namespace skin {

std::unique_ptr<Host> makePlatformHost() { return std::make_unique<HeadlessHost>(); }

// The headless host paints when asked: it has no frames to pace.
void setFrameIntervalForTesting(uint32_t) {}

}  // namespace skin
