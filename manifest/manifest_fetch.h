// The installer description file on the product server.
#pragma once

#include "runtime/text/text.h"

namespace manifest {

// Port and path of the description file on the server host.
Text manifestUrl(const Text& host);

// Lets pending window events run once, deciphers the server host into
// installState().serverHost and reads the description file, converted from
// UTF-8 to GBK Text. Empty when nothing could be read, or the body broke
// off or stalled before its end, was longer than 64 KiB or did not come
// whole within the bound of a bounded read (60 s, http::Timeouts).
Text fetchManifest();

}  // namespace manifest
