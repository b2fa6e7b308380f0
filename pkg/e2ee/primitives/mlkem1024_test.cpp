#include "pkg/e2ee/primitives/mlkem1024.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/e2ee/primitives/errors.h"
#include "pkg/e2ee/primitives/mlkem_poly.h"
#include "pkg/e2ee/primitives/sha3.h"
#include "pkg/e2ee/primitives/test_util.h"

namespace kandro::e2ee {
namespace {

using testing::hex;
using testing::VectorFile;

std::span<const uint8_t, 32> fixed32(const std::vector<uint8_t>& v) {
  if (v.size() != 32) throw std::runtime_error("expected 32 bytes");
  return std::span<const uint8_t, 32>(v.data(), 32);
}

// Vector files that run key generation from d and z, encapsulation with a
// fixed m and decapsulation. Both were made with the draft seed expansion.
TEST(MlKem1024, KeyGenEncapsDecapsVectors) {
  const std::array<const char*, 2> files = {"intermediate-ML-KEM-1024.txt",
                                            "unluckysample-ML-KEM-1024.txt"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    VectorFile v(file);
    auto kp = mlkem1024::detail::keyGenDerandDraft(fixed32(v.get("d")), fixed32(v.get("z")));
    EXPECT_EQ(hex(kp.ek), hex(v.get("ek")));
    EXPECT_EQ(hex(kp.dk.span()), hex(v.get("dk")));

    auto enc = mlkem1024::encapsDerand(kp.ek, fixed32(v.get("m")));
    ASSERT_TRUE(enc.ok()) << enc.error().message();
    EXPECT_EQ(hex(enc->first), hex(v.get("c")));
    EXPECT_EQ(hex(enc->second.span()), hex(v.get("K")));

    auto dec = mlkem1024::decaps(kp.dk.span(), enc->first);
    ASSERT_TRUE(dec.ok()) << dec.error().message();
    EXPECT_EQ(hex(dec->span()), hex(v.get("K")));
  }
}

// A ciphertext whose re-encryption differs from it only after a zero byte:
// a comparison that stops at zero bytes would accept it.
TEST(MlKem1024, StrcmpVectorIsRejectedImplicitly) {
  VectorFile v("strcmp-ML-KEM-1024.txt");
  const auto& dk = v.get("dk");
  const auto& c = v.get("c");
  auto dec = mlkem1024::decaps(dk, c);
  ASSERT_TRUE(dec.ok()) << dec.error().message();
  EXPECT_EQ(hex(dec->span()), hex(v.get("K")));

  // The vector's K is the rejection key J(z || c).
  std::array<uint8_t, 32> kBar{};
  sha3::shake256({std::span(dk).last(32), c}, kBar);
  EXPECT_EQ(hex(dec->span()), hex(kBar));
}

// The vectors again through an EncapsulationKey, whose hash must be the
// H(ek) the standard's dk embeds, and with every hash on OpenSSL's digests
// (the engine the benchmarks measure against) in place of our Keccak.
TEST(MlKem1024, PreparedKeyAndOpenSslEngineMatchTheVectors) {
  const std::array<const char*, 2> files = {"intermediate-ML-KEM-1024.txt",
                                            "unluckysample-ML-KEM-1024.txt"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    VectorFile v(file);
    const auto& ek = v.get("ek");
    const auto& dk = v.get("dk");
    auto m = fixed32(v.get("m"));
    auto key = mlkem1024::EncapsulationKey::fromBytes(ek);
    ASSERT_TRUE(key.ok()) << key.error().message();
    EXPECT_EQ(hex(key->bytes()), hex(ek));
    EXPECT_EQ(hex(key->hash()), hex(std::span(dk).subspan(1536 + 1568, 32)));

    // The same key twice: what it keeps is read, never consumed.
    for (int round = 0; round < 2; ++round) {
      auto enc = mlkem1024::encapsDerand(*key, m);
      EXPECT_EQ(hex(enc.first), hex(v.get("c")));
      EXPECT_EQ(hex(enc.second.span()), hex(v.get("K")));
    }

    auto encOpenssl = mlkem1024::detail::encapsDerandOn(sha3::Engine::kOpenssl, ek, m);
    ASSERT_TRUE(encOpenssl.ok());
    EXPECT_EQ(hex(encOpenssl->first), hex(v.get("c")));
    EXPECT_EQ(hex(encOpenssl->second.span()), hex(v.get("K")));
    auto decOpenssl = mlkem1024::detail::decapsOn(sha3::Engine::kOpenssl, dk, v.get("c"));
    ASSERT_TRUE(decOpenssl.ok());
    EXPECT_EQ(hex(decOpenssl->span()), hex(v.get("K")));

    auto d = fixed32(v.get("d"));
    auto z = fixed32(v.get("z"));
    auto kp = mlkem1024::keyGenDerand(d, z);
    auto kpOpenssl = mlkem1024::detail::keyGenDerandOn(sha3::Engine::kOpenssl, d, z);
    EXPECT_EQ(hex(kpOpenssl.ek), hex(kp.ek));
    EXPECT_EQ(hex(kpOpenssl.dk.span()), hex(kp.dk.span()));
  }
}

struct KernelBuild {
  const char* name;
  mlkem::Kernels kernels;
};

// The kernels this build and processor can run, the portable ones first.
std::vector<KernelBuild> kernelBuilds() {
  std::vector<KernelBuild> out{{"portable", mlkem::Kernels::kPortable}};
  const mlkem::Kernels before = mlkem::activeKernels();
  if (mlkem::useKernels(mlkem::Kernels::kAvx2)) out.push_back({"avx2", mlkem::Kernels::kAvx2});
  mlkem::useKernels(before);
  return out;
}

// Puts back the kernel choice in force when it was made.
class KernelsRestored {
 public:
  KernelsRestored() : before_(mlkem::activeKernels()) {}
  ~KernelsRestored() { mlkem::useKernels(before_); }

