// The vendor's signed list of the product's files, for a program built with
// a key: fetched and checked before the install downloads or makes
// anything, then the check each file must pass before it takes its place.
#pragma once

#include <vector>

#include "download/retry_policy.h"
#include "manifest/digest_list.h"
#include "runtime/crypto/file_check.h"
#include "runtime/text/text.h"

namespace install {

// How the list came, or why it did not.
struct SignedListFetch {
  bool fetched = false;              // the list and its signature arrived whole
  const char* failedPath = nullptr;  // otherwise: the server path that did not
  download::TryOutcome lastTry;      // and how its last try ended
  manifest::DigestListCheck check;   // once fetched: the list, or why it was refused

  bool ok() const { return fetched && check.ok(); }
};

// Fetches the list and its signature from host's server (each read whole,
// at most kMaxDigestListSize bytes, tried again like every fetch) and checks
// them with key: signed by it, in its form, for productName (GBK, the
// label's stored text), naming every path of requiredPaths.
SignedListFetch fetchSignedList(const Text& host, const runtime::crypto::P256PublicKey& key,
                                const Text& productName, const std::vector<Text>& requiredPaths);

// The check of the file at serverPath against its entry in list. A path the
// list does not name gets a check that no file passes.
runtime::crypto::FileCheck fileCheckFor(const manifest::DigestList& list, const Text& serverPath);

}  // namespace install
