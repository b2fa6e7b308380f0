#include "pkg/e2ee/kem_key.h"

#include "pkg/e2ee/errors.h"

namespace kandro::e2ee {

Result<KEMKey> NewKEMKey() {
  auto key = HybridKemKey::generate();
  if (!key.ok()) return key.error();
  return KEMKey(std::make_shared<const HybridKemKey>(std::move(key).value()));
}

Result<KEMKey> KEMKeyFromBytes(std::span<const uint8_t> seed) {
  if (seed.size() != kKemSeedSize) return ErrMalformed;
  auto key = HybridKemKey::fromSeed(seed);
  if (!key.ok()) return ErrMalformed;
  return KEMKey(std::make_shared<const HybridKemKey>(std::move(key).value()));
}

Result<SecretBytes> KEMKey::Bytes() const { return key_->seed(); }

::kandro::e2ee::Bytes KEMKey::Public() const { return ::kandro::e2ee::Bytes(key_->publicKey()); }

}  // namespace kandro::e2ee
