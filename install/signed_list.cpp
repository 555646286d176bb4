#include "install/signed_list.h"

#include "download/download_retry.h"
#include "manifest/server_paths.h"

namespace install {

SignedListFetch fetchSignedList(const Text& host, const runtime::crypto::P256PublicKey& key,
                                const Text& productName, const std::vector<Text>& requiredPaths) {
  SignedListFetch result;
  Bytes list, signature;
  const struct {
    const char* path;
    Bytes& body;
  } files[] = {{manifest::kDigestListPath, list}, {manifest::kDigestSignaturePath, signature}};
  for (const auto& file : files) {
    // Nothing longer than a list may be is read: what a list must be is
    // known only once it is checked.
    if (!download::fetchWholeWithRetries(manifest::serverUrl(host, file.path), file.body, &result.lastTry,
                                         nullptr, manifest::kMaxDigestListSize)) {
      result.failedPath = file.path;
      return result;
    }
  }
  result.fetched = true;
  result.check = manifest::verifyDigestList(list, signature, key, productName, requiredPaths);
  return result;
}

runtime::crypto::FileCheck fileCheckFor(const manifest::DigestList& list, const Text& serverPath) {
  if (const manifest::DigestEntry* entry = list.find(serverPath))
    return runtime::crypto::FileCheck(entry->size, entry->digest);
  // No byte expected, and a digest of all zeros, which no content has.
  return runtime::crypto::FileCheck(0, runtime::crypto::Sha256Digest{});
}

}  // namespace install
