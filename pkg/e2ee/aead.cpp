#include "pkg/e2ee/aead.h"

#include <string_view>
#include <utility>

#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include "pkg/e2ee/errors.h"

namespace kandro::e2ee {

namespace {

const Error ErrAeadInternal = errors::sentinel("e2ee: aes-gcm failed");

// The cipher functions of the provider implementation behind AES-256-GCM,
// called directly rather than through EVP_CIPHER_CTX. OpenSSL 3.0's EVP asks
// the provider for the key and nonce lengths (two parameter lookups) on every
// re-key and wraps each call in checks a fixed-size AEAD does not need; for a
// short message, whose key is new every time, that was a sixth of the work.
// The cipher is fetched once and kept, which keeps its provider loaded and
// these functions valid for the life of the process. The bytes are the same
// as EVP's: the same implementation does the work.
struct GcmFunctions {
  EVP_CIPHER* cipher = nullptr;
  void* providerContext = nullptr;
  OSSL_FUNC_cipher_newctx_fn* newContext = nullptr;
  OSSL_FUNC_cipher_freectx_fn* freeContext = nullptr;
  OSSL_FUNC_cipher_encrypt_init_fn* encryptInit = nullptr;
  OSSL_FUNC_cipher_decrypt_init_fn* decryptInit = nullptr;
  OSSL_FUNC_cipher_update_fn* update = nullptr;
  OSSL_FUNC_cipher_final_fn* final = nullptr;
  OSSL_FUNC_cipher_get_ctx_params_fn* getParams = nullptr;
  OSSL_FUNC_cipher_set_ctx_params_fn* setParams = nullptr;

