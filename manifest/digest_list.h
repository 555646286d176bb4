// The vendor's signed list of the product's files: what each file the
// install fetches must be (its size and SHA-256), signed with the vendor's
// key so that nobody between the server and the user can change a file and
// its entry together.
//
// The list is UTF-8 text, every line ended by a single LF (no CR anywhere):
//
//   LanJing-SHA256-List/1
//   product VIduva
//   /vrk/shuju/yxtx.zip 40321 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08
//   ...
//
// The first line names the format and its version. The second names the
// product by the stored text of its product-name label, byte for byte. Each
// further line is one file: its server path (from "/", printable ASCII
// without spaces), its size in decimal (no sign, no leading zero) and its
// SHA-256 in 64 lowercase hex digits, separated by single spaces. Nothing
// else is taken: no empty or unknown line, no file named twice, no list of
// more than kMaxDigestListSize bytes. The form is canonical, so a list
// says one thing only.
//
// The signature beside it is the DER form of an ECDSA P-256 signature over
// the list's SHA-256, exactly as `openssl dgst -sha256 -sign` writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/crypto/crypto.h"
#include "runtime/text/text.h"

namespace manifest {

constexpr const char* kDigestListTag = "LanJing-SHA256-List/1";
// A list of the five files is about 500 bytes; nothing larger than this is
// read, hashed or parsed.
constexpr size_t kMaxDigestListSize = 64 * 1024;

struct DigestEntry {
  Text path;  // the server path, "/vrk/shuju/yxtx.zip"
  uint64_t size = 0;
  runtime::crypto::Sha256Digest digest{};
};

// Why a list was not taken.
enum class DigestListError {
  None,
  TooLarge,          // more than kMaxDigestListSize bytes
  BadSignature,      // the signature is not a DER P-256 signature
  NotSigned,         // the pinned key did not sign this list
  CannotCheck,       // the system's cryptography is missing
  BadLineEnd,        // a CR, or a last line without its LF
  UnknownFormat,     // the first line is not the format tag
  MissingProduct,    // no product line where it belongs
  UnknownLine,       // a line that is neither a file nor the product
  BadPath,           // a file path that is not a server path
  BadSize,           // a size that is not a plain decimal number
  BadDigest,         // a digest that is not 64 lowercase hex digits
  DuplicateFile,     // a path named twice
  NoFiles,           // a list without any file
  OtherProduct,      // the list is for another product
  MissingFile,       // a file the install fetches is not listed
};

struct DigestList {
  Text product;  // UTF-8, as stored in the list
  std::vector<DigestEntry> entries;

  // The entry for path, or nullptr.
  const DigestEntry* find(const Text& path) const;
};

struct DigestListCheck {
  DigestListError error = DigestListError::None;
  int line = 0;  // the 1-based line the error is on, 0 when it is no line's
  DigestList list;

  bool ok() const { return error == DigestListError::None; }
};

// The format alone: no signature, no product check.
DigestListCheck parseDigestList(const uint8_t* data, size_t size);

// The whole check of a list fetched from the server: its size, its
// signature by key, its form, the product it names (productName is GBK,
// the label's stored text) and that every path in requiredPaths is listed.
DigestListCheck verifyDigestList(const Bytes& list, const Bytes& signature,
                                 const runtime::crypto::P256PublicKey& key, const Text& productName,
                                 const std::vector<Text>& requiredPaths);

// A short name of the error ("ok", "not-signed", "file-named-twice"), for
// logs and test output.
const char* digestListErrorName(DigestListError error);

}  // namespace manifest
