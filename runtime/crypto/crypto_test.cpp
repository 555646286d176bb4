// SHA-256 against sha256sum, the DER unpacking, and the signature check
// against openssl's verdicts over the build's sweep
// (tests/crypto_oracle). The same tests run natively (libcrypto) and under
// Wine (CNG), so both checks give openssl's answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "runtime/crypto/crypto.h"
#include "tests/support/signature_cases.h"

using namespace runtime::crypto;

namespace {

std::string hex(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

template <size_t N>
std::string hex(const std::array<uint8_t, N>& bytes) {
  return hex(bytes.data(), N);
}

Bytes fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The digest of data fed in pieces of the given size.
std::string digestInPieces(const Bytes& data, size_t piece) {
  Sha256 hash;
  for (size_t at = 0; at < data.size(); at += piece)
    hash.update(data.data() + at, std::min(piece, data.size() - at));
  Sha256Digest digest;
  if (!hash.finish(&digest)) return "no digest";
  return hex(digest);
}


}  // namespace

TEST(Sha256, AgreesWithSha256sumAroundEveryBufferEdge) {
  std::ifstream expected(cryptoCasesDir() + "/sha256/expected.txt");
  ASSERT_TRUE(expected) << "the SHA-256 cases are written when the tests are built";
  std::string line;
  int files = 0;
  while (std::getline(expected, line)) {
    const std::string want = line.substr(0, 64);
    const std::string name = line.substr(66);
    const Bytes data = fileBytes(cryptoCasesDir() + "/sha256/" + name);
    // Whole, in odd pieces, in blocks, in the download's chunks.
    for (size_t piece : {data.size() + 1, size_t(1), size_t(7), size_t(64), size_t(10240)}) {
      if (piece == 1 && data.size() > 70000) continue;
      EXPECT_EQ(digestInPieces(data, piece), want) << name << " in pieces of " << piece;
    }
    ++files;
  }
  EXPECT_GT(files, 0);
}

TEST(Sha256, FinishStartsAnewAndRestartForgets) {
  const char* text = "abc";
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  Sha256 hash;
  ASSERT_TRUE(hash.ok());
  Sha256Digest digest;
  hash.update(text, 3);
  ASSERT_TRUE(hash.finish(&digest));
  EXPECT_EQ(hex(digest), abc);
  hash.update(text, 3);
  ASSERT_TRUE(hash.finish(&digest));
  EXPECT_EQ(hex(digest), abc) << "after finish() the hash starts from nothing";
  hash.update("junk", 4);
  hash.restart();
  hash.update(text, 3);
  ASSERT_TRUE(hash.finish(&digest));
  EXPECT_EQ(hex(digest), abc);
}

struct DerCase {
  const char* name;
  std::string der;  // hex
  bool taken;
  std::string r;    // the 32-byte r and s in hex, when taken
  std::string s;
};

TEST(P256SignatureFromDer, TakesTheCanonicalFormOnly) {
  const std::string r32 = "7f" + std::string(62, '1');
  const std::string s32 = "22" + std::string(62, '3');
  const std::string high = "80" + std::string(62, '4');
  const std::string five = std::string(62, '0') + "05";
  const std::string six = std::string(62, '0') + "06";
  const std::string zero = std::string(64, '0');
  const DerCase cases[] = {
      {"32-byte numbers", "3044" "0220" + r32 + "0220" + s32, true, r32, s32},
      {"high bits padded", "3046" "022100" + high + "022100" + high, true, high, high},
      {"short numbers sit at the right", "3006" "020105" "020106", true, five, six},
      {"zero is a number", "3006" "020100" "020106", true, zero, six},
      {"a padding zero too many", "3045" "022100" + r32 + "0220" + s32, false, "", ""},
      {"a high bit unpadded (negative)", "3044" "0220" + high + "0220" + s32, false, "", ""},
      {"33 significant bytes", "3045" "022101" + r32 + "0220" + s32, false, "", ""},
      {"an empty integer", "3005" "0200" "020106", false, "", ""},
      {"a long-form length", "308106" "020105" "020106", false, "", ""},
      {"a byte after the sequence", "3006" "020105" "020106" "00", false, "", ""},
      {"a sequence longer than its contents", "3007" "020105" "020106" "00", false, "", ""},
      {"one number", "3003" "020105", false, "", ""},
      {"an integer running past the end", "3006" "020105" "020206", false, "", ""},
      {"not a sequence", "3106" "020105" "020106", false, "", ""},
      {"nothing", "", false, "", ""},
  };
  for (const DerCase& c : cases) {
    const Bytes der = bytesFromHex(c.der);
    P256Signature rs{};
    EXPECT_EQ(p256SignatureFromDer(der.data(), der.size(), &rs), c.taken) << c.name;
    if (c.taken) {
      EXPECT_EQ(hex(rs.data(), 32), c.r) << c.name;
      EXPECT_EQ(hex(rs.data() + 32, 32), c.s) << c.name;
    }
  }
}

// The signature check answers as `openssl dgst -sha256 -verify` does, over
// good signatures, numbers of every shape, numbers out of range, broken
// encodings, other keys and changed messages.
TEST(P256Signature, AgreesWithOpensslOverTheSweep) {
  const std::vector<SignatureCase> cases = readSignatureCases();
  ASSERT_GE(cases.size(), 200u) << "the signature sweep is written when the tests are built";
  std::vector<std::string> disagreements;
  int good = 0;
  for (const SignatureCase& c : cases) {
    P256Signature rs{};
    SignatureCheck ours = SignatureCheck::Bad;
    if (p256SignatureFromDer(c.signature.data(), c.signature.size(), &rs))
      ours = verifyP256Message(c.key, c.message.data(), c.message.size(), rs);
    ASSERT_NE(ours, SignatureCheck::CannotCheck) << c.name;
    if ((ours == SignatureCheck::Good) != c.opensslGood)
      disagreements.push_back(c.name + (c.opensslGood ? ": openssl good, ours bad" : ": openssl bad, ours good"));
    good += c.opensslGood;
  }
  EXPECT_THAT(disagreements, testing::IsEmpty());
  EXPECT_GT(good, 50);
}

// A key that is no point of the curve never vouches for anything. (Windows
// refuses to import it; Wine's CNG takes it and then finds no signature good.)
TEST(P256Signature, AKeyOffTheCurveSignsNothing) {
  for (const SignatureCase& c : readSignatureCases()) {
    if (c.name != "encoding-good") continue;
    P256Signature rs{};
    ASSERT_TRUE(p256SignatureFromDer(c.signature.data(), c.signature.size(), &rs));
    P256PublicKey key = c.key;
    ASSERT_EQ(verifyP256Message(key, c.message.data(), c.message.size(), rs), SignatureCheck::Good);
    key[63] ^= 1;
    EXPECT_NE(verifyP256Message(key, c.message.data(), c.message.size(), rs), SignatureCheck::Good);
    const P256PublicKey zero{};
    EXPECT_NE(verifyP256Message(zero, c.message.data(), c.message.size(), rs), SignatureCheck::Good);
    return;
  }
  FAIL() << "no encoding-good case in the sweep";
}
