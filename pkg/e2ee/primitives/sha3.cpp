#include "pkg/e2ee/primitives/sha3.h"

#include "pkg/e2ee/primitives/openssl_util.h"

namespace kandro::e2ee::sha3 {

namespace {

// Fetched once: a lookup per call costs more than hashing the short inputs.
const EVP_MD* fetched(const char* name) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (md == nullptr) ossl::fatalOpenssl(name);
  return md;
}

void run(const EVP_MD* md, Parts parts, std::span<uint8_t> out, bool xof) {
  ossl::MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) ossl::fatalOpenssl("digest init");
  for (auto part : parts) {
    if (!part.empty() && EVP_DigestUpdate(ctx.get(), part.data(), part.size()) != 1) {
      ossl::fatalOpenssl("digest update");
    }
  }
  int ok = xof ? EVP_DigestFinalXOF(ctx.get(), out.data(), out.size())
               : EVP_DigestFinal_ex(ctx.get(), out.data(), nullptr);
  if (ok != 1) ossl::fatalOpenssl("digest final");
}

}  // namespace

void sha3256(Parts parts, std::span<uint8_t, 32> out) {
  static const EVP_MD* md = fetched("SHA3-256");
  run(md, parts, out, false);
}

void sha3512(Parts parts, std::span<uint8_t, 64> out) {
  static const EVP_MD* md = fetched("SHA3-512");
  run(md, parts, out, false);
}

void shake128(Parts parts, std::span<uint8_t> out) {
  static const EVP_MD* md = fetched("SHAKE128");
  run(md, parts, out, true);
}

void shake256(Parts parts, std::span<uint8_t> out) {
  static const EVP_MD* md = fetched("SHAKE256");
  run(md, parts, out, true);
}

}  // namespace kandro::e2ee::sha3