 private:
  mlkem::Kernels before_;
};

// An encapsulation key and m with the ciphertext and key they must give: the
// vectors' keys, and random keys whose outcome the portable kernels give on
// the key's bytes.
struct EncapsCase {
  std::string name;
  std::vector<uint8_t> ek;
  std::array<uint8_t, 32> m;
  std::vector<uint8_t> c;
  std::vector<uint8_t> k;
};

std::vector<EncapsCase> encapsCases() {
  std::vector<EncapsCase> cases;
  for (const char* file : {"intermediate-ML-KEM-1024.txt", "unluckysample-ML-KEM-1024.txt"}) {
    VectorFile v(file);
    EncapsCase c{file, v.get("ek"), {}, v.get("c"), v.get("K")};
    auto m = fixed32(v.get("m"));
    std::copy(m.begin(), m.end(), c.m.begin());
    cases.push_back(std::move(c));
  }
  KernelsRestored restored;
  mlkem::useKernels(mlkem::Kernels::kPortable);
  constexpr size_t kRandomKeys = 16;
  std::vector<uint8_t> rng(kRandomKeys * 96);
  const std::string label = "prepared encapsulation keys";
  sha3::shake128({std::span(reinterpret_cast<const uint8_t*>(label.data()), label.size())}, rng);
  for (size_t n = 0; n < kRandomKeys; ++n) {
    const uint8_t* in = rng.data() + n * 96;
    auto kp = mlkem1024::keyGenDerand(std::span<const uint8_t, 32>(in, 32),
                                      std::span<const uint8_t, 32>(in + 32, 32));
    EncapsCase c{"random key " + std::to_string(n), kp.ek, {}, {}, {}};
    std::copy(in + 64, in + 96, c.m.begin());
    auto enc = mlkem1024::encapsDerand(c.ek, c.m);
    if (!enc.ok()) throw std::runtime_error("encapsulation to a generated key failed");
    c.c = enc->first;
    c.k = enc->second.copyOut();
    cases.push_back(std::move(c));
  }
  return cases;
}

// Encapsulation to a prepared key and to the key's bytes give the same
// ciphertext and key on every kernel, and a key prepared with one kernel
// serves encapsulations with the other: what the key keeps does not depend
// on the kernels that made it.
TEST(MlKem1024, PreparedKeyEncapsulatesAsTheBytesOnEveryKernel) {
  const auto builds = kernelBuilds();
  const auto cases = encapsCases();
  KernelsRestored restored;
  for (const EncapsCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const KernelBuild& preparing : builds) {
      SCOPED_TRACE(std::string("prepared with ") + preparing.name);
      ASSERT_TRUE(mlkem::useKernels(preparing.kernels));
      auto key = mlkem1024::EncapsulationKey::fromBytes(c.ek);
      ASSERT_TRUE(key.ok()) << key.error().message();
      for (const KernelBuild& encapsulating : builds) {
        SCOPED_TRACE(std::string("encapsulated with ") + encapsulating.name);
        ASSERT_TRUE(mlkem::useKernels(encapsulating.kernels));
        auto prepared = mlkem1024::encapsDerand(*key, c.m);
        EXPECT_EQ(hex(prepared.first), hex(c.c));
        EXPECT_EQ(hex(prepared.second.span()), hex(c.k));
        auto bytes = mlkem1024::encapsDerand(c.ek, c.m);
        ASSERT_TRUE(bytes.ok());
        EXPECT_EQ(hex(bytes->first), hex(c.c));
        EXPECT_EQ(hex(bytes->second.span()), hex(c.k));
      }
    }
  }
}

// One key prepared once, then many encapsulations with different m, each as
// the key's bytes give it; the first m again at the end gives its first
// result, and a copy of the key outlives the original.
TEST(MlKem1024, OnePreparedKeyServesManyEncapsulations) {
  std::array<uint8_t, 32> d{}, z{};
  d.fill(7);
  z.fill(8);
  const auto kp = mlkem1024::keyGenDerand(d, z);
  std::optional<mlkem1024::EncapsulationKey> key;
  {
    auto prepared = mlkem1024::EncapsulationKey::fromBytes(kp.ek);
    ASSERT_TRUE(prepared.ok());
    key.emplace(*prepared);
  }
  auto mFor = [](size_t n) {
    std::array<uint8_t, 32> m{};
    m[0] = static_cast<uint8_t>(n);
    m[31] = static_cast<uint8_t>(n * 37);
    return m;
  };
  constexpr size_t kEncapsulations = 64;
  std::vector<std::string> firstRound;
  for (size_t n = 0; n < kEncapsulations; ++n) {
    SCOPED_TRACE(n);
    auto prepared = mlkem1024::encapsDerand(*key, mFor(n));
    auto bytes = mlkem1024::encapsDerand(kp.ek, mFor(n));
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(hex(prepared.first), hex(bytes->first));
    EXPECT_EQ(hex(prepared.second.span()), hex(bytes->second.span()));
    firstRound.push_back(hex(prepared.first));
  }

  const mlkem1024::EncapsulationKey copy = *key;
  key.reset();
  auto again = mlkem1024::encapsDerand(copy, mFor(0));
  EXPECT_EQ(hex(again.first), firstRound[0]);
  auto dec = mlkem1024::decaps(kp.dk.span(), again.first);
  ASSERT_TRUE(dec.ok());
  EXPECT_EQ(*dec, again.second);
}

// Accumulated vectors: 10000 key pairs, encapsulations and decapsulations of
// random ciphertexts drawn from one SHAKE128 stream, all outputs hashed into a
// second SHAKE128 stream whose first 32 bytes are published. They were made
// with the draft seed expansion; the standard one is checked by the HPKE
// vectors.
TEST(MlKem1024, AccumulatedVectors) {
  constexpr size_t kTests = 10000;
  constexpr size_t kPerTest = 32 + 32 + 32 + mlkem1024::kCiphertextSize;
  std::vector<uint8_t> rng(kTests * kPerTest);
  sha3::shake128({}, rng);
  std::vector<uint8_t> transcript;
  transcript.reserve(kTests * (1568 + 3168 + 1568 + 32 + 32));
  auto append = [&](std::span<const uint8_t> b) {
    transcript.insert(transcript.end(), b.begin(), b.end());
  };
  for (size_t t = 0; t < kTests; ++t) {
    const uint8_t* in = rng.data() + t * kPerTest;
    auto kp = mlkem1024::detail::keyGenDerandDraft(std::span<const uint8_t, 32>(in, 32),
                                                   std::span<const uint8_t, 32>(in + 32, 32));
    auto enc = mlkem1024::encapsDerand(kp.ek, std::span<const uint8_t, 32>(in + 64, 32));
    ASSERT_TRUE(enc.ok());
    auto dec = mlkem1024::decaps(kp.dk.span(), enc->first);
    ASSERT_TRUE(dec.ok());
    ASSERT_EQ(*dec, enc->second) << "test " << t;
    auto rejected =
        mlkem1024::decaps(kp.dk.span(), std::span<const uint8_t>(in + 96, kPerTest - 96));
    ASSERT_TRUE(rejected.ok());
    append(kp.ek);
    append(kp.dk.span());
    append(enc->first);
    append(enc->second.span());
    append(rejected->span());
  }
  std::array<uint8_t, 32> digest{};
  sha3::shake128({transcript}, digest);
  EXPECT_EQ(hex(digest), "47ac888fe61544efc0518f46094b4f8a600965fc89822acb06dc7169d24f3543");
}

TEST(MlKem1024, RandomRoundTrip) {
  auto kp = mlkem1024::keyGen();
  ASSERT_TRUE(kp.ok());
  ASSERT_EQ(kp->ek.size(), mlkem1024::kEncapsulationKeySize);
  ASSERT_EQ(kp->dk.size(), mlkem1024::kDecapsulationKeySize);
  auto enc = mlkem1024::encaps(kp->ek);
  ASSERT_TRUE(enc.ok());
  ASSERT_EQ(enc->first.size(), mlkem1024::kCiphertextSize);
  ASSERT_EQ(enc->second.size(), mlkem1024::kSharedSecretSize);
  auto dec = mlkem1024::decaps(kp->dk.span(), enc->first);
  ASSERT_TRUE(dec.ok());
  EXPECT_EQ(*dec, enc->second);
}

class MlKem1024Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    std::array<uint8_t, 32> d{}, z{}, m{};
    d.fill(1);
    z.fill(2);
    m.fill(3);
    kp_ = mlkem1024::keyGenDerand(d, z);
    auto enc = mlkem1024::encapsDerand(kp_.ek, m);
    ASSERT_TRUE(enc.ok());
    ct_ = enc->first;
    key_ = enc->second;
  }
  mlkem1024::KeyPair kp_;
  std::vector<uint8_t> ct_;
  SecretBytes key_;
};

