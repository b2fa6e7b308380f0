#include "pkg/e2ee/primitives/sha3.h"

#include "pkg/e2ee/primitives/keccak.h"
#include "pkg/e2ee/primitives/openssl_util.h"

namespace kandro::e2ee::sha3 {

namespace {

// Fetched once: a lookup per call costs more than hashing the short inputs.
const EVP_MD* fetched(const char* name) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (md == nullptr) ossl::fatalOpenssl(name);
  return md;
}

const EVP_MD* sha3256Md() {
  static const EVP_MD* md = fetched("SHA3-256");
  return md;
}
const EVP_MD* sha3512Md() {
  static const EVP_MD* md = fetched("SHA3-512");
  return md;
}
const EVP_MD* shake128Md() {
  static const EVP_MD* md = fetched("SHAKE128");
  return md;
}
const EVP_MD* shake256Md() {
  static const EVP_MD* md = fetched("SHAKE256");
  return md;
}

// The domain bits with the first padding bit.
constexpr uint8_t kSha3Domain = 0x06;
constexpr uint8_t kShakeDomain = 0x1F;

size_t totalSize(Parts parts) {
  size_t n = 0;
  for (auto part : parts) n += part.size();
  return n;
}

void keccak(size_t rate, uint8_t domain, Parts parts, std::span<uint8_t> out) {
  Sponge sponge(rate, domain);
  for (auto part : parts) sponge.absorb(part);
  sponge.squeeze(out);
}

void run(EVP_MD_CTX* ctx, const EVP_MD* md, Parts parts, std::span<uint8_t> out, bool xof) {
  if (EVP_DigestInit_ex(ctx, md, nullptr) != 1) ossl::fatalOpenssl("digest init");
  for (auto part : parts) {
    if (!part.empty() && EVP_DigestUpdate(ctx, part.data(), part.size()) != 1) {
      ossl::fatalOpenssl("digest update");
    }
  }
  int ok = xof ? EVP_DigestFinalXOF(ctx, out.data(), out.size())
               : EVP_DigestFinal_ex(ctx, out.data(), nullptr);
  if (ok != 1) ossl::fatalOpenssl("digest final");
}

}  // namespace

void Hasher::Free::operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }

Hasher::Hasher(Engine engine) : engine_(engine) {}

// EVP_MD_CTX_free wipes the hash state before it frees it.
Hasher::~Hasher() = default;

void Hasher::hash(Fn fn, Parts parts, std::span<uint8_t> out) {
  struct Function {
    size_t rate;
    uint8_t domain;
    const EVP_MD* (*md)();
    bool xof;
  };
  static constexpr Function kFunctions[] = {
      {136, kSha3Domain, sha3256Md, false},
      {72, kSha3Domain, sha3512Md, false},
      {kShake128Rate, kShakeDomain, shake128Md, true},
      {kShake256Rate, kShakeDomain, shake256Md, true},
  };
  const Function& f = kFunctions[static_cast<size_t>(fn)];
  if (engine_ == Engine::kDefault && totalSize(parts) < kLongInput) {
    keccak(f.rate, f.domain, parts, out);
    return;
  }
  if (!ctx_) {
    ctx_.reset(EVP_MD_CTX_new());
    if (!ctx_) ossl::fatalOpenssl("digest context");
  }
  run(ctx_.get(), f.md(), parts, out, f.xof);
}

void Hasher::sha3256(Parts parts, std::span<uint8_t, 32> out) { hash(Fn::kSha3256, parts, out); }
void Hasher::sha3512(Parts parts, std::span<uint8_t, 64> out) { hash(Fn::kSha3512, parts, out); }
void Hasher::shake128(Parts parts, std::span<uint8_t> out) { hash(Fn::kShake128, parts, out); }
void Hasher::shake256(Parts parts, std::span<uint8_t> out) { hash(Fn::kShake256, parts, out); }

void sha3256(Parts parts, std::span<uint8_t, 32> out) { Hasher().sha3256(parts, out); }
void sha3512(Parts parts, std::span<uint8_t, 64> out) { Hasher().sha3512(parts, out); }
void shake128(Parts parts, std::span<uint8_t> out) { Hasher().shake128(parts, out); }
void shake256(Parts parts, std::span<uint8_t> out) { Hasher().shake256(parts, out); }

}  // namespace kandro::e2ee::sha3
