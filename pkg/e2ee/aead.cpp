#include "pkg/e2ee/aead.h"

#include <climits>
#include <utility>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include "pkg/e2ee/errors.h"

namespace kandro::e2ee {

namespace {

const Error ErrAeadInternal = errors::sentinel("e2ee: aes-gcm failed");

// Fetched once: the implicit lookup behind EVP_aes_256_gcm() walks the
// provider tables on every init, which is a large share of a short message.
// A fetched algorithm is immutable and shared across threads.
const EVP_CIPHER* aes256Gcm() {
  static const EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  return cipher;
}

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

// The tag of the call that just ended, and the tag a call must verify: set
// and read as the parameter itself, which skips the translation of the
// older control call on every message.
bool getTag(EVP_CIPHER_CTX* ctx, uint8_t* tag) {
  OSSL_PARAM params[2] = {
      OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, tag, GcmContext::kTagSize),
      OSSL_PARAM_construct_end()};
  return EVP_CIPHER_CTX_get_params(ctx, params) == 1;
}

bool setTag(EVP_CIPHER_CTX* ctx, uint8_t* tag) {
  OSSL_PARAM params[2] = {
      OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, tag, GcmContext::kTagSize),
      OSSL_PARAM_construct_end()};
  return EVP_CIPHER_CTX_set_params(ctx, params) == 1;
}

}  // namespace

void GcmContext::Free::operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }

GcmContext::GcmContext() = default;
GcmContext::GcmContext(const GcmContext&) {}
GcmContext& GcmContext::operator=(const GcmContext& o) {
  if (this != &o) {
    ctx_.reset();
    keyed_ = false;
  }
  return *this;
}
GcmContext::GcmContext(GcmContext&& o) noexcept
    : ctx_(std::move(o.ctx_)), keyed_(std::exchange(o.keyed_, false)) {}
GcmContext& GcmContext::operator=(GcmContext&& o) noexcept {
  ctx_ = std::move(o.ctx_);
  keyed_ = std::exchange(o.keyed_, false);
  return *this;
}
// EVP_CIPHER_CTX_free wipes the key schedule before it frees the memory.
GcmContext::~GcmContext() = default;

bool GcmContext::start(std::span<const uint8_t> key, std::span<const uint8_t> nonce, int encrypt) {
  if (!ctx_) {
    if (aes256Gcm() == nullptr) return false;
    ctx_.reset(EVP_CIPHER_CTX_new());
    if (!ctx_ ||
        EVP_CipherInit_ex(ctx_.get(), aes256Gcm(), nullptr, nullptr, nullptr, encrypt) != 1) {
      ctx_.reset();
      return false;
    }
  }
  // With the cipher already set, a new key and nonce reuse the context's
  // memory: no allocation and no lookup. Without a key the one set before
  // stays, key schedule and all.
  return EVP_CipherInit_ex(ctx_.get(), nullptr, nullptr, key.empty() ? nullptr : key.data(),
                           nonce.empty() ? nullptr : nonce.data(), encrypt) == 1;
}

Status GcmContext::setKey(std::span<const uint8_t> key) {
  if (key.size() != AEAD::kKeySize) return ErrMalformed;
  keyed_ = start(key, {}, 1);
  return keyed_ ? okStatus() : ErrAeadInternal;
}

Status GcmContext::seal(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                        std::span<const uint8_t> plaintext, std::span<uint8_t> out,
                        std::span<const uint8_t> aad) {
  if (key.size() != AEAD::kKeySize) return ErrMalformed;
  keyed_ = false;
  return sealWith(key, nonce, plaintext, out, aad);
}

Status GcmContext::seal(std::span<const uint8_t> nonce, std::span<const uint8_t> plaintext,
                        std::span<uint8_t> out, std::span<const uint8_t> aad) {
  if (!keyed_) return ErrAeadInternal;
  return sealWith({}, nonce, plaintext, out, aad);
}

Status GcmContext::open(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                        std::span<const uint8_t> sealed, std::span<uint8_t> out,
                        std::span<const uint8_t> aad) {
  if (key.size() != AEAD::kKeySize) return ErrMalformed;
  keyed_ = false;
  return openWith(key, nonce, sealed, out, aad);
}

Status GcmContext::open(std::span<const uint8_t> nonce, std::span<const uint8_t> sealed,
                        std::span<uint8_t> out, std::span<const uint8_t> aad) {
  if (!keyed_) return ErrAeadInternal;
  return openWith({}, nonce, sealed, out, aad);
}

