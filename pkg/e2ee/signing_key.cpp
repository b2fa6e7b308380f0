#include "pkg/e2ee/signing_key.h"

#include <openssl/evp.h>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/primitives/openssl_util.h"

namespace kandro::e2ee {

namespace {

using ossl::MdCtxFree;
using ossl::PkeyFree;

// OpenSSL wants a valid pointer even for an empty message.
const uint8_t* dataOrDummy(std::span<const uint8_t> s) {
  static const uint8_t kDummy = 0;
  return s.empty() ? &kDummy : s.data();
}

}  // namespace

struct SigningKey::State {
  SecretBytes expanded;  // seed (0..31) then public key (32..63)
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey;
};

Result<SigningKey> SigningKeyFromSeed(std::span<const uint8_t> seed) {
  if (seed.size() != kSeedSize) return ErrMalformed;
  auto state = std::make_shared<SigningKey::State>();
  state->pkey.reset(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  if (!state->pkey) return ErrMalformed;
  state->expanded = SecretBytes(kSeedSize + kPublicKeySize);
  std::copy(seed.begin(), seed.end(), state->expanded.data());
  size_t len = kPublicKeySize;
  if (EVP_PKEY_get_raw_public_key(state->pkey.get(), state->expanded.data() + kSeedSize, &len) !=
          1 ||
      len != kPublicKeySize) {
    return ErrMalformed;
  }
  return SigningKey(std::move(state));
}

SecretBytes SigningKey::Seed() const {
  return SecretBytes(state_->expanded.span().first(kSeedSize));
}

Bytes SigningKey::Public() const { return Bytes(state_->expanded.span().subspan(kSeedSize)); }

Result<Bytes> SigningKey::sign(std::span<const uint8_t> message) const {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  std::vector<uint8_t> sig(kSignatureSize);
  size_t len = sig.size();
  if (!ctx ||
      EVP_DigestSignInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, state_->pkey.get(),
                            nullptr) != 1 ||
      EVP_DigestSign(ctx.get(), sig.data(), &len, dataOrDummy(message), message.size()) != 1 ||
      len != kSignatureSize) {
    return errors::make("e2ee: ed25519 signing failed");
  }
  return Bytes(std::move(sig));
}

bool verify(std::span<const uint8_t> publicKey, std::span<const uint8_t> message,
            std::span<const uint8_t> signature) {
  if (publicKey.size() != kPublicKeySize || signature.size() != kSignatureSize) return false;
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, pkey.get(),
                                      nullptr) != 1) {
    return false;
  }
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), dataOrDummy(message),
                          message.size()) == 1;
}

}  // namespace kandro::e2ee
