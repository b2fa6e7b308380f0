#include "pkg/e2ee/primitives/hpke.h"

#include <array>

#include <openssl/rand.h>

#include "pkg/e2ee/primitives/aes_gcm.h"
#include "pkg/e2ee/primitives/errors.h"
#include "pkg/e2ee/primitives/hkdf.h"
#include "pkg/e2ee/primitives/hpke_labels.h"
#include "pkg/e2ee/primitives/openssl_util.h"

namespace kandro::e2ee::hpke {

namespace {

constexpr uint8_t kModeBase = 0x00;
constexpr size_t kNk = 32;
constexpr size_t kNn = 12;

constexpr std::array<uint8_t, 10> kSuiteId = {
    'H', 'P', 'K', 'E', 0, kKemId & 0xFF, 0, kKdfId & 0xFF, 0, kAeadId & 0xFF};
static_assert(kKemId >> 8 == 0 && kKdfId >> 8 == 0 && kAeadId >> 8 == 0);

}  // namespace

Context keySchedule(std::span<const uint8_t> suiteId, std::span<const uint8_t> sharedSecret,
                    std::span<const uint8_t> info, size_t nk, size_t nn) {
  SecretBytes pskIdHash = labeledExtract(suiteId, {}, "psk_id_hash", {});
  SecretBytes infoHash = labeledExtract(suiteId, {}, "info_hash", info);
  std::vector<uint8_t> context;
  context.reserve(1 + pskIdHash.size() + infoHash.size());
  context.push_back(kModeBase);
  context.insert(context.end(), pskIdHash.span().begin(), pskIdHash.span().end());
  context.insert(context.end(), infoHash.span().begin(), infoHash.span().end());

  SecretBytes secret = labeledExtract(suiteId, sharedSecret, "secret", {});
  Context out;
  out.key = labeledExpand(suiteId, secret.span(), "key", context, nk);
  out.baseNonce = labeledExpand(suiteId, secret.span(), "base_nonce", context, nn).copyOut();
  out.exporterSecret = labeledExpand(suiteId, secret.span(), "exp", context, hkdf::kSha256Size);
  return out;
}

namespace {

// The seal of `plaintext` under the KEM's encapsulation (enc, shared secret).
Result<std::vector<uint8_t>> sealAfterEncap(
    Result<std::pair<std::vector<uint8_t>, SecretBytes>> encap, std::span<const uint8_t> info,
    std::span<const uint8_t> aad, std::span<const uint8_t> plaintext) {
  if (!encap.ok()) return encap.error();
  Context ctx = keySchedule(kSuiteId, encap->second.span(), info, kNk, kNn);
  // Sequence number 0: the nonce is the base nonce itself.
  auto sealed = aesgcm::seal(ctx.key.span(), ctx.baseNonce, aad, plaintext);
  if (!sealed.ok()) return sealed.error();
  std::vector<uint8_t> out = std::move(encap->first);
  out.insert(out.end(), sealed->begin(), sealed->end());
  return out;
}

// The KEM's encapsulation randomness, from OpenSSL's private random source.
Result<SecretBytes> encapRandomness() {
  SecretBytes ikmE(kHybridEncapRandomSize);
  if (RAND_priv_bytes(ikmE.data(), static_cast<int>(ikmE.size())) != 1) {
    return ossl::opensslError("random source");
  }
  return ikmE;
}

}  // namespace

Result<std::vector<uint8_t>> sealBaseDerand(const HybridPublicKey& pkR,
                                            std::span<const uint8_t> info,
                                            std::span<const uint8_t> aad,
                                            std::span<const uint8_t> plaintext,
                                            std::span<const uint8_t> ikmE) {
  return sealAfterEncap(hybridEncapDerand(pkR, ikmE), info, aad, plaintext);
}

Result<std::vector<uint8_t>> sealBaseDerand(std::span<const uint8_t> pkR,
                                            std::span<const uint8_t> info,
                                            std::span<const uint8_t> aad,
                                            std::span<const uint8_t> plaintext,
                                            std::span<const uint8_t> ikmE) {
  return sealAfterEncap(hybridEncapDerand(pkR, ikmE), info, aad, plaintext);
}

Result<std::vector<uint8_t>> sealBase(const HybridPublicKey& pkR, std::span<const uint8_t> info,
                                      std::span<const uint8_t> aad,
                                      std::span<const uint8_t> plaintext) {
  auto ikmE = encapRandomness();
  if (!ikmE.ok()) return ikmE.error();
  return sealBaseDerand(pkR, info, aad, plaintext, ikmE->span());
}

Result<std::vector<uint8_t>> sealBase(std::span<const uint8_t> pkR, std::span<const uint8_t> info,
                                      std::span<const uint8_t> aad,
                                      std::span<const uint8_t> plaintext) {
  auto ikmE = encapRandomness();
  if (!ikmE.ok()) return ikmE.error();
  return sealBaseDerand(pkR, info, aad, plaintext, ikmE->span());
}

Result<std::vector<uint8_t>> openBase(const HybridKemKey& skR, std::span<const uint8_t> sealed,
                                      std::span<const uint8_t> info, std::span<const uint8_t> aad) {
  if (sealed.size() < kOverhead) return ErrCannotDecrypt;
  auto ss = hybridDecap(skR, sealed.first(kHybridEncSize));
  if (!ss.ok()) return ErrCannotDecrypt;
  Context ctx = keySchedule(kSuiteId, ss->span(), info, kNk, kNn);
  auto opened = aesgcm::open(ctx.key.span(), ctx.baseNonce, aad, sealed.subspan(kHybridEncSize));
  if (!opened.ok()) return ErrCannotDecrypt;
  return opened;
}

}  // namespace kandro::e2ee::hpke