  bool complete() const {
    return newContext && freeContext && encryptInit && decryptInit && update && final &&
           getParams && setParams;
  }
};

// Whether the colon-separated `names` of a provider algorithm include `name`.
bool namesInclude(std::string_view names, std::string_view name) {
  while (!names.empty()) {
    const size_t colon = names.find(':');
    const std::string_view one = names.substr(0, colon);
    if (one.size() == name.size() && OPENSSL_strncasecmp(one.data(), name.data(), one.size()) == 0)
      return true;
    if (colon == std::string_view::npos) break;
    names.remove_prefix(colon + 1);
  }
  return false;
}

void take(GcmFunctions& f, const OSSL_DISPATCH* d) {
  for (; d->function_id != 0; ++d) {
    switch (d->function_id) {
      case OSSL_FUNC_CIPHER_NEWCTX:
        f.newContext = OSSL_FUNC_cipher_newctx(d);
        break;
      case OSSL_FUNC_CIPHER_FREECTX:
        f.freeContext = OSSL_FUNC_cipher_freectx(d);
        break;
      case OSSL_FUNC_CIPHER_ENCRYPT_INIT:
        f.encryptInit = OSSL_FUNC_cipher_encrypt_init(d);
        break;
      case OSSL_FUNC_CIPHER_DECRYPT_INIT:
        f.decryptInit = OSSL_FUNC_cipher_decrypt_init(d);
        break;
      case OSSL_FUNC_CIPHER_UPDATE:
        f.update = OSSL_FUNC_cipher_update(d);
        break;
      case OSSL_FUNC_CIPHER_FINAL:
        f.final = OSSL_FUNC_cipher_final(d);
        break;
      case OSSL_FUNC_CIPHER_GET_CTX_PARAMS:
        f.getParams = OSSL_FUNC_cipher_get_ctx_params(d);
        break;
      case OSSL_FUNC_CIPHER_SET_CTX_PARAMS:
        f.setParams = OSSL_FUNC_cipher_set_ctx_params(d);
        break;
      default:
        break;
    }
  }
}

GcmFunctions findGcm() {
  constexpr std::string_view kName = "AES-256-GCM";
  GcmFunctions f;
  f.cipher = EVP_CIPHER_fetch(nullptr, kName.data(), nullptr);
  const OSSL_PROVIDER* provider = f.cipher ? EVP_CIPHER_get0_provider(f.cipher) : nullptr;
  if (provider == nullptr) return f;
  f.providerContext = OSSL_PROVIDER_get0_provider_ctx(provider);
  int noCache = 0;
  const OSSL_ALGORITHM* algorithms =
      OSSL_PROVIDER_query_operation(provider, OSSL_OP_CIPHER, &noCache);
  for (const OSSL_ALGORITHM* a = algorithms; a != nullptr && a->algorithm_names != nullptr; ++a) {
    if (!namesInclude(a->algorithm_names, kName)) continue;
    take(f, a->implementation);
    break;
  }
  OSSL_PROVIDER_unquery_operation(provider, OSSL_OP_CIPHER, algorithms);
  return f;
}

// Null when the provider lacks any of the functions (every call then fails).
const GcmFunctions* gcm() {
  static const GcmFunctions functions = findGcm();
  static const GcmFunctions* const found = functions.complete() ? &functions : nullptr;
  return found;
}

// Runs GCM over the additional data, then `in` into `out` (same length; may
// alias). Returns false on a provider failure. The provider checks every
// input against the output room given, the additional data's too.
bool gcmUpdate(void* ctx, std::span<const uint8_t> aad, const uint8_t* in, uint8_t* out,
               size_t len) {
  const GcmFunctions& f = *gcm();
  size_t outl = 0;
  if (!aad.empty() && f.update(ctx, nullptr, &outl, aad.size(), aad.data(), aad.size()) != 1)
    return false;
  return len == 0 || f.update(ctx, out, &outl, len, in, len) == 1;
}

// Ends the call: the tag is computed (sealing) or checked against the one
// set (opening).
bool gcmFinal(void* ctx) {
  size_t outl = 0;
  return gcm()->final(ctx, nullptr, &outl, 0) == 1;
}

// The tag of the call that just ended, and the tag a call must verify.
bool getTag(void* ctx, uint8_t* tag) {
  OSSL_PARAM params[2] = {
      OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, tag, GcmContext::kTagSize),
      OSSL_PARAM_construct_end()};
  return gcm()->getParams(ctx, params) == 1;
}

bool setTag(void* ctx, uint8_t* tag) {
  OSSL_PARAM params[2] = {
      OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, tag, GcmContext::kTagSize),
      OSSL_PARAM_construct_end()};
  return gcm()->setParams(ctx, params) == 1;
}

}  // namespace

// The provider's free wipes the key schedule before it frees the memory.
void GcmContext::Free::operator()(void* c) const {
  if (c != nullptr) gcm()->freeContext(c);
}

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
GcmContext::~GcmContext() = default;

bool GcmContext::start(std::span<const uint8_t> key, std::span<const uint8_t> nonce, int encrypt) {
  const GcmFunctions* f = gcm();
  if (f == nullptr) return false;
  if (!ctx_) {
    ctx_.reset(f->newContext(f->providerContext));
    if (!ctx_) return false;
  }
  // A new key and nonce reuse the context's memory: no allocation and no
  // lookup. Without a key the one set before stays, key schedule and all.
  const uint8_t* k = key.empty() ? nullptr : key.data();
  const uint8_t* n = nonce.empty() ? nullptr : nonce.data();
  auto* init = encrypt ? f->encryptInit : f->decryptInit;
  return init(ctx_.get(), k, k ? key.size() : 0, n, n ? nonce.size() : 0, nullptr) == 1;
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
  if (!start(key, nonce, 1) || !gcmUpdate(ctx_.get(), aad, plaintext.data(), out.data(), len) ||
      !gcmFinal(ctx_.get()) || !getTag(ctx_.get(), out.data() + len)) {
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
  if (!setTag(ctx_.get(), tag) || !gcmFinal(ctx_.get())) {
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
