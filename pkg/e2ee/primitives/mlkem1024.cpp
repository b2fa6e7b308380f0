#include "pkg/e2ee/primitives/mlkem1024.h"

#include <algorithm>
#include <array>
#include <memory>

#include <openssl/rand.h>

#include "pkg/e2ee/primitives/constant_time.h"
#include "pkg/e2ee/primitives/errors.h"
#include "pkg/e2ee/primitives/mlkem_kpke.h"
#include "pkg/e2ee/primitives/openssl_util.h"
#include "pkg/e2ee/primitives/sha3.h"

namespace kandro::e2ee::mlkem1024 {

namespace {

using mlkem::kCtSize;
using mlkem::kDkPkeSize;
using mlkem::kEkPkeSize;

static_assert(kEncapsulationKeySize == kEkPkeSize && kCiphertextSize == kCtSize);
static_assert(kDecapsulationKeySize == kDkPkeSize + kEkPkeSize + 64);

// Offsets inside the expanded decapsulation key.
constexpr size_t kEkOffset = kDkPkeSize;
constexpr size_t kHashOffset = kEkOffset + kEkPkeSize;
constexpr size_t kZOffset = kHashOffset + 32;

KeyPair keyGenWith(sha3::Hasher& hasher, std::span<const uint8_t, 32> d,
                   std::span<const uint8_t, 32> z, mlkem::SeedExpansion expansion) {
  KeyPair kp{std::vector<uint8_t>(kEncapsulationKeySize), SecretBytes(kDecapsulationKeySize)};
  std::span<uint8_t> dk = kp.dk.span();
  mlkem::kpkeKeyGen(hasher, d, expansion, std::span<uint8_t, kEkPkeSize>(kp.ek),
                    dk.first<kDkPkeSize>());
  // dk = dk_PKE || ek || H(ek) || z
  std::copy(kp.ek.begin(), kp.ek.end(), dk.begin() + kEkOffset);
  hasher.sha3256({kp.ek}, dk.subspan(kHashOffset).first<32>());
  std::copy(z.begin(), z.end(), dk.begin() + kZOffset);
  return kp;
}

// The encapsulation key check of section 7.2: right length and every
// coefficient below q.
bool ekValid(std::span<const uint8_t> ek) {
  if (ek.size() != kEncapsulationKeySize) return false;
  mlkem::Poly p;
  for (size_t i = 0; i < mlkem::kK; ++i) {
    if (!mlkem::byteDecode12Checked(ek.subspan(i * mlkem::kPolyBytes, mlkem::kPolyBytes), p)) {
      return false;
    }
  }
  return true;
}

// Encaps_internal on a checked ek (its bytes or its expanded form) and its
// hash h.
template <typename Ek>
std::pair<std::vector<uint8_t>, SecretBytes> encapsWith(sha3::Hasher& hasher, const Ek& ek,
                                                        std::span<const uint8_t, 32> h,
                                                        std::span<const uint8_t, 32> m) {
  // (K, r) = G(m || H(ek))
  std::array<uint8_t, 64> kr{};
  hasher.sha3512({m, h}, kr);

  std::vector<uint8_t> c(kCiphertextSize);
  mlkem::kpkeEncrypt(hasher, ek, m, std::span<const uint8_t, 32>(kr.data() + 32, 32),
                     std::span<uint8_t, kCtSize>(c));
  SecretBytes key(std::span<const uint8_t>(kr.data(), kSharedSecretSize));
  ct::wipeObject(kr);
  return std::make_pair(std::move(c), std::move(key));
}

Result<std::pair<std::vector<uint8_t>, SecretBytes>> encapsBytesWith(
    sha3::Hasher& hasher, std::span<const uint8_t> ek, std::span<const uint8_t, 32> m) {
  if (!ekValid(ek)) return ErrMalformed;
  std::span<const uint8_t, kEkPkeSize> ekFixed(ek.data(), kEkPkeSize);
  std::array<uint8_t, 32> h{};
  hasher.sha3256({ek}, h);
  return encapsWith(hasher, ekFixed, h, m);
}

Result<SecretBytes> decapsWith(sha3::Hasher& hasher, std::span<const uint8_t> dk,
                               std::span<const uint8_t> ciphertext) {
  if (dk.size() != kDecapsulationKeySize || ciphertext.size() != kCiphertextSize) {
    return ErrMalformed;
  }
  auto dkPke = dk.first<kDkPkeSize>();
  std::span<const uint8_t, kEkPkeSize> ekPke(dk.data() + kEkOffset, kEkPkeSize);
  auto h = dk.subspan(kHashOffset, 32);
  auto z = dk.subspan(kZOffset, 32);
  std::span<const uint8_t, kCtSize> c(ciphertext.data(), kCtSize);

  // The hash check: the key must carry H(ek) of the ek it embeds.
  std::array<uint8_t, 32> hCheck{};
  hasher.sha3256({ekPke}, hCheck);
  if (!constantTimeEqual(hCheck, h)) return ErrMalformed;

  std::array<uint8_t, 32> mPrime{};
  mlkem::kpkeDecrypt(dkPke, c, mPrime);
  // (K', r') = G(m' || h)
  std::array<uint8_t, 64> kr{};
  hasher.sha3512({mPrime, h}, kr);
  // K̄ = J(z || c)
  std::array<uint8_t, 32> kBar{};
  hasher.shake256({z, ciphertext}, kBar);

  std::array<uint8_t, kCtSize> cPrime{};
  mlkem::kpkeEncrypt(hasher, ekPke, mPrime, std::span<const uint8_t, 32>(kr.data() + 32, 32),
                     cPrime);

  // Keep K' when the re-encryption matches, else K̄, without a branch on the
  // outcome (which would tell an attacker whether the ciphertext was valid).
  uint8_t same = ct::equalMask(c, cPrime);
  SecretBytes key(kSharedSecretSize);
  ct::select(key.span(), std::span<const uint8_t>(kr.data(), 32), kBar, same);

  ct::wipeObject(mPrime);
  ct::wipeObject(kr);
  ct::wipeObject(kBar);
  ct::wipeObject(cPrime);
  return key;
}

}  // namespace

// Made with make_shared_for_overwrite, unset: fromBytes fills every member.
struct EncapsulationKey::Prepared {
  std::array<uint8_t, kEncapsulationKeySize> ek;
  std::array<uint8_t, 32> hash;
  mlkem::ExpandedEk expanded;
};

Result<EncapsulationKey> EncapsulationKey::fromBytes(std::span<const uint8_t> ek) {
  static_assert(sizeof(Prepared) == 1568 + 32 + 20 * 512, "the size stated in mlkem1024.h");
  if (ek.size() != kEncapsulationKeySize) return ErrMalformed;
  auto prepared = std::make_shared_for_overwrite<Prepared>();
  sha3::Hasher hasher;
  // The expansion decodes t̂ with the modulus check.
  if (!mlkem::kpkeExpandEk(hasher, ek.first<kEkPkeSize>(), prepared->expanded)) {
    return ErrMalformed;
  }
  std::copy(ek.begin(), ek.end(), prepared->ek.begin());
  hasher.sha3256({ek}, prepared->hash);
  return EncapsulationKey(std::move(prepared));
}

std::span<const uint8_t, kEncapsulationKeySize> EncapsulationKey::bytes() const {
  return prepared_->ek;
}

std::span<const uint8_t, 32> EncapsulationKey::hash() const { return prepared_->hash; }

KeyPair keyGenDerand(std::span<const uint8_t, 32> d, std::span<const uint8_t, 32> z) {
  sha3::Hasher hasher;
  return keyGenWith(hasher, d, z, mlkem::SeedExpansion::kStandard);
}

std::pair<std::vector<uint8_t>, SecretBytes> encapsDerand(const EncapsulationKey& ek,
                                                          std::span<const uint8_t, 32> m) {
  sha3::Hasher hasher;
  return encapsWith(hasher, ek.prepared_->expanded, ek.hash(), m);
}

Result<std::pair<std::vector<uint8_t>, SecretBytes>> encapsDerand(std::span<const uint8_t> ek,
                                                                  std::span<const uint8_t, 32> m) {
  sha3::Hasher hasher;
  return encapsBytesWith(hasher, ek, m);
}

Result<SecretBytes> decaps(std::span<const uint8_t> dk, std::span<const uint8_t> ciphertext) {
  sha3::Hasher hasher;
  return decapsWith(hasher, dk, ciphertext);
}

KeyPair detail::keyGenDerandDraft(std::span<const uint8_t, 32> d, std::span<const uint8_t, 32> z) {
  sha3::Hasher hasher;
  return keyGenWith(hasher, d, z, mlkem::SeedExpansion::kDraft);
}

KeyPair detail::keyGenDerandOn(sha3::Engine engine, std::span<const uint8_t, 32> d,
                               std::span<const uint8_t, 32> z) {
  sha3::Hasher hasher(engine);
  return keyGenWith(hasher, d, z, mlkem::SeedExpansion::kStandard);
}

Result<std::pair<std::vector<uint8_t>, SecretBytes>> detail::encapsDerandOn(
    sha3::Engine engine, std::span<const uint8_t> ek, std::span<const uint8_t, 32> m) {
  sha3::Hasher hasher(engine);
  return encapsBytesWith(hasher, ek, m);
}

Result<SecretBytes> detail::decapsOn(sha3::Engine engine, std::span<const uint8_t> dk,
                                     std::span<const uint8_t> ciphertext) {
  sha3::Hasher hasher(engine);
  return decapsWith(hasher, dk, ciphertext);
}

Result<KeyPair> keyGen() {
  std::array<uint8_t, 64> dz{};
  if (RAND_priv_bytes(dz.data(), static_cast<int>(dz.size())) != 1) {
    return ossl::opensslError("random source");
  }
  KeyPair kp = keyGenDerand(std::span<const uint8_t, 32>(dz.data(), 32),
                            std::span<const uint8_t, 32>(dz.data() + 32, 32));
  ct::wipeObject(dz);
  return kp;
}

Result<std::pair<std::vector<uint8_t>, SecretBytes>> encaps(std::span<const uint8_t> ek) {
  std::array<uint8_t, 32> m{};
  if (RAND_priv_bytes(m.data(), static_cast<int>(m.size())) != 1) {
    return ossl::opensslError("random source");
  }
  auto out = encapsDerand(ek, m);
  ct::wipeObject(m);
  return out;
}

}  // namespace kandro::e2ee::mlkem1024
