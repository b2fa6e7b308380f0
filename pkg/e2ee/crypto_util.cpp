#include "pkg/e2ee/crypto_util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "internal/errors/error.h"

namespace kandro::e2ee {

namespace {

[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "e2ee: %s failed inside OpenSSL\n", what);
  std::abort();
}

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Fetched once: the implicit fetch behind EVP_sha256() walks the provider
// tables on every init, which dominates short inputs such as chain steps.
// Fetched algorithms are immutable and shared across threads.
const EVP_MD* fetched(const char* name) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (md == nullptr) fatal("digest fetch");
  return md;
}
const EVP_MD* sha256Md() {
  static const EVP_MD* md = fetched("SHA256");
  return md;
}
const EVP_MD* sha512Md() {
  static const EVP_MD* md = fetched("SHA512");
  return md;
}

template <size_t N>
std::array<uint8_t, N> digestOf(const EVP_MD* md,
                                std::initializer_list<std::span<const uint8_t>> parts) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) fatal("digest");
  for (auto p : parts) {
    if (!p.empty() && EVP_DigestUpdate(ctx.get(), p.data(), p.size()) != 1) fatal("digest");
  }
  std::array<uint8_t, N> out{};
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1 || len != N) fatal("digest");
  return out;
}

}  // namespace

Sha256Digest sha256(std::initializer_list<std::span<const uint8_t>> parts) {
  return digestOf<32>(sha256Md(), parts);
}

Sha512Digest sha512(std::initializer_list<std::span<const uint8_t>> parts) {
  return digestOf<64>(sha512Md(), parts);
}

Sha256Digest hmacSha256(std::span<const uint8_t> key,
                        std::initializer_list<std::span<const uint8_t>> parts) {
  // HMAC by hand over two digests keeps this to plain EVP digest calls, which
  // are cheap to set up; the ratchet runs it once per chain step.
  constexpr size_t kBlock = 64;
  std::array<uint8_t, kBlock> k{};
  if (key.size() > kBlock) {
    Sha256Digest kd = sha256({key});
    std::copy(kd.begin(), kd.end(), k.begin());
    wipe(kd);
  } else if (!key.empty()) {
    std::copy(key.begin(), key.end(), k.begin());
  }
  std::array<uint8_t, kBlock> ipad{};
  std::array<uint8_t, kBlock> opad{};
  for (size_t i = 0; i < kBlock; ++i) {
    ipad[i] = k[i] ^ 0x36;
    opad[i] = k[i] ^ 0x5c;
  }
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), sha256Md(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), ipad.data(), ipad.size()) != 1) {
    fatal("HMAC");
  }
  for (auto p : parts) {
    if (!p.empty() && EVP_DigestUpdate(ctx.get(), p.data(), p.size()) != 1) fatal("HMAC");
  }
  Sha256Digest inner{};
  Sha256Digest out{};
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), inner.data(), &len) != 1 ||
      EVP_DigestInit_ex(ctx.get(), sha256Md(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), opad.data(), opad.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), inner.data(), inner.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1) {
    fatal("HMAC");
  }
  wipe(k);
  wipe(ipad);
  wipe(opad);
  wipe(inner);
  return out;
}

SecretBytes hkdfSha256(std::span<const uint8_t> ikm, std::span<const uint8_t> salt,
                       std::span<const uint8_t> info, size_t length) {
  // RFC 5869 over our HMAC rather than OpenSSL's HKDF, whose 3.0 provider
  // caps the info at a few kilobytes: seal infos carry user ids of up to
  // 65,535 bytes. An absent salt is the all-zero salt of the hash length.
  if (length > 255 * 32) fatal("HKDF length");
  static const uint8_t kZeroSalt[32] = {};
  Sha256Digest prk = hmacSha256(salt.empty() ? std::span<const uint8_t>(kZeroSalt) : salt, {ikm});
  SecretBytes out(length);
  Sha256Digest t{};
  size_t done = 0;
  for (uint8_t counter = 1; done < length; ++counter) {
    const uint8_t c[1] = {counter};
    const std::span<const uint8_t> previous =
        counter == 1 ? std::span<const uint8_t>() : std::span<const uint8_t>(t);
    t = hmacSha256(prk, {previous, info, c});
    const size_t n = std::min(t.size(), length - done);
    std::copy(t.begin(), t.begin() + static_cast<ptrdiff_t>(n), out.data() + done);
    done += n;
  }
  wipe(prk);
  wipe(t);
  return out;
}

Status randomBytes(std::span<uint8_t> out) {
  if (out.empty()) return okStatus();
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
    char buf[256];
    ERR_error_string_n(ERR_get_error(), buf, sizeof(buf));
    return errors::format("e2ee: random source: {}", buf);
  }
  return okStatus();
}

}  // namespace kandro::e2ee
