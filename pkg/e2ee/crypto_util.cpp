// HMAC runs on OpenSSL's SHA256_* functions, deprecated in 3.0 but the only
// interface there whose hash state is a plain value: a key's state after its
// pad block can be kept and restarted from, and hashing allocates nothing,
// where every EVP digest or MAC context allocates on each init and copy.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "pkg/e2ee/crypto_util.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// HMAC on raw SHA-256 blocks. Every message here follows one 64-byte pad
// block, so its length in the final padding counts that block too.
constexpr size_t kShaBlock = SHA256_CBLOCK;
// Longest message that fits one block with the 0x80 byte and 8-byte length.
constexpr size_t kOneBlockMessage = kShaBlock - 9;

using ChainingValue = std::array<uint32_t, 8>;

// Sixteen bytes moved as one unit. The compression function reads its block
// and chaining value 16 bytes at a time; a load is served straight from an
// earlier store of the same 16 bytes, where narrower stores make it wait for
// them to retire, and so for every compression issued before them. Blocks
// and chaining values that depend on a previous hash are therefore written
// in these units, so that independent hashes overlap.
using Words4 = uint32_t __attribute__((vector_size(16)));

Words4 load16(const void* from) {
  Words4 v;
  std::memcpy(&v, from, sizeof v);
  return v;
}
void store16(void* to, Words4 v) { std::memcpy(to, &v, sizeof v); }

// Big-endian byte order for the length field and the digest words.
uint64_t bigEndian(uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
  return v;
}
Words4 bigEndian(Words4 v) {
  if constexpr (std::endian::native == std::endian::little) {
    return (v << 24) | ((v & 0xff00) << 8) | ((v >> 8) & 0xff00) | (v >> 24);
  }
  return v;
}

// SHA-256's initial chaining value.
constexpr ChainingValue kSha256Start = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// One block on its way through the compression function: the state (only its
// chaining value is read and written by SHA256_Transform) and the block.
// Independent lanes hashed one after the other overlap in the processor,
// where one lane's next block has to wait for its previous one.
struct Lane {
  SHA256_CTX ctx;
  alignas(16) std::array<uint8_t, kShaBlock> block;
};

// Wipes what a lane's one-block hashing leaves of the key and the message.
// (A lane that went through SHA256_Update wipes its whole state.)
void wipeLane(Lane& lane) {
  wipeValue(lane.ctx.h);
  wipeValue(lane.block);
}

void compress(Lane& lane, const ChainingValue& from) {
  static_assert(sizeof lane.ctx.h == sizeof from);
  store16(lane.ctx.h, load16(from.data()));
  store16(lane.ctx.h + 4, load16(from.data() + 4));
  SHA256_Transform(&lane.ctx, lane.block.data());
}

// Pads a block whose head holds `len` <= kOneBlockMessage message bytes,
// after one earlier block, as SHA-256's final block; the rest of the block
// must be zero.
void padBlock(std::array<uint8_t, kShaBlock>& block, size_t len) {
  block[len] = 0x80;
  const uint64_t bits = bigEndian(uint64_t{(kShaBlock + len) * 8});
  std::memcpy(block.data() + kShaBlock - 8, &bits, 8);
}

// The concatenation of `parts` (total <= kOneBlockMessage) as a final block.
void loadParts(Lane& lane, std::initializer_list<std::span<const uint8_t>> parts, size_t total) {
  lane.block.fill(0);
  uint8_t* at = lane.block.data();
  for (auto p : parts) {
    if (!p.empty()) std::memcpy(at, p.data(), p.size());
    at += p.size();
  }
  padBlock(lane.block, total);
}

// A lane's chaining value as a digest (big-endian words) into `out`.
void writeDigest(const Lane& lane, uint8_t* out) {
  store16(out, bigEndian(load16(lane.ctx.h)));
  store16(out + 16, bigEndian(load16(lane.ctx.h + 4)));
}

// The second half of the outer hash's block: the padding of a 32-byte
// message after one block.
constexpr std::array<uint8_t, 32> kDigestBlockTail = [] {
  std::array<uint8_t, 32> t{};
  t[0] = 0x80;
  t[30] = ((kShaBlock + 32) * 8) >> 8;
  t[31] = ((kShaBlock + 32) * 8) & 0xff;
  return t;
}();

// The outer hash's one block: the inner digest the lane holds, padded.
void loadInnerDigest(Lane& lane) {
  writeDigest(lane, lane.block.data());
  store16(lane.block.data() + 32, load16(kDigestBlockTail.data()));
  store16(lane.block.data() + 48, load16(kDigestBlockTail.data() + 16));
}

