#include "pkg/e2ee/primitives/sha3.h"

#include <array>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/e2ee/primitives/keccak.h"
#include "pkg/e2ee/primitives/test_util.h"

namespace kandro::e2ee {
namespace {

using testing::hex;

enum class Fn { kSha3256, kSha3512, kShake128, kShake256 };

struct FnInfo {
  Fn fn;
  const char* name;
  size_t rate;
  uint8_t domain;
  size_t digestSize;  // 0 for SHAKE
};
constexpr std::array<FnInfo, 4> kFunctions = {{
    {Fn::kSha3256, "SHA3-256", 136, 0x06, 32},
    {Fn::kSha3512, "SHA3-512", 72, 0x06, 64},
    {Fn::kShake128, "SHAKE128", sha3::kShake128Rate, 0x1F, 0},
    {Fn::kShake256, "SHAKE256", sha3::kShake256Rate, 0x1F, 0},
}};

std::vector<uint8_t> hashOn(sha3::Hasher& hasher, Fn fn, sha3::Parts parts, size_t outLength) {
  std::vector<uint8_t> out(outLength);
  switch (fn) {
    case Fn::kSha3256:
      hasher.sha3256(parts, std::span<uint8_t, 32>(out.data(), 32));
      break;
    case Fn::kSha3512:
      hasher.sha3512(parts, std::span<uint8_t, 64>(out.data(), 64));
      break;
    case Fn::kShake128:
      hasher.shake128(parts, out);
      break;
    case Fn::kShake256:
      hasher.shake256(parts, out);
      break;
  }
  return out;
}

std::vector<uint8_t> spongeOf(const FnInfo& f, sha3::Parts parts, size_t outLength) {
  sha3::Sponge sponge(f.rate, f.domain);
  for (auto part : parts) sponge.absorb(part);
  std::vector<uint8_t> out(outLength);
  sponge.squeeze(out);
  return out;
}

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// The examples NIST publishes for FIPS 202 (the empty message, "abc" and 200
// bytes of 0xA3, two blocks at every rate but SHAKE128's), on the free
// functions, which ML-KEM's and the hybrid KEM's callers use.
TEST(Sha3, PublishedExamples) {
  struct Case {
    Fn fn;
    std::vector<uint8_t> in;
    const char* digest;
  };
  const std::vector<uint8_t> a3(200, 0xA3);
  const std::vector<Case> cases = {
      {Fn::kSha3256, {}, "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
      {Fn::kSha3256, bytesOf("abc"),
       "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
      {Fn::kSha3256, a3, "79f38adec5c20307a98ef76e8324afbfd46cfd81b22e3973c65fa1bd9de31787"},
      {Fn::kSha3512,
       {},
       "a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a6"
       "15b2123af1f5f94c11e3e9402c3ac558f500199d95b6d3e301758586281dcd26"},
      {Fn::kSha3512, bytesOf("abc"),
       "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e"
       "10e116e9192af3c91a7ec57647e3934057340b4cf408d5a56592f8274eec53f0"},
      {Fn::kSha3512, a3,
       "e76dfad22084a8b1467fcf2ffa58361bec7628edf5f3fdc0e4805dc48caeeca8"
       "1b7c13c30adf52a3659584739a2df46be589c51ca1a4a8416df6545a1ce8ba00"},
      {Fn::kShake128, {}, "7f9c2ba4e88f827d616045507605853ed73b8093f6efbc88eb1a6eacfa66ef26"},
      {Fn::kShake128, a3, "131ab8d2b594946b9c81333f9bb6e0ce75c3b93104fa3469d3917457385da037"},
      {Fn::kShake256,
       {},
       "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762f"
       "d75dc4ddd8c0f200cb05019d67b592f6fc821c49479ab48640292eacb3b7c4be"},
      {Fn::kShake256, a3, "cd8a920ed141aa0407a22d59288652e9d9f1a7ee0c1e7c1ca699424da84a904d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << kFunctions[static_cast<size_t>(c.fn)].name << " of "
                                      << c.in.size() << " bytes");
    std::vector<uint8_t> out(std::string(c.digest).size() / 2);
    switch (c.fn) {
      case Fn::kSha3256:
        sha3::sha3256({c.in}, std::span<uint8_t, 32>(out.data(), 32));
        break;
      case Fn::kSha3512:
        sha3::sha3512({c.in}, std::span<uint8_t, 64>(out.data(), 64));
        break;
      case Fn::kShake128:
        sha3::shake128({c.in}, out);
        break;
      case Fn::kShake256:
        sha3::shake256({c.in}, out);
        break;
    }
    EXPECT_EQ(hex(out), c.digest);
  }
}

// Our Keccak against OpenSSL's digests at every length around a block
// boundary and up to an ML-KEM key's, with the input in one piece and in
// three (pieces that end inside a word and inside a block), and for SHAKE at
// output lengths around a block; and the Hasher on either side of the length
// at which it hands over to OpenSSL.
TEST(Sha3, MatchesOpenSslAroundBlockBoundaries) {
  std::mt19937 rng(202);
  sha3::Hasher byLength;
  sha3::Hasher openssl(sha3::Engine::kOpenssl);
  for (const FnInfo& f : kFunctions) {
    const size_t r = f.rate;
    const std::vector<size_t> outLengths =
        f.digestSize != 0 ? std::vector<size_t>{f.digestSize}
                          : std::vector<size_t>{1, 32, r - 1, r, r + 1, 3 * r + 7};
    for (size_t length : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, r - 1, r, r + 1,
                          2 * r, 3 * r + 5, sha3::kLongInput - 1, sha3::kLongInput, size_t{1568}}) {
      std::vector<uint8_t> in(length);
      for (auto& b : in) b = static_cast<uint8_t>(rng());
      const size_t cut1 = length / 3, cut2 = length - length / 5;
      const std::span<const uint8_t> all(in);
      for (size_t outLength : outLengths) {
        SCOPED_TRACE(::testing::Message()
                     << f.name << " of " << length << " bytes, out " << outLength);
        const auto want = hashOn(openssl, f.fn, {all}, outLength);
        EXPECT_EQ(spongeOf(f, {all}, outLength), want);
        EXPECT_EQ(spongeOf(f, {all.first(cut1), all.subspan(cut1, cut2 - cut1), all.subspan(cut2)},
                           outLength),
                  want);
        EXPECT_EQ(hashOn(byLength, f.fn, {all.first(cut1), all.subspan(cut1)}, outLength), want);
      }
    }
  }
}

// A sponge squeezed in pieces continues one output stream, across blocks.
TEST(Sha3, SpongeSqueezedInPiecesContinuesTheStream) {
  const std::vector<uint8_t> in(40, 0x5A);
  std::vector<uint8_t> want(4 * sha3::kShake128Rate);
  sha3::shake128({in}, want);

  sha3::Sponge sponge(sha3::kShake128Rate, 0x1F);
  sponge.absorb(in);
  std::vector<uint8_t> got(want.size());
  size_t at = 0;
  for (size_t piece : {size_t{1}, size_t{7}, size_t{8}, size_t{160}, size_t{16}, size_t{200}}) {
    sponge.squeeze(std::span(got).subspan(at, piece));
    at += piece;
  }
  sponge.squeeze(std::span(got).subspan(at));
  EXPECT_EQ(hex(got), hex(want));
}

}  // namespace
}  // namespace kandro::e2ee
