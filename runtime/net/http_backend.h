// What the shared part of the HTTP layer offers its backends.
#pragma once

#include <cstddef>

namespace runtime::http {

// Adds count to bodyBytesRead().
void countBodyBytes(size_t count);

}  // namespace runtime::http
