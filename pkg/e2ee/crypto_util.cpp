// HMAC runs on OpenSSL's SHA256_* functions, deprecated in 3.0 but the only
// interface there whose hash state is a plain value: a key's state after its
// pad block can be kept and restarted from, and hashing allocates nothing,
// where every EVP digest or MAC context allocates on each init and copy.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "pkg/e2ee/crypto_util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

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

template <typename T>
void wipeObject(T& v) {
  OPENSSL_cleanse(&v, sizeof v);
}

// HMAC on raw SHA-256 blocks. Every message here follows one 64-byte pad
// block, so its length in the final padding counts that block too.
constexpr size_t kShaBlock = SHA256_CBLOCK;
// Longest message that fits one block with the 0x80 byte and 8-byte length.
constexpr size_t kOneBlockMessage = kShaBlock - 9;

// A hash state that has absorbed exactly one block and has chaining value `h`,
// for SHA256_Update and SHA256_Final. (SHA256_Transform reads the chaining
// value only.)
void startFrom(SHA256_CTX& ctx, const std::array<uint32_t, 8>& h) {
  if (SHA256_Init(&ctx) != 1) fatal("HMAC");
  std::copy(h.begin(), h.end(), std::begin(ctx.h));
  ctx.Nl = kShaBlock * 8;
}

// Pads `block`, which holds `len` <= kOneBlockMessage message bytes after one
// earlier block and zeros after them, as SHA-256's final block.
void finishBlock(std::array<uint8_t, kShaBlock>& block, size_t len) {
  block[len] = 0x80;
  const uint64_t bits = (kShaBlock + len) * 8;
  for (int i = 0; i < 8; ++i) block[kShaBlock - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
}

// The digest of a state whose final block has been hashed: its chaining
// value in big-endian order.
void writeDigest(const SHA256_CTX& ctx, Sha256Digest& out) {
  for (size_t i = 0; i < 8; ++i) {
    out[4 * i] = static_cast<uint8_t>(ctx.h[i] >> 24);
    out[4 * i + 1] = static_cast<uint8_t>(ctx.h[i] >> 16);
    out[4 * i + 2] = static_cast<uint8_t>(ctx.h[i] >> 8);
    out[4 * i + 3] = static_cast<uint8_t>(ctx.h[i]);
  }
}

}  // namespace

Sha256Digest sha256(std::initializer_list<std::span<const uint8_t>> parts) {
  return digestOf<32>(sha256Md(), parts);
}

Sha512Digest sha512(std::initializer_list<std::span<const uint8_t>> parts) {
  return digestOf<64>(sha512Md(), parts);
}

HmacSha256Key::HmacSha256Key(std::span<const uint8_t> key) {
  std::array<uint8_t, kShaBlock> k{};
  if (key.size() > kShaBlock) {
    Sha256Digest kd = sha256({key});
    std::copy(kd.begin(), kd.end(), k.begin());
    wipe(kd);
  } else if (!key.empty()) {
    std::copy(key.begin(), key.end(), k.begin());
  }
  std::array<uint8_t, kShaBlock> pad{};
  SHA256_CTX ctx;
  for (size_t i = 0; i < kShaBlock; ++i) pad[i] = k[i] ^ 0x36;
  if (SHA256_Init(&ctx) != 1) fatal("HMAC");
  SHA256_Transform(&ctx, pad.data());
  std::copy(std::begin(ctx.h), std::end(ctx.h), inner_.begin());
  for (size_t i = 0; i < kShaBlock; ++i) pad[i] = k[i] ^ 0x5c;
  if (SHA256_Init(&ctx) != 1) fatal("HMAC");
  SHA256_Transform(&ctx, pad.data());
  std::copy(std::begin(ctx.h), std::end(ctx.h), outer_.begin());
  wipe(k);
  wipe(pad);
  wipeObject(ctx);
}

HmacSha256Key::~HmacSha256Key() { wipeObject(*this); }

Sha256Digest HmacSha256Key::mac(std::initializer_list<std::span<const uint8_t>> parts) const {
  size_t total = 0;
  for (auto p : parts) total += p.size();
  // Everything that holds key-dependent state, wiped together at the end.
  struct Scratch {
    SHA256_CTX ctx;
    std::array<uint8_t, kShaBlock> block;
    Sha256Digest inner;
  } s{};
  if (total <= kOneBlockMessage) {
    // The common case (ratchet steps, HKDF blocks): the whole inner message
    // and its padding fit one block, hashed with one compression from the
    // kept chaining value.
    size_t at = 0;
    for (auto p : parts) {
      std::copy(p.begin(), p.end(), s.block.begin() + static_cast<ptrdiff_t>(at));
      at += p.size();
    }
    finishBlock(s.block, total);
    std::copy(inner_.begin(), inner_.end(), std::begin(s.ctx.h));
    SHA256_Transform(&s.ctx, s.block.data());
    writeDigest(s.ctx, s.inner);
    s.block.fill(0);
  } else {
    startFrom(s.ctx, inner_);
    for (auto p : parts) {
      if (!p.empty() && SHA256_Update(&s.ctx, p.data(), p.size()) != 1) fatal("HMAC");
    }
    if (SHA256_Final(s.inner.data(), &s.ctx) != 1) fatal("HMAC");
  }
  // The outer message is the 32-byte inner digest: always one block.
  std::copy(s.inner.begin(), s.inner.end(), s.block.begin());
  finishBlock(s.block, s.inner.size());
  std::copy(outer_.begin(), outer_.end(), std::begin(s.ctx.h));
  SHA256_Transform(&s.ctx, s.block.data());
  Sha256Digest out{};
  writeDigest(s.ctx, out);
  wipeObject(s);
  return out;
}

Sha256Digest hmacSha256(std::span<const uint8_t> key,
                        std::initializer_list<std::span<const uint8_t>> parts) {
  return HmacSha256Key(key).mac(parts);
}

void hkdfSha256(std::span<const uint8_t> ikm, std::span<const uint8_t> salt,
                std::span<const uint8_t> info, std::span<uint8_t> out) {
  // RFC 5869 over our HMAC rather than OpenSSL's HKDF, whose 3.0 provider
  // caps the info at a few kilobytes: seal infos carry user ids of up to
  // 65,535 bytes. An absent salt is the all-zero salt of the hash length,
  // whose pad states are computed once.
  if (out.size() > 255 * 32) fatal("HKDF length");
  static const uint8_t kZeroSalt[32] = {};
  static const HmacSha256Key kZeroSaltKey{std::span<const uint8_t>(kZeroSalt)};
  Sha256Digest prk = salt.empty() ? kZeroSaltKey.mac({ikm}) : hmacSha256(salt, {ikm});
  const HmacSha256Key expand(prk);
  wipe(prk);
  Sha256Digest t{};
  size_t done = 0;
  for (uint8_t counter = 1; done < out.size(); ++counter) {
    const uint8_t c[1] = {counter};
    const std::span<const uint8_t> previous =
        counter == 1 ? std::span<const uint8_t>() : std::span<const uint8_t>(t);
    t = expand.mac({previous, info, c});
    const size_t n = std::min(t.size(), out.size() - done);
    std::copy(t.begin(), t.begin() + static_cast<ptrdiff_t>(n), out.data() + done);
    done += n;
  }
  wipe(t);
}

SecretBytes hkdfSha256(std::span<const uint8_t> ikm, std::span<const uint8_t> salt,
                       std::span<const uint8_t> info, size_t length) {
  if (length > 255 * 32) fatal("HKDF length");
  SecretBytes out(length);
  hkdfSha256(ikm, salt, info, out.span());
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