// The total length of `parts`.
size_t totalSize(std::initializer_list<std::span<const uint8_t>> parts) {
  size_t total = 0;
  for (auto p : parts) total += p.size();
  return total;
}

}  // namespace

Sha256Digest sha256(std::initializer_list<std::span<const uint8_t>> parts) {
  return digestOf<32>(sha256Md(), parts);
}

Sha512Digest sha512(std::initializer_list<std::span<const uint8_t>> parts) {
  return digestOf<64>(sha512Md(), parts);
}

HmacSha256Key::HmacSha256Key(std::span<const uint8_t> key) {
  // Both pad blocks in lanes of their own: their compressions overlap.
  struct Scratch {
    std::array<Lane, 2> lanes;
    alignas(16) std::array<uint8_t, kShaBlock> k;
  } s;
  s.k.fill(0);
  if (key.size() == 32) {
    std::memcpy(s.k.data(), key.data(), 32);
  } else if (key.size() > kShaBlock) {
    Sha256Digest kd = sha256({key});
    std::copy(kd.begin(), kd.end(), s.k.begin());
    wipeValue(kd);
  } else if (!key.empty()) {
    std::memcpy(s.k.data(), key.data(), key.size());
  }
  const Words4 ipad = {0x36363636, 0x36363636, 0x36363636, 0x36363636};
  const Words4 opad = {0x5c5c5c5c, 0x5c5c5c5c, 0x5c5c5c5c, 0x5c5c5c5c};
  for (size_t i = 0; i < kShaBlock; i += 16) {
    const Words4 k = load16(s.k.data() + i);
    store16(s.lanes[0].block.data() + i, k ^ ipad);
    store16(s.lanes[1].block.data() + i, k ^ opad);
  }
  compress(s.lanes[0], kSha256Start);
  compress(s.lanes[1], kSha256Start);
  store16(inner_.data(), load16(s.lanes[0].ctx.h));
  store16(inner_.data() + 4, load16(s.lanes[0].ctx.h + 4));
  store16(outer_.data(), load16(s.lanes[1].ctx.h));
  store16(outer_.data() + 4, load16(s.lanes[1].ctx.h + 4));
  wipeLane(s.lanes[0]);
  wipeLane(s.lanes[1]);
  wipeValue(s.k);
}

HmacSha256Key::~HmacSha256Key() {
  wipeValue(inner_);
  wipeValue(outer_);
}

Sha256Digest HmacSha256Key::mac(std::initializer_list<std::span<const uint8_t>> parts) const {
  const size_t total = totalSize(parts);
  Lane lane;
  if (total <= kOneBlockMessage) {
    // The common case (ratchet steps, HKDF blocks): the whole inner message
    // and its padding fit one block, hashed with one compression from the
    // kept chaining value.
    loadParts(lane, parts, total);
    compress(lane, inner_);
    loadInnerDigest(lane);
  } else {
    if (SHA256_Init(&lane.ctx) != 1) fatal("HMAC");
    std::copy(inner_.begin(), inner_.end(), std::begin(lane.ctx.h));
    lane.ctx.Nl = kShaBlock * 8;
    for (auto p : parts) {
      if (!p.empty() && SHA256_Update(&lane.ctx, p.data(), p.size()) != 1) fatal("HMAC");
    }
    // The inner digest lands at the block's head, as the outer message.
    if (SHA256_Final(lane.block.data(), &lane.ctx) != 1) fatal("HMAC");
    wipeValue(lane.ctx);
    std::copy(kDigestBlockTail.begin(), kDigestBlockTail.end(), lane.block.begin() + 32);
  }
  compress(lane, outer_);
  Sha256Digest out;
  writeDigest(lane, out.data());
  wipeLane(lane);
  return out;
}

void HmacSha256Key::macPair(std::span<const uint8_t> a, std::span<const uint8_t> b,
                            Sha256Digest& macA, Sha256Digest& macB) const {
  if (a.size() > kOneBlockMessage || b.size() > kOneBlockMessage) {
    macA = mac({a});
    macB = mac({b});
    return;
  }
  std::array<Lane, 2> lanes;
  loadParts(lanes[0], {a}, a.size());
  loadParts(lanes[1], {b}, b.size());
  compress(lanes[0], inner_);
  compress(lanes[1], inner_);
  loadInnerDigest(lanes[0]);
  loadInnerDigest(lanes[1]);
  compress(lanes[0], outer_);
  compress(lanes[1], outer_);
  writeDigest(lanes[0], macA.data());
  writeDigest(lanes[1], macB.data());
  wipeLane(lanes[0]);
  wipeLane(lanes[1]);
}

