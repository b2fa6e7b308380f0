#include "pkg/e2ee/primitives/aes_gcm.h"

#include <climits>

#include "pkg/e2ee/primitives/errors.h"
#include "pkg/e2ee/primitives/openssl_util.h"
#include "pkg/e2ee/primitives/secret_bytes.h"

namespace kandro::e2ee::aesgcm {

namespace {

const EVP_CIPHER* cipherFor(size_t keySize) {
  static const EVP_CIPHER* aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-GCM", nullptr);
  static const EVP_CIPHER* aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  const EVP_CIPHER* c = keySize == 16 ? aes128 : keySize == 32 ? aes256 : nullptr;
  return c;
}

bool sizesOk(std::span<const uint8_t> key, std::span<const uint8_t> nonce, size_t a, size_t b) {
  return cipherFor(key.size()) != nullptr && nonce.size() == kNonceSize && a <= INT_MAX &&
         b <= INT_MAX;
}

}  // namespace

Result<std::vector<uint8_t>> seal(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                                  std::span<const uint8_t> aad,
                                  std::span<const uint8_t> plaintext) {
  if (!sizesOk(key, nonce, aad.size(), plaintext.size())) return ErrMalformed;
  ossl::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  std::vector<uint8_t> out(plaintext.size() + kTagSize);
  int len = 0;
  bool ok = ctx &&
            EVP_EncryptInit_ex2(ctx.get(), cipherFor(key.size()), key.data(), nonce.data(),
                                nullptr) == 1 &&
            (aad.empty() || EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(),
                                              static_cast<int>(aad.size())) == 1) &&
            (plaintext.empty() || EVP_EncryptUpdate(ctx.get(), out.data(), &len, plaintext.data(),
                                                    static_cast<int>(plaintext.size())) == 1) &&
            EVP_EncryptFinal_ex(ctx.get(), out.data() + plaintext.size(), &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                                out.data() + plaintext.size()) == 1;
  if (!ok) return ossl::opensslError("aes-gcm seal");
  return out;
}

Result<std::vector<uint8_t>> open(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                                  std::span<const uint8_t> aad, std::span<const uint8_t> sealed) {
  if (!sizesOk(key, nonce, aad.size(), sealed.size())) return ErrMalformed;
  if (sealed.size() < kTagSize) return ErrCannotDecrypt;
  size_t ptLen = sealed.size() - kTagSize;
  ossl::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return ossl::opensslError("aes-gcm open");
  std::vector<uint8_t> out(ptLen);
  int len = 0;
  bool ok = EVP_DecryptInit_ex2(ctx.get(), cipherFor(key.size()), key.data(), nonce.data(),
                                nullptr) == 1 &&
            (aad.empty() || EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad.data(),
                                              static_cast<int>(aad.size())) == 1) &&
            (ptLen == 0 || EVP_DecryptUpdate(ctx.get(), out.data(), &len, sealed.data(),
                                             static_cast<int>(ptLen)) == 1) &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize,
                                const_cast<uint8_t*>(sealed.data() + ptLen)) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), out.data() + ptLen, &len) == 1;
  if (!ok) {
    // Unauthenticated plaintext never leaves this function.
    wipe(out);
    return ErrCannotDecrypt;
  }
  return out;
}

}  // namespace kandro::e2ee::aesgcm
