#include "pkg/e2ee/primitives/hybrid_kem.h"

#include <algorithm>
#include <array>

#include <openssl/rand.h>

#include "pkg/e2ee/primitives/constant_time.h"
#include "pkg/e2ee/primitives/errors.h"
#include "pkg/e2ee/primitives/hpke_labels.h"
#include "pkg/e2ee/primitives/mlkem1024.h"
#include "pkg/e2ee/primitives/openssl_util.h"
#include "pkg/e2ee/primitives/p384.h"
#include "pkg/e2ee/primitives/sha3.h"

namespace kandro::e2ee {

namespace {

constexpr size_t kMlkemSeedSize = 64;
constexpr size_t kMlkemEkSize = mlkem1024::kEncapsulationKeySize;
static_assert(HybridKemKey::kPublicKeySize == kMlkemEkSize + p384::kElementSize);
static_assert(kHybridEncSize == mlkem1024::kCiphertextSize + p384::kElementSize);
static_assert(kHybridEncapRandomSize == 32 + p384::kSeedSize);

// The combiner's domain-separation label: the KEM's name in ASCII. (One
// revision of the concrete hybrid-KEM document lists the ASCII art " | /-\"
// instead; the published HPKE vectors for 0x0051, which other
// implementations follow, use the name.)
constexpr std::array<uint8_t, 14> kLabel = {'M', 'L', 'K', 'E', 'M', '1', '0',
                                            '2', '4', '-', 'P', '3', '8', '4'};
// suite_id of the KEM for LabeledDerive: "KEM" || I2OSP(0x0051, 2).
constexpr std::array<uint8_t, 5> kKemSuiteId = {'K', 'E', 'M', 0x00, 0x51};

SecretBytes combine(std::span<const uint8_t> ssPq, std::span<const uint8_t> ssT,
                    std::span<const uint8_t> ctT, std::span<const uint8_t> ekT) {
  SecretBytes ss(kHybridSharedSecretSize);
  sha3::sha3256({ssPq, ssT, ctT, ekT, kLabel}, ss.span().first<32>());
  return ss;
}

}  // namespace

Result<HybridKemKey> HybridKemKey::fromSeed(std::span<const uint8_t> seed) {
  if (seed.size() != kSeedSize) return ErrMalformed;
  // expandDecapsKeyG: seed_full = PRG(seed) = seed_PQ (64) || seed_T (48).
  std::array<uint8_t, kMlkemSeedSize + p384::kSeedSize> full{};
  sha3::shake256({seed}, full);
  auto scalar = p384::scalarFromSeed(
      std::span<const uint8_t, p384::kSeedSize>(full.data() + kMlkemSeedSize, p384::kSeedSize));
  if (!scalar.ok()) {
    ct::wipeObject(full);
    return ErrMalformed;
  }
  auto mlkem = mlkem1024::keyGenDerand(std::span<const uint8_t, 32>(full.data(), 32),
                                       std::span<const uint8_t, 32>(full.data() + 32, 32));
  ct::wipeObject(full);
  auto ekT = p384::publicElement(*scalar);
  if (!ekT.ok()) return ekT.error();

  HybridKemKey key;
  key.seed_ = SecretBytes(seed);
  key.mlkemDk_ = std::move(mlkem.dk);
  key.p384Scalar_ = std::move(*scalar);
  key.publicKey_ = std::move(mlkem.ek);
  key.publicKey_.insert(key.publicKey_.end(), ekT->begin(), ekT->end());
  return key;
}

Result<HybridKemKey> HybridKemKey::generate() {
  SecretBytes seed(kSeedSize);
  if (RAND_priv_bytes(seed.data(), static_cast<int>(seed.size())) != 1) {
    return ossl::opensslError("random source");
  }
  return fromSeed(seed.span());
}

Result<HybridKemKey> hybridDeriveKeyPair(std::span<const uint8_t> ikm) {
  SecretBytes seed =
      hpke::labeledDeriveShake256(kKemSuiteId, ikm, "DeriveKeyPair", {}, HybridKemKey::kSeedSize);
  return HybridKemKey::fromSeed(seed.span());
}

Result<HybridPublicKey> HybridPublicKey::fromBytes(std::span<const uint8_t> pk) {
  if (pk.size() != HybridKemKey::kPublicKeySize) return ErrMalformed;
  auto ekT = pk.subspan(kMlkemEkSize);
  if (Status s = p384::checkElement(ekT); !s.ok()) return s;
  auto ekPq = mlkem1024::EncapsulationKey::fromBytes(pk.first(kMlkemEkSize));
  if (!ekPq.ok()) return ekPq.error();
  HybridPublicKey key(std::move(*ekPq));
  std::copy(ekT.begin(), ekT.end(), key.p384_.begin());
  return key;
}

Result<std::pair<std::vector<uint8_t>, SecretBytes>> hybridEncapDerand(
    const HybridPublicKey& pkR, std::span<const uint8_t> ikmE) {
  if (ikmE.size() != kHybridEncapRandomSize) return ErrMalformed;
  auto ekT = pkR.p384();

  auto pq = mlkem1024::encapsDerand(pkR.mlkem(), ikmE.first<32>());
  auto skE = p384::scalarFromSeed(ikmE.subspan<32, p384::kSeedSize>());
  if (!skE.ok()) return skE.error();
  auto ctT = p384::publicElement(*skE);
  if (!ctT.ok()) return ctT.error();
  auto ssT = p384::sharedSecret(*skE, *ctT, ekT);
  if (!ssT.ok()) return ssT.error();

  SecretBytes ss = combine(pq.second.span(), ssT->span(), *ctT, ekT);
  std::vector<uint8_t> enc = std::move(pq.first);
  enc.insert(enc.end(), ctT->begin(), ctT->end());
  return std::make_pair(std::move(enc), std::move(ss));
}

Result<std::pair<std::vector<uint8_t>, SecretBytes>> hybridEncapDerand(
    std::span<const uint8_t> pkR, std::span<const uint8_t> ikmE) {
  if (pkR.size() != HybridKemKey::kPublicKeySize || ikmE.size() != kHybridEncapRandomSize) {
    return ErrMalformed;
  }
  auto key = HybridPublicKey::fromBytes(pkR);
  if (!key.ok()) return key.error();
  return hybridEncapDerand(*key, ikmE);
}

Result<std::pair<std::vector<uint8_t>, SecretBytes>> hybridEncap(const HybridPublicKey& pkR) {
  SecretBytes ikmE(kHybridEncapRandomSize);
  if (RAND_priv_bytes(ikmE.data(), static_cast<int>(ikmE.size())) != 1) {
    return ossl::opensslError("random source");
  }
  return hybridEncapDerand(pkR, ikmE.span());
}

Result<std::pair<std::vector<uint8_t>, SecretBytes>> hybridEncap(std::span<const uint8_t> pkR) {
  auto key = HybridPublicKey::fromBytes(pkR);
  if (!key.ok()) return key.error();
  return hybridEncap(*key);
}

Result<SecretBytes> hybridDecap(const HybridKemKey& skR, std::span<const uint8_t> enc) {
  if (enc.size() != kHybridEncSize) return ErrMalformed;
  auto ctPq = enc.first(mlkem1024::kCiphertextSize);
  auto ctT = enc.subspan(mlkem1024::kCiphertextSize);
  auto ekT = skR.publicKey().subspan(kMlkemEkSize);

  auto ssT = p384::sharedSecret(skR.p384Scalar_, ekT, ctT);
  if (!ssT.ok()) return ssT.error();
  auto ssPq = mlkem1024::decaps(skR.mlkemDk_.span(), ctPq);
  if (!ssPq.ok()) return ssPq.error();
  return combine(ssPq->span(), ssT->span(), ctT, ekT);
}

}  // namespace kandro::e2ee
