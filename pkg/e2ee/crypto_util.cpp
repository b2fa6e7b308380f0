// HMAC runs on OpenSSL's SHA256_* functions, deprecated in 3.0 but the only
// interface there whose hash state is a plain value: a key's state after its
// pad block can be kept and restarted from, and hashing allocates nothing,
// where every EVP digest or MAC context allocates on each init and copy.
// The one-block MACs that every message key takes go through the table of
// hmac_blocks.h: these functions, or the SHA-extension build where the
// processor has it.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "pkg/e2ee/crypto_util.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#if defined(KANDRO_E2EE_SHANI)
#include <cpuid.h>
#endif

#include "internal/errors/error.h"
#include "pkg/e2ee/hmac_blocks.h"
#include "pkg/e2ee/primitives/openssl_util.h"

namespace kandro::e2ee {

namespace {

[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "e2ee: %s failed inside OpenSSL\n", what);
  std::abort();
}

using ossl::MdCtxFree;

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

void compress(Lane& lane, const uint32_t* from) {
  static_assert(sizeof lane.ctx.h == sizeof(ChainingValue));
  store16(lane.ctx.h, load16(from));
  store16(lane.ctx.h + 4, load16(from + 4));
  SHA256_Transform(&lane.ctx, lane.block.data());
}

// Pads a block whose head holds `len` <= kOneBlockMessage message bytes,
// after one earlier block, as SHA-256's final block; the rest of the block
// must be zero.
void padBlock(uint8_t* block, size_t len) {
  block[len] = 0x80;
  const uint64_t bits = bigEndian(uint64_t{(kShaBlock + len) * 8});
  std::memcpy(block + kShaBlock - 8, &bits, 8);
}

// The concatenation of `parts` (total <= kOneBlockMessage) as a final block.
void loadParts(uint8_t* block, std::initializer_list<std::span<const uint8_t>> parts,
               size_t total) {
  std::memset(block, 0, kShaBlock);
  uint8_t* at = block;
  for (auto p : parts) {
    if (!p.empty()) std::memcpy(at, p.data(), p.size());
    at += p.size();
  }
  padBlock(block, total);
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

// The one-block HMAC steps over OpenSSL's SHA-256 block function.
void opensslPads(const uint8_t* key, uint32_t* inner, uint32_t* outer) {
  // Both pad blocks in lanes of their own: their compressions overlap.
  std::array<Lane, 2> lanes;
  const Words4 ipad = {0x36363636, 0x36363636, 0x36363636, 0x36363636};
  const Words4 opad = {0x5c5c5c5c, 0x5c5c5c5c, 0x5c5c5c5c, 0x5c5c5c5c};
  for (size_t i = 0; i < kShaBlock; i += 16) {
    const Words4 k = load16(key + i);
    store16(lanes[0].block.data() + i, k ^ ipad);
    store16(lanes[1].block.data() + i, k ^ opad);
  }
  compress(lanes[0], kSha256Start.data());
  compress(lanes[1], kSha256Start.data());
  store16(inner, load16(lanes[0].ctx.h));
  store16(inner + 4, load16(lanes[0].ctx.h + 4));
  store16(outer, load16(lanes[1].ctx.h));
  store16(outer + 4, load16(lanes[1].ctx.h + 4));
  wipeLane(lanes[0]);
  wipeLane(lanes[1]);
}

void loadBlock(Lane& lane, const uint8_t* block) {
  for (size_t i = 0; i < kShaBlock; i += 16) store16(lane.block.data() + i, load16(block + i));
}

void opensslMac(const uint32_t* inner, const uint32_t* outer, const uint8_t* block, uint8_t* out) {
  Lane lane;
  loadBlock(lane, block);
  compress(lane, inner);
  loadInnerDigest(lane);
  compress(lane, outer);
  writeDigest(lane, out);
  wipeLane(lane);
}

void opensslMac2(const uint32_t* innerA, const uint32_t* outerA, const uint32_t* innerB,
                 const uint32_t* outerB, const uint8_t* blockA, const uint8_t* blockB,
                 uint8_t* outA, uint8_t* outB) {
  std::array<Lane, 2> lanes;
  loadBlock(lanes[0], blockA);
  loadBlock(lanes[1], blockB);
  compress(lanes[0], innerA);
  compress(lanes[1], innerB);
  loadInnerDigest(lanes[0]);
  loadInnerDigest(lanes[1]);
  compress(lanes[0], outerA);
  compress(lanes[1], outerB);
  writeDigest(lanes[0], outA);
  writeDigest(lanes[1], outB);
  wipeLane(lanes[0]);
  wipeLane(lanes[1]);
}

bool haveShaExtensions() {
#if defined(KANDRO_E2EE_SHANI)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return ssse3 && sse41 && (b & bit_SHA) != 0;
#else
  return false;
#endif
}

const hmac_blocks::Kernels* tableFor(ShaKernels k) {
#if defined(KANDRO_E2EE_SHANI)
  if (k == ShaKernels::kShaExtensions) return &hmac_blocks::kShaNiKernels;
#endif
  return k == ShaKernels::kOpenssl ? &hmac_blocks::kOpensslKernels : nullptr;
}

std::atomic<const hmac_blocks::Kernels*>& activeTable() {
  static std::atomic<const hmac_blocks::Kernels*> table{
      haveShaExtensions() ? tableFor(ShaKernels::kShaExtensions) : &hmac_blocks::kOpensslKernels};
  return table;
}

const hmac_blocks::Kernels& blocks() { return *activeTable().load(std::memory_order_relaxed); }

}  // namespace

namespace hmac_blocks {
const Kernels kOpensslKernels = {&opensslPads, &opensslMac, &opensslMac2};
}  // namespace hmac_blocks

ShaKernels activeShaKernels() {
  return activeTable().load(std::memory_order_relaxed) == &hmac_blocks::kOpensslKernels
             ? ShaKernels::kOpenssl
             : ShaKernels::kShaExtensions;
}

bool useShaKernels(ShaKernels k) {
  if (k == ShaKernels::kShaExtensions && !haveShaExtensions()) return false;
  const hmac_blocks::Kernels* table = tableFor(k);
  if (table == nullptr) return false;
  activeTable().store(table, std::memory_order_relaxed);
  return true;
}

Sha256Digest sha256(std::initializer_list<std::span<const uint8_t>> parts) {
  return digestOf<32>(sha256Md(), parts);
}

Sha512Digest sha512(std::initializer_list<std::span<const uint8_t>> parts) {
  return digestOf<64>(sha512Md(), parts);
}

HmacSha256Key::HmacSha256Key(std::span<const uint8_t> key) {
  alignas(16) std::array<uint8_t, kShaBlock> k{};
  if (key.size() > kShaBlock) {
    Sha256Digest kd = sha256({key});
    std::copy(kd.begin(), kd.end(), k.begin());
    wipeValue(kd);
  } else if (!key.empty()) {
    std::memcpy(k.data(), key.data(), key.size());
  }
  blocks().pads(k.data(), inner_.data(), outer_.data());
  wipeValue(k);
}

HmacSha256Key::~HmacSha256Key() {
  wipeValue(inner_);
  wipeValue(outer_);
}

void HmacSha256Key::macBlock(const uint8_t* block, uint8_t* out) const {
  blocks().mac(inner_.data(), outer_.data(), block, out);
}

void HmacSha256Key::macBlockPair(const HmacSha256Key& keyA, const uint8_t* blockA,
                                 const HmacSha256Key& keyB, const uint8_t* blockB, uint8_t* outA,
                                 uint8_t* outB) {
  blocks().mac2(keyA.inner_.data(), keyA.outer_.data(), keyB.inner_.data(), keyB.outer_.data(),
                blockA, blockB, outA, outB);
}

Sha256Digest HmacSha256Key::mac(std::initializer_list<std::span<const uint8_t>> parts) const {
  const size_t total = totalSize(parts);
  Sha256Digest out;
  if (total <= kOneBlockMessage) {
    // The common case (ratchet steps, HKDF blocks): the whole inner message
    // and its padding fit one block, hashed with one compression from the
    // kept chaining value.
    alignas(16) std::array<uint8_t, kShaBlock> block;
    loadParts(block.data(), parts, total);
    macBlock(block.data(), out.data());
    wipeValue(block);
    return out;
  }
  Lane lane;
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
  compress(lane, outer_.data());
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
  alignas(16) std::array<std::array<uint8_t, kShaBlock>, 2> block;
  loadParts(block[0].data(), {a}, a.size());
  loadParts(block[1].data(), {b}, b.size());
  blocks().mac2(inner_.data(), outer_.data(), inner_.data(), outer_.data(), block[0].data(),
                block[1].data(), macA.data(), macB.data());
  wipeValue(block);
}

Sha256Digest hmacSha256(std::span<const uint8_t> key,
                        std::initializer_list<std::span<const uint8_t>> parts) {
  return HmacSha256Key(key).mac(parts);
}

namespace {

// HKDF whose every expand block fits one SHA-256 block (info of at most 22
// bytes), with a 32-byte input and the all-zero salt: the case of every
// message key. Every MAC is one block.
void hkdfOneBlock(const HmacSha256Key& zeroSalt, std::span<const uint8_t> ikm,
                  std::span<const uint8_t> info, std::span<uint8_t> out) {
  struct Scratch {
    alignas(16) std::array<uint8_t, kShaBlock> block;
    Sha256Digest t;
  } s;
  std::memcpy(s.block.data(), ikm.data(), 32);
  std::memcpy(s.block.data() + 32, kDigestBlockTail.data(), 32);
  zeroSalt.macBlock(s.block.data(), s.t.data());
  const HmacSha256Key expand(s.t);
  size_t done = 0;
  for (size_t counter = 1;; ++counter) {
    const uint8_t c[1] = {static_cast<uint8_t>(counter)};
    if (counter == 1) {
      loadParts(s.block.data(), {info, c}, info.size() + 1);
    } else {
      loadParts(s.block.data(), {s.t, info, c}, 32 + info.size() + 1);
    }
    expand.macBlock(s.block.data(), s.t.data());
    const size_t n = std::min<size_t>(32, out.size() - done);
    std::copy_n(s.t.begin(), n, out.begin() + static_cast<ptrdiff_t>(done));
    done += n;
    if (done == out.size()) break;
  }
  wipeValue(s);
}

// The HMAC key of the all-zero salt of the hash length (an absent salt),
// whose pad states are computed once.
const HmacSha256Key& zeroSaltKey() {
  static const uint8_t kZeroSalt[32] = {};
  static const HmacSha256Key key{std::span<const uint8_t>(kZeroSalt)};
  return key;
}

// Whether hkdfOneBlock serves these arguments.
bool fitsOneBlock(std::span<const uint8_t> ikm, std::span<const uint8_t> salt,
                  std::span<const uint8_t> info, std::span<const uint8_t> out) {
  return salt.empty() && ikm.size() == 32 && 32 + info.size() + 1 <= kOneBlockMessage &&
         !out.empty();
}

// hkdfOneBlock for two inputs, every step of the one next to the same step
// of the other: the extracts share the salt's key, and each expand block
// under one key is followed by the same block under the other, so their
// compressions overlap in the processor.
void hkdfOneBlockPair(std::span<const uint8_t> ikmA, std::span<const uint8_t> ikmB,
                      std::span<const uint8_t> info, std::span<uint8_t> outA,
                      std::span<uint8_t> outB) {
  struct Scratch {
    alignas(16) std::array<std::array<uint8_t, kShaBlock>, 2> block;
    Sha256Digest t[2];
  } s;
  zeroSaltKey().macPair(ikmA, ikmB, s.t[0], s.t[1]);
  const HmacSha256Key expandA(s.t[0]);
  const HmacSha256Key expandB(s.t[1]);
  size_t done = 0;
  for (size_t counter = 1;; ++counter) {
    const uint8_t c[1] = {static_cast<uint8_t>(counter)};
    for (int lane = 0; lane < 2; ++lane) {
      if (counter == 1) {
        loadParts(s.block[lane].data(), {info, c}, info.size() + 1);
      } else {
        loadParts(s.block[lane].data(), {s.t[lane], info, c}, 32 + info.size() + 1);
      }
    }
    HmacSha256Key::macBlockPair(expandA, s.block[0].data(), expandB, s.block[1].data(),
                                s.t[0].data(), s.t[1].data());
    const size_t n = std::min<size_t>(32, outA.size() - done);
    std::copy_n(s.t[0].begin(), n, outA.begin() + static_cast<ptrdiff_t>(done));
    std::copy_n(s.t[1].begin(), n, outB.begin() + static_cast<ptrdiff_t>(done));
    done += n;
    if (done == outA.size()) break;
  }
  wipeValue(s);
}

}  // namespace

void hkdfSha256Pair(std::span<const uint8_t> ikmA, std::span<const uint8_t> ikmB,
                    std::span<const uint8_t> info, std::span<uint8_t> outA,
                    std::span<uint8_t> outB) {
  if (outA.size() != outB.size()) fatal("HKDF pair length");
  if (fitsOneBlock(ikmA, {}, info, outA) && ikmB.size() == 32) {
    hkdfOneBlockPair(ikmA, ikmB, info, outA, outB);
    return;
  }
  hkdfSha256(ikmA, {}, info, outA);
  hkdfSha256(ikmB, {}, info, outB);
}

void hkdfSha256(std::span<const uint8_t> ikm, std::span<const uint8_t> salt,
                std::span<const uint8_t> info, std::span<uint8_t> out) {
  // RFC 5869 over our HMAC rather than OpenSSL's HKDF, whose 3.0 provider
  // caps the info at a few kilobytes: seal infos carry user ids of up to
  // 65,535 bytes.
  if (out.size() > 255 * 32) fatal("HKDF length");
  const HmacSha256Key& kZeroSaltKey = zeroSaltKey();
  if (fitsOneBlock(ikm, salt, info, out)) {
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
