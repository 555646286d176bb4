#include "manifest/digest_list.h"

#include <cstring>

#include "runtime/text/codepage.h"

namespace manifest {

namespace {

using runtime::crypto::P256PublicKey;
using runtime::crypto::P256Signature;
using runtime::crypto::SignatureCheck;

constexpr const char* kProductPrefix = "product ";
constexpr size_t kMaxPathLength = 255;
// Eighteen digits reach at most 999999999999999999, so value * 10 + digit in parseSize stays below
// the uint64_t maximum of about 1.8e19 and cannot wrap.
constexpr size_t kMaxSizeDigits = 18;  // below 10^18: fits any 64-bit size

// A view into the caller's buffer. The text is not NUL-terminated and the view owns nothing, so
// every helper works from length alone and the view is valid only while the input is.
struct Line {
  const char* text;
  size_t length;
};

bool equals(const Line& line, const char* text) {
  // Comparing lengths first keeps memcmp inside both buffers, and it means "product" never equals
  // "product ".
  return line.length == std::strlen(text) && std::memcmp(line.text, text, line.length) == 0;
}

bool startsWith(const Line& line, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return line.length >= n && std::memcmp(line.text, prefix, n) == 0;
}

bool isPrintable(const char* text, size_t length, bool spaceAllowed) {
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Only C0 controls and DEL are refused. Bytes from 0x80 up pass, so a UTF-8 product name is
    // kept byte for byte.
    if (c < 0x20 || c == 0x7F || (c == ' ' && !spaceAllowed)) return false;
  }
  return true;
}

bool parsePath(const char* text, size_t length, Text* out) {
  // A path of 255 bytes is accepted; a path of 256 bytes fails here.
  if (length == 0 || length > kMaxPathLength || text[0] != '/') return false;
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // c <= 0x20 refuses space and control bytes, and c >= 0x7F refuses DEL and every non-ASCII
    // byte.
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  out->assign(text, length);
  return true;
}

bool parseSize(const char* text, size_t length, uint64_t* out) {
  // A lone "0" is allowed because its length is 1, while "012" is refused. "+1", "-1" and "1e3"
  // fail in the digit loop below.
  if (length == 0 || length > kMaxSizeDigits || (text[0] == '0' && length > 1)) return false;
  uint64_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + uint64_t(text[i] - '0');
  }
  *out = value;
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper case too: the form is canonical
}

bool parseDigest(const char* text, size_t length, runtime::crypto::Sha256Digest* out) {
  // Two hex digits per digest byte, so 64 characters for SHA-256. For example, "9f" gives high 9
  // and low 15, which makes the byte 0x9f.
  if (length != 2 * out->size()) return false;
  for (size_t i = 0; i < out->size(); ++i) {
    const int high = hexValue(text[2 * i]);
    const int low = hexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    (*out)[i] = uint8_t(high << 4 | low);
  }
  return true;
}

// "path size digest": exactly three fields between single spaces.
DigestListError parseFileLine(const Line& line, DigestEntry* entry) {
  const char* end = line.text + line.length;
  // The structure is checked before any field, so a field error always means the line had exactly
  // three fields.
  const char* firstSpace = static_cast<const char*>(std::memchr(line.text, ' ', line.length));
  if (!firstSpace) return DigestListError::UnknownLine;
  const char* secondSpace = static_cast<const char*>(std::memchr(firstSpace + 1, ' ', size_t(end - firstSpace - 1)));
  // A third space makes the line unknown. "/a  1 d" has spaces at offsets 2, 3 and 5, and "/a 1 d
  // " has a trailing third space. "/a d" fails earlier because it has no second space.
  if (!secondSpace || std::memchr(secondSpace + 1, ' ', size_t(end - secondSpace - 1)))
    return DigestListError::UnknownLine;
  if (!parsePath(line.text, size_t(firstSpace - line.text), &entry->path)) return DigestListError::BadPath;
  if (!parseSize(firstSpace + 1, size_t(secondSpace - firstSpace - 1), &entry->size))
    return DigestListError::BadSize;
  if (!parseDigest(secondSpace + 1, size_t(end - secondSpace - 1), &entry->digest))
    return DigestListError::BadDigest;
  return DigestListError::None;
}

DigestListError checkLine(const Line& line, int number, DigestList* list) {
  // The tag must match exactly, so a leading byte-order mark or a different version number gives
  // UnknownFormat.
  if (number == 1) return equals(line, kDigestListTag) ? DigestListError::None : DigestListError::UnknownFormat;
  if (number == 2) {
    const size_t prefix = std::strlen(kProductPrefix);
    // The length test refuses "product " with an empty name. Spaces are allowed inside the name.
    if (!startsWith(line, kProductPrefix) || line.length == prefix ||
        !isPrintable(line.text + prefix, line.length - prefix, true))
      return DigestListError::MissingProduct;
    list->product.assign(line.text + prefix, line.length - prefix);
    return DigestListError::None;
  }
  // Any later line that does not start with '/' is refused here before its fields are read. That
  // includes an empty line, a second product line and a comment.
  if (line.length == 0 || line.text[0] != '/') return DigestListError::UnknownLine;
  DigestEntry entry;
  const DigestListError error = parseFileLine(line, &entry);
  if (error != DigestListError::None) return error;
  // Paths are compared byte for byte. find is a linear search, so duplicate checking grows
  // quadratically with the entry count, which the 64 KiB size cap keeps small.
  if (list->find(entry.path)) return DigestListError::DuplicateFile;
  list->entries.push_back(std::move(entry));
  return DigestListError::None;
}