// The modulus check: an encoded coefficient in [q, 4096) anywhere in the key.
TEST_F(MlKem1024Keys, EncapsRejectsUnreducedCoefficients) {
  struct Case {
    const char* name;
    size_t coefficient;  // index among the 1024 coefficients of t̂
    uint16_t value;
  };
  const std::array<Case, 4> cases = {{{"first coefficient = q", 0, 3329},
                                      {"odd coefficient = 4095", 1, 4095},
                                      {"middle coefficient = q", 513, 3329},
                                      {"last coefficient = 4095", 1023, 4095}}};
  std::array<uint8_t, 32> m{};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> ek = kp_.ek;
    size_t byte = c.coefficient / 2 * 3;
    if (c.coefficient % 2 == 0) {
      ek[byte] = static_cast<uint8_t>(c.value);
      ek[byte + 1] = static_cast<uint8_t>((ek[byte + 1] & 0xF0) | (c.value >> 8));
    } else {
      ek[byte + 1] = static_cast<uint8_t>((ek[byte + 1] & 0x0F) | ((c.value & 0x0F) << 4));
      ek[byte + 2] = static_cast<uint8_t>(c.value >> 4);
    }
    auto r = mlkem1024::encapsDerand(ek, m);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(errors::is(r.error(), ErrMalformed));
    EXPECT_TRUE(errors::is(mlkem1024::EncapsulationKey::fromBytes(ek).error(), ErrMalformed));
  }
}