Status GcmContext::sealWith(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                            std::span<const uint8_t> plaintext, std::span<uint8_t> out,
                            std::span<const uint8_t> aad) {
  if (nonce.size() != AEAD::kNonceSize) return ErrMalformed;
  if (out.size() != plaintext.size() + kTagSize) return ErrMalformed;
  const size_t len = plaintext.size();
  int outl = 0;
  if (!start(key, nonce, 1) || !gcmUpdate(ctx_.get(), aad, plaintext.data(), out.data(), len) ||
      EVP_CipherFinal_ex(ctx_.get(), nullptr, &outl) != 1 ||
      !getTag(ctx_.get(), out.data() + len)) {
    wipe(out);
    return ErrAeadInternal;
  }
  return okStatus();
}

Status GcmContext::openWith(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                            std::span<const uint8_t> sealed, std::span<uint8_t> out,
                            std::span<const uint8_t> aad) {
  if (nonce.size() != AEAD::kNonceSize) return ErrMalformed;
  if (sealed.size() < kTagSize) return ErrCannotDecrypt;
  const size_t len = sealed.size() - kTagSize;
  if (out.size() != len) return ErrMalformed;
  // The tag is copied out first: decrypting in place overwrites only the
  // ciphertext, but the tag must be set after the data went through.
  uint8_t tag[kTagSize];
  std::copy(sealed.end() - kTagSize, sealed.end(), tag);
  if (!start(key, nonce, 0) || !gcmUpdate(ctx_.get(), aad, sealed.data(), out.data(), len)) {
    wipe(out);
    return ErrAeadInternal;
  }
  int outl = 0;
  if (!setTag(ctx_.get(), tag) || EVP_CipherFinal_ex(ctx_.get(), nullptr, &outl) != 1) {
    // Never hand out plaintext that did not authenticate.
    wipe(out);
    return ErrCannotDecrypt;
  }
  return okStatus();
}

Result<AEAD> newAEAD(std::span<const uint8_t> key) {
  if (key.size() != AEAD::kKeySize) return ErrMalformed;
  return AEAD(SecretBytes(key));
}

Status AEAD::sealInPlace(std::span<const uint8_t> nonce, std::vector<uint8_t>& buffer,
                         std::span<const uint8_t> aad) const {
  if (nonce.size() != kNonceSize) return ErrMalformed;
  const size_t len = buffer.size();
  buffer.resize(len + kTagSize);
  GcmContext gcm;
  if (Status st =
          gcm.seal(key_.span(), nonce, std::span<const uint8_t>(buffer).first(len), buffer, aad);
      !st.ok()) {
    buffer.resize(len);
    return st;
  }
  return okStatus();
}

Status AEAD::sealAppend(std::span<const uint8_t> nonce, std::vector<uint8_t>& dst,
                        std::span<const uint8_t> plaintext, std::span<const uint8_t> aad) const {
  if (nonce.size() != kNonceSize) return ErrMalformed;
  const size_t start = dst.size();
  dst.resize(start + plaintext.size() + kTagSize);
  GcmContext gcm;
  if (Status st =
          gcm.seal(key_.span(), nonce, plaintext, std::span<uint8_t>(dst).subspan(start), aad);
      !st.ok()) {
    dst.resize(start);
    return st;
  }
  return okStatus();
}

Status AEAD::openAppend(std::span<const uint8_t> nonce, std::vector<uint8_t>& dst,
                        std::span<const uint8_t> sealed, std::span<const uint8_t> aad) const {
  if (nonce.size() != kNonceSize) return ErrMalformed;
  if (sealed.size() < kTagSize) return ErrCannotDecrypt;
  const size_t start = dst.size();
  dst.resize(start + sealed.size() - kTagSize);
  GcmContext gcm;
  if (Status st = gcm.open(key_.span(), nonce, sealed, std::span<uint8_t>(dst).subspan(start), aad);
      !st.ok()) {
    dst.resize(start);
    return st;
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
  std::vector<uint8_t> out(sealed.size() - kTagSize);
  GcmContext gcm;
  if (Status st = gcm.open(key_.span(), nonce, sealed, out, aad); !st.ok()) return st;
  return out;
}

Result<size_t> AEAD::openInPlace(std::span<const uint8_t> nonce, std::span<uint8_t> sealed,
                                 std::span<const uint8_t> aad) const {
  if (nonce.size() != kNonceSize) return ErrMalformed;
  if (sealed.size() < kTagSize) return ErrCannotDecrypt;
  const size_t len = sealed.size() - kTagSize;
  GcmContext gcm;
  if (Status st = gcm.open(key_.span(), nonce, sealed, sealed.first(len), aad); !st.ok()) {
    wipe(sealed);
    return st;
  }
  return len;
}

}  // namespace kandro::e2ee