// A new check is built, so entries collected before the failing line never reach the caller.
DigestListCheck refused(DigestListError error, int line) {
  DigestListCheck check;
  check.error = error;
  check.line = line;
  return check;
}

}  // namespace

// Returns the first match; a list that parsed without error has unique paths.
const DigestEntry* DigestList::find(const Text& path) const {
  for (const DigestEntry& entry : entries) {
    if (entry.path == path) return &entry;
  }
  return nullptr;
}

DigestListCheck parseDigestList(const uint8_t* data, size_t size) {
  if (size > kMaxDigestListSize) return refused(DigestListError::TooLarge, 0);
  const char* text = reinterpret_cast<const char*>(data);
  DigestListCheck check;
  size_t at = 0;
  int number = 0;
  while (at < size) {
    ++number;
    const char* lineEnd = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
    // A final line without an LF has no terminator to find, so it is refused with its own line
    // number.
    if (!lineEnd) return refused(DigestListError::BadLineEnd, number);
    const Line line{text + at, size_t(lineEnd - (text + at))};
    // A CR anywhere in the line is refused, including the CR of a CR LF ending.
    if (std::memchr(line.text, '\r', line.length)) return refused(DigestListError::BadLineEnd, number);
    const DigestListError error = checkLine(line, number, &check.list);
    if (error != DigestListError::None) return refused(error, number);
    at += line.length + 1;
  }
  if (number < 1) return refused(DigestListError::UnknownFormat, 1);
  if (number < 2) return refused(DigestListError::MissingProduct, 2);
  if (check.list.entries.empty()) return refused(DigestListError::NoFiles, 0);
  return check;
}

DigestListCheck verifyDigestList(const Bytes& list, const Bytes& signature, const P256PublicKey& key,
                                 const Text& productName, const std::vector<Text>& requiredPaths) {
  // The size first: nothing larger is hashed.
  if (list.size() > kMaxDigestListSize) return refused(DigestListError::TooLarge, 0);
  P256Signature rs;
  // A signature that is not valid DER is refused before the list is hashed.
  if (!runtime::crypto::p256SignatureFromDer(signature.data(), signature.size(), &rs))
    return refused(DigestListError::BadSignature, 0);
  // Only a list the vendor signed is read any further.
  switch (runtime::crypto::verifyP256Message(key, list.data(), list.size(), rs)) {
    case SignatureCheck::Good:
      break;
    case SignatureCheck::Bad:
      return refused(DigestListError::NotSigned, 0);
    // CannotCheck is reported separately from Bad, so a system without working cryptography is not
    // mistaken for a forged list.
    case SignatureCheck::CannotCheck:
      return refused(DigestListError::CannotCheck, 0);
  }
  // The text is parsed only after its signature has been accepted.
  DigestListCheck check = parseDigestList(list.data(), list.size());
  if (!check.ok()) return check;
  // productName is converted with textToUtf8 so that it compares byte for byte with the UTF-8
  // product stored in the list.
  if (check.list.product != runtime::textToUtf8(productName)) return refused(DigestListError::OtherProduct, 2);
  for (const Text& path : requiredPaths) {
    if (!check.list.find(path)) return refused(DigestListError::MissingFile, 0);
  }
  return check;
}

// The tests compare these names with the outcome strings stored in the signature sweep, so
// renaming one breaks those comparisons.
const char* digestListErrorName(DigestListError error) {
  switch (error) {
    case DigestListError::None: return "ok";
    case DigestListError::TooLarge: return "too-large";
    case DigestListError::BadSignature: return "bad-signature";
    case DigestListError::NotSigned: return "not-signed";
    case DigestListError::CannotCheck: return "cannot-check";
    case DigestListError::BadLineEnd: return "bad-line-end";
    case DigestListError::UnknownFormat: return "unknown-format";
    case DigestListError::MissingProduct: return "missing-product";
    case DigestListError::UnknownLine: return "unknown-line";
    case DigestListError::BadPath: return "bad-path";
    case DigestListError::BadSize: return "bad-size";
    case DigestListError::BadDigest: return "bad-digest";
    case DigestListError::DuplicateFile: return "file-named-twice";
    case DigestListError::NoFiles: return "no-files";
    case DigestListError::OtherProduct: return "other-product";
    case DigestListError::MissingFile: return "file-not-listed";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

}  // namespace manifest
