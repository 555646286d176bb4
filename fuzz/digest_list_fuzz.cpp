// Parses any input as the signed list of the product's files. The form is
// canonical, so a list that is taken must be written back byte for byte
// from what was read; a refused one gives no entries and names a line that
// exists.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "manifest/digest_list.h"

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "digest_list_fuzz: %s\n", what);
    std::abort();
  }
}

std::string written(const manifest::DigestList& list) {
  static const char digits[] = "0123456789abcdef";
  std::string text = std::string(manifest::kDigestListTag) + "\nproduct " + list.product + "\n";
  for (const manifest::DigestEntry& entry : list.entries) {
    text += entry.path + " " + std::to_string(entry.size) + " ";
    for (uint8_t byte : entry.digest) {
      text += digits[byte >> 4];
      text += digits[byte & 15];
    }
    text += "\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const manifest::DigestListCheck result = manifest::parseDigestList(data, size);
  if (result.ok()) {
    check(written(result.list) == std::string(reinterpret_cast<const char*>(data), size),
          "a list that was taken does not read back as itself");
    check(!result.list.entries.empty(), "a list was taken without files");
    return 0;
  }
  check(result.list.entries.empty() && result.list.product.empty(), "a refused list gave entries");
  size_t lines = 0;
  for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
  check(result.line >= 0 && size_t(result.line) <= lines + 2, "the refusal names a line past the end");
  return 0;
}
