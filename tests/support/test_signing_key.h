// The public half of the throwaway key the build signs the test site with
// (tests/CMakeLists.txt): the key a keyed test program pins.
#pragma once

#include "runtime/crypto/crypto.h"

namespace manifest {

const runtime::crypto::P256PublicKey* testSigningKey();

}  // namespace manifest
