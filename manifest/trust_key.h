// The vendor's public key, fixed when the program is built (the build option
// INSTALLER_TRUST_KEY). Only a list of the product's files signed with it is
// believed. A program built without a key checks nothing and fetches no list.
#pragma once

#include "runtime/crypto/crypto.h"

namespace manifest {

// The key the program checks the list with, or nullptr when it was built
// without one.
const runtime::crypto::P256PublicKey* trustKey();

// Test seam: trustKey() gives key (nullptr: no key) until
// resetTrustKeyForTesting(). The shipped program never calls them.
void setTrustKeyForTesting(const runtime::crypto::P256PublicKey* key);
void resetTrustKeyForTesting();

// The key built into this program: made by embed_trust_key.py from the key
// file the build names. The program's own build gets it from the manifest
// library; a program built with another key links its own definition, and
// the library's is then left out.
const runtime::crypto::P256PublicKey* builtInTrustKey();

}  // namespace manifest
