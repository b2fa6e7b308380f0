#include "pkg/e2ee/aead.h"

#include <climits>
#include <memory>

#include <openssl/evp.h>

#include "pkg/e2ee/errors.h"

namespace kandro::e2ee {

namespace {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

const Error ErrAeadInternal = errors::sentinel("e2ee: aes-gcm failed");

// Runs GCM over `in` into `out` (same length; may alias). Returns false on an
// OpenSSL failure.
bool gcmUpdate(EVP_CIPHER_CTX* ctx, std::span<const uint8_t> aad, const uint8_t* in, uint8_t* out,
               size_t len) {
  int outl = 0;
  if (!aad.empty()) {
    if (aad.size() > INT_MAX) return false;
    if (EVP_CipherUpdate(ctx, nullptr, &outl, aad.data(), static_cast<int>(aad.size())) != 1) {
      return false;
    }
  }
  // EVP takes int lengths: feed large inputs in pieces.
  constexpr size_t kChunk = size_t{1} << 30;
  for (size_t off = 0; off < len; off += kChunk) {
    size_t n = std::min(kChunk, len - off);
    if (EVP_CipherUpdate(ctx, out + off, &outl, in + off, static_cast<int>(n)) != 1) return false;
  }
  return true;
}

CipherCtx gcmInit(const SecretBytes& key, std::span<const uint8_t> nonce, int encrypt) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data(),
                                encrypt) != 1) {
    return nullptr;
  }
  return ctx;
}

}  // namespace

Result<AEAD> newAEAD(std::span<const uint8_t> key) {
  if (key.size() != AEAD::kKeySize) return ErrMalformed;
  return AEAD(SecretBytes(key));
}

Status AEAD::sealInPlace(std::span<const uint8_t> nonce, std::vector<uint8_t>& buffer,
                         std::span<const uint8_t> aad) const {
  if (nonce.size() != kNonceSize) return ErrMalformed;
  CipherCtx ctx = gcmInit(key_, nonce, 1);
  if (!ctx || !gcmUpdate(ctx.get(), aad, buffer.data(), buffer.data(), buffer.size())) {
    return ErrAeadInternal;
  }
  int outl = 0;
  uint8_t tag[kTagSize];
  if (EVP_CipherFinal_ex(ctx.get(), nullptr, &outl) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1) {
    return ErrAeadInternal;
  }
  buffer.insert(buffer.end(), tag, tag + kTagSize);
  return okStatus();
}

Status AEAD::sealAppend(std::span<const uint8_t> nonce, std::vector<uint8_t>& dst,
                        std::span<const uint8_t> plaintext, std::span<const uint8_t> aad) const {
  if (nonce.size() != kNonceSize) return ErrMalformed;
  const size_t start = dst.size();
  dst.resize(start + plaintext.size() + kTagSize);
  uint8_t* out = dst.data() + start;
  CipherCtx ctx = gcmInit(key_, nonce, 1);
  int outl = 0;
  if (!ctx || !gcmUpdate(ctx.get(), aad, plaintext.data(), out, plaintext.size()) ||
      EVP_CipherFinal_ex(ctx.get(), nullptr, &outl) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + plaintext.size()) != 1) {
    wipe(std::span<uint8_t>(out, plaintext.size() + kTagSize));
    dst.resize(start);
    return ErrAeadInternal;
  }
  return okStatus();
}

Status AEAD::openAppend(std::span<const uint8_t> nonce, std::vector<uint8_t>& dst,
                        std::span<const uint8_t> sealed, std::span<const uint8_t> aad) const {
  if (nonce.size() != kNonceSize) return ErrMalformed;
  if (sealed.size() < kTagSize) return ErrCannotDecrypt;
  const size_t len = sealed.size() - kTagSize;
  const size_t start = dst.size();
  dst.resize(start + len);
  uint8_t* out = dst.data() + start;
  auto undo = [&](Status st) {
    wipe(std::span<uint8_t>(out, len));
    dst.resize(start);
    return st;
  };
  CipherCtx ctx = gcmInit(key_, nonce, 0);
  if (!ctx || !gcmUpdate(ctx.get(), aad, sealed.data(), out, len)) return undo(ErrAeadInternal);
  uint8_t tag[kTagSize];
  std::copy(sealed.end() - kTagSize, sealed.end(), tag);
  int outl = 0;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), nullptr, &outl) != 1) {
    return undo(ErrCannotDecrypt);
  }
  return okStatus();
}

Result<std::vector<uint8_t>> AEAD::seal(std::span<const uint8_t> nonce,
                                        std::span<const uint8_t> plaintext,
                                        std::span<const uint8_t> aad) const {
  std::vector<uint8_t> out;
  out.reserve(plaintext.size() + kTagSize);
  out.assign(plaintext.begin(), plaintext.end());
  if (Status st = sealInPlace(nonce, out, aad); !st.ok()) {
    wipe(out);
    return st;
  }
  return out;
}

Result<std::vector<uint8_t>> AEAD::open(std::span<const uint8_t> nonce,
                                        std::span<const uint8_t> sealed,
                                        std::span<const uint8_t> aad) const {
  if (nonce.size() != kNonceSize) return ErrMalformed;
  if (sealed.size() < kTagSize) return ErrCannotDecrypt;
  const size_t len = sealed.size() - kTagSize;
  std::vector<uint8_t> out(len);
  CipherCtx ctx = gcmInit(key_, nonce, 0);
  if (!ctx || !gcmUpdate(ctx.get(), aad, sealed.data(), out.data(), len)) return ErrAeadInternal;
  uint8_t tag[kTagSize];
  std::copy(sealed.end() - kTagSize, sealed.end(), tag);
  int outl = 0;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), nullptr, &outl) != 1) {
    // Never hand out plaintext that did not authenticate.
    wipe(out);
    return ErrCannotDecrypt;
  }
  return out;
}

Result<size_t> AEAD::openInPlace(std::span<const uint8_t> nonce, std::span<uint8_t> sealed,
                                 std::span<const uint8_t> aad) const {
  if (nonce.size() != kNonceSize) return ErrMalformed;
  if (sealed.size() < kTagSize) return ErrCannotDecrypt;
  const size_t len = sealed.size() - kTagSize;
  CipherCtx ctx = gcmInit(key_, nonce, 0);
  if (!ctx || !gcmUpdate(ctx.get(), aad, sealed.data(), sealed.data(), len)) {
    return ErrAeadInternal;
  }
  uint8_t tag[kTagSize];
  std::copy(sealed.end() - kTagSize, sealed.end(), tag);
  int outl = 0;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), nullptr, &outl) != 1) {
    wipe(sealed);
    return ErrCannotDecrypt;
  }
  return len;
}

}  // namespace kandro::e2ee
