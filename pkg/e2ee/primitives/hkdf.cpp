#include "pkg/e2ee/primitives/hkdf.h"

#include <array>

#include <openssl/core_names.h>
#include <openssl/kdf.h>

#include "pkg/e2ee/primitives/openssl_util.h"

namespace kandro::e2ee::hkdf {

namespace {

char kDigest[] = "SHA256";
const std::array<uint8_t, kSha256Size> kZeroSalt{};

SecretBytes run(int mode, std::span<const uint8_t> key, std::span<const uint8_t> salt,
                std::span<const uint8_t> info, size_t length) {
  static EVP_KDF* kdf = [] {
    EVP_KDF* fetched = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (fetched == nullptr) ossl::fatalOpenssl("HKDF");
    return fetched;
  }();
  ossl::KdfCtxPtr ctx(EVP_KDF_CTX_new(kdf));
  if (!ctx) ossl::fatalOpenssl("HKDF context");

  // OpenSSL treats an empty octet-string parameter as absent, so empty inputs
  // are passed as what they mean: a zero salt, an omitted info.
  std::array<OSSL_PARAM, 6> params{};
  size_t n = 0;
  params[n++] = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, kDigest, 0);
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY,
                                                  const_cast<uint8_t*>(key.data()), key.size());
  if (mode == EVP_KDF_HKDF_MODE_EXTRACT_ONLY) {
    if (salt.empty()) salt = kZeroSalt;
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT,
                                                    const_cast<uint8_t*>(salt.data()), salt.size());
  } else if (!info.empty()) {
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO,
                                                    const_cast<uint8_t*>(info.data()), info.size());
  }
  params[n] = OSSL_PARAM_construct_end();

  SecretBytes out(length);
  if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params.data()) != 1) {
    ossl::fatalOpenssl("HKDF derive");
  }
  return out;
}

}  // namespace

SecretBytes extractSha256(std::span<const uint8_t> salt, std::span<const uint8_t> ikm) {
  return run(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, ikm, salt, {}, kSha256Size);
}

SecretBytes expandSha256(std::span<const uint8_t> prk, std::span<const uint8_t> info,
                         size_t length) {
  return run(EVP_KDF_HKDF_MODE_EXPAND_ONLY, prk, {}, info, length);
}

}  // namespace kandro::e2ee::hkdf
