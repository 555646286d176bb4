/*
 * The RC4 key schedule and key stream; rc4DecipherText runs rc4Transform and cuts the result at
 * the first zero byte.
 */
#include "runtime/text/rc4.h"

#include <cstddef>
#include <utility>

namespace runtime {

Bytes rc4Transform(const Bytes& data, const Bytes& key) {
  // This also keeps the modulo below from dividing by zero.
  if (key.empty()) return data;
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    // The key repeats cyclically: a three-byte key feeds key[0], key[1], key[2], key[0], and so
    // on.
    j = uint8_t(j + s[i] + key[std::size_t(i) % key.size()]);
    std::swap(s[i], s[j]);
  }
  // The state is local and rebuilt on every call, so the same key always gives the same stream and
  // running twice restores the data.
  Bytes out(data.size());
  uint8_t a = 0, b = 0;
  for (std::size_t n = 0; n < data.size(); ++n) {
    a = uint8_t(a + 1);
    b = uint8_t(b + s[a]);
    std::swap(s[a], s[b]);
    out[n] = data[n] ^ s[uint8_t(s[a] + s[b])];
  }
  return out;
}

Text rc4DecipherText(const Bytes& data, const Text& keyText) {
  const Bytes plain = rc4Transform(data, Bytes(keyText.begin(), keyText.end()));
  Text text;
  for (uint8_t byte : plain) {
    if (byte == 0) break;
    text += char(byte);
  }
  return text;
}

}  // namespace runtime