Sha256Digest hmacSha256(std::span<const uint8_t> key,
                        std::initializer_list<std::span<const uint8_t>> parts) {
  return HmacSha256Key(key).mac(parts);
}

// MACs of messages already laid out as one final block in a lane, for
// callers that write the blocks before the hashing they wait for starts.
struct HmacBlocks {
  // The MAC of the lane's block; the result is left as the lane's chaining
  // value.
  static void mac(const HmacSha256Key& key, Lane& lane) {
    compress(lane, key.inner_);
    loadInnerDigest(lane);
    compress(lane, key.outer_);
  }
};

namespace {

// HKDF whose every expand block fits one SHA-256 block (info of at most 22
// bytes), with a 32-byte input and the all-zero salt: the case of every
// message key. The expand blocks are laid out before any hashing, and each
// output goes on into the next block in 16-byte units, so that no block waits
// for earlier hashing to retire.
void hkdfOneBlock(const HmacSha256Key& zeroSalt, std::span<const uint8_t> ikm,
                  std::span<const uint8_t> info, std::span<uint8_t> out) {
  struct Scratch {
    Lane extract, first, next;
    Sha256Digest prk;
  } s;
  const uint8_t one[1] = {1}, two[1] = {2};
  loadParts(s.first, {info, one}, info.size() + 1);
  const std::array<uint8_t, 32> zeros{};
  loadParts(s.next, {zeros, info, two}, 32 + info.size() + 1);
  store16(s.extract.block.data(), load16(ikm.data()));
  store16(s.extract.block.data() + 16, load16(ikm.data() + 16));
  store16(s.extract.block.data() + 32, load16(kDigestBlockTail.data()));
  store16(s.extract.block.data() + 48, load16(kDigestBlockTail.data() + 16));
  HmacBlocks::mac(zeroSalt, s.extract);
  writeDigest(s.extract, s.prk.data());
  const HmacSha256Key expand(s.prk);
  HmacBlocks::mac(expand, s.first);
  Lane* t = &s.first;
  size_t done = 0;
  for (size_t counter = 2;; ++counter) {
    const size_t n = std::min<size_t>(32, out.size() - done);
    if (n == 32) {
      writeDigest(*t, out.data() + done);
    } else {
      writeDigest(*t, s.prk.data());
      std::copy_n(s.prk.begin(), n, out.begin() + static_cast<ptrdiff_t>(done));
    }
    done += n;
    if (done == out.size()) break;
    if (counter == 2) {
      writeDigest(*t, s.next.block.data());
    } else {
      // Hashing replaced the laid-out block: later blocks are written whole.
      writeDigest(*t, s.prk.data());
      const uint8_t c[1] = {static_cast<uint8_t>(counter)};
      loadParts(s.next, {s.prk, info, c}, 32 + info.size() + 1);
    }
    HmacBlocks::mac(expand, s.next);
    t = &s.next;
  }
  wipeLane(s.extract);
  wipeLane(s.first);
  wipeLane(s.next);
  wipeValue(s.prk);
}

}  // namespace

void hkdfSha256(std::span<const uint8_t> ikm, std::span<const uint8_t> salt,
                std::span<const uint8_t> info, std::span<uint8_t> out) {
  // RFC 5869 over our HMAC rather than OpenSSL's HKDF, whose 3.0 provider
  // caps the info at a few kilobytes: seal infos carry user ids of up to
  // 65,535 bytes. An absent salt is the all-zero salt of the hash length,
  // whose pad states are computed once.
  if (out.size() > 255 * 32) fatal("HKDF length");
  static const uint8_t kZeroSalt[32] = {};
  static const HmacSha256Key kZeroSaltKey{std::span<const uint8_t>(kZeroSalt)};
  if (salt.empty() && ikm.size() == 32 && 32 + info.size() + 1 <= kOneBlockMessage &&
      !out.empty()) {
    hkdfOneBlock(kZeroSaltKey, ikm, info, out);
    return;
  }
  Sha256Digest prk = salt.empty() ? kZeroSaltKey.mac({ikm}) : hmacSha256(salt, {ikm});
  const HmacSha256Key expand(prk);
  wipeValue(prk);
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
  wipeValue(t);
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