TEST_F(MlKem1024Keys, WrongLengthsAreMalformed) {
  std::array<uint8_t, 32> m{};
  std::vector<uint8_t> shortEk(kp_.ek.begin(), kp_.ek.end() - 1);
  std::vector<uint8_t> longEk = kp_.ek;
  longEk.push_back(0);
  EXPECT_TRUE(errors::is(mlkem1024::encapsDerand(shortEk, m).error(), ErrMalformed));
  EXPECT_TRUE(errors::is(mlkem1024::encapsDerand(longEk, m).error(), ErrMalformed));
  EXPECT_TRUE(errors::is(mlkem1024::EncapsulationKey::fromBytes(shortEk).error(), ErrMalformed));
  EXPECT_TRUE(errors::is(mlkem1024::EncapsulationKey::fromBytes(longEk).error(), ErrMalformed));

  std::vector<uint8_t> shortCt(ct_.begin(), ct_.end() - 1);
  EXPECT_TRUE(errors::is(mlkem1024::decaps(kp_.dk.span(), shortCt).error(), ErrMalformed));
  EXPECT_TRUE(errors::is(mlkem1024::decaps(kp_.dk.span().first(3167), ct_).error(), ErrMalformed));
}

TEST_F(MlKem1024Keys, DecapsChecksTheEmbeddedKeyHash) {
  std::vector<uint8_t> dk = kp_.dk.copyOut();
  dk[1536 + 1568] ^= 1;  // first byte of H(ek)
  EXPECT_TRUE(errors::is(mlkem1024::decaps(dk, ct_).error(), ErrMalformed));
  dk = kp_.dk.copyOut();
  dk[1536] ^= 1;  // first byte of the embedded ek
  EXPECT_TRUE(errors::is(mlkem1024::decaps(dk, ct_).error(), ErrMalformed));
}

// Any changed ciphertext byte gives the rejection key J(z || c'), not K.
TEST_F(MlKem1024Keys, TamperedCiphertextYieldsRejectionKey) {
  const std::array<size_t, 3> positions = {0, 1407, 1567};  // first of c1, last of c1, last of c2
  for (size_t pos : positions) {
    SCOPED_TRACE(pos);
    std::vector<uint8_t> c = ct_;
    c[pos] ^= 0x80;
    auto dec = mlkem1024::decaps(kp_.dk.span(), c);
    ASSERT_TRUE(dec.ok());
    std::array<uint8_t, 32> kBar{};
    sha3::shake256({kp_.dk.span().last(32), c}, kBar);
    EXPECT_EQ(hex(dec->span()), hex(kBar));
    EXPECT_FALSE(*dec == key_);
  }
}

}  // namespace
}  // namespace kandro::e2ee
