#include "pkg/e2ee/primitives/p384.h"

#include <array>
#include <bit>

#include <openssl/core_names.h>
#include <openssl/obj_mac.h>

#include "pkg/e2ee/primitives/constant_time.h"
#include "pkg/e2ee/primitives/errors.h"
#include "pkg/e2ee/primitives/openssl_util.h"

namespace kandro::e2ee::p384 {

namespace {

static_assert(std::endian::native == std::endian::little,
              "OSSL_PARAM integers are native-endian; only little-endian hosts are handled");

// The group order n (SP 800-186 section 3.2.1.4), big-endian.
constexpr std::array<uint8_t, kScalarSize> kOrder = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xc7, 0x63, 0x4d, 0x81, 0xf4, 0x37, 0x2d, 0xdf,
    0x58, 0x1a, 0x0d, 0xb2, 0x48, 0xb0, 0xa7, 0x7a, 0xec, 0xec, 0x19, 0x6a, 0xcc, 0xc5, 0x29, 0x73};

char kGroupName[] = "P-384";

const EC_GROUP* group() {
  static const EC_GROUP* g = [] {
    EC_GROUP* made = EC_GROUP_new_by_curve_name(NID_secp384r1);
    if (made == nullptr) ossl::fatalOpenssl("P-384 group");
    return made;
  }();
  return g;
}

// An EVP_PKEY from a public point, and optionally the matching private
// scalar. Import decodes the point, which fails for points off the curve.
Result<ossl::PkeyPtr> importKey(const SecretBytes* scalar, std::span<const uint8_t> element) {
  std::array<uint8_t, kScalarSize> privNative{};
  std::array<OSSL_PARAM, 4> params{};
  size_t n = 0;
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, kGroupName, 0);
  params[n++] = OSSL_PARAM_construct_octet_string(
      OSSL_PKEY_PARAM_PUB_KEY, const_cast<uint8_t*>(element.data()), element.size());
  if (scalar != nullptr) {
    for (size_t i = 0; i < kScalarSize; ++i) privNative[i] = (*scalar)[kScalarSize - 1 - i];
    params[n++] =
        OSSL_PARAM_construct_BN(OSSL_PKEY_PARAM_PRIV_KEY, privNative.data(), privNative.size());
  }
  params[n] = OSSL_PARAM_construct_end();

  ossl::PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* raw = nullptr;
  bool ok =
      ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1 &&
      EVP_PKEY_fromdata(ctx.get(), &raw, scalar != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                        params.data()) == 1;
  ct::wipeObject(privNative);
  if (!ok) return ossl::opensslError("p-384 key import");
  return ossl::PkeyPtr(raw);
}

// A peer's public point. Only the uncompressed form: OpenSSL would also take
// the 97-byte "hybrid" encodings (0x06, 0x07), which the format does not allow.
Result<ossl::PkeyPtr> importPeer(std::span<const uint8_t> element) {
  if (element.size() != kElementSize || element[0] != 0x04) return ErrMalformed;
  auto key = importKey(nullptr, element);
  if (!key.ok()) return ErrMalformed;
  ossl::PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key->get(), nullptr));
  if (!ctx || EVP_PKEY_public_check_quick(ctx.get()) != 1) return ErrMalformed;
  return key;
}

}  // namespace

Result<SecretBytes> scalarFromSeed(std::span<const uint8_t, kSeedSize> seed) {
  // Compute seed - n from the least significant byte up; a final borrow means
  // seed < n. No branch depends on the seed.
  uint32_t borrow = 0;
  uint32_t nonzero = 0;
  for (size_t i = kScalarSize; i-- > 0;) {
    uint32_t diff = uint32_t{seed[i]} - kOrder[i] - borrow;
    borrow = (diff >> 31) & 1;
    nonzero |= seed[i];
  }
  uint32_t valid = ct::barrier(borrow & static_cast<uint32_t>(nonzero != 0));
  if (valid == 0) return ErrMalformed;
  return SecretBytes(seed);
}

Result<std::vector<uint8_t>> publicElement(const SecretBytes& scalar) {
  ossl::BnPtr k(BN_secure_new());
  ossl::BnCtxPtr bnCtx(BN_CTX_secure_new());
  ossl::EcPointPtr point(EC_POINT_new(group()));
  if (!k || !bnCtx || !point ||
      BN_bin2bn(scalar.data(), static_cast<int>(scalar.size()), k.get()) == nullptr) {
    return ossl::opensslError("p-384 public key");
  }
  BN_set_flags(k.get(), BN_FLG_CONSTTIME);
  std::vector<uint8_t> out(kElementSize);
  if (EC_POINT_mul(group(), point.get(), k.get(), nullptr, nullptr, bnCtx.get()) != 1 ||
      EC_POINT_point2oct(group(), point.get(), POINT_CONVERSION_UNCOMPRESSED, out.data(),
                         out.size(), bnCtx.get()) != kElementSize) {
    return ossl::opensslError("p-384 public key");
  }
  return out;
}

Status checkElement(std::span<const uint8_t> element) {
  auto key = importPeer(element);
  return key.ok() ? okStatus() : key.error();
}

Result<SecretBytes> sharedSecret(const SecretBytes& scalar, std::span<const uint8_t> ownPublic,
                                 std::span<const uint8_t> peer) {
  auto peerKey = importPeer(peer);
  if (!peerKey.ok()) return peerKey.error();
  auto own = importKey(&scalar, ownPublic);
  if (!own.ok()) return own.error();

  // The peer was checked on import; P-384 has cofactor 1, so a point on the
  // curve is in the group and OpenSSL's second, full check (which costs a
  // scalar multiplication) is skipped.
  ossl::PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own->get(), nullptr));
  SecretBytes out(kSharedSecretSize);
  size_t len = out.size();
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
      EVP_PKEY_derive_set_peer_ex(ctx.get(), peerKey->get(), 0) != 1 ||
      EVP_PKEY_derive(ctx.get(), out.data(), &len) != 1 || len != kSharedSecretSize) {
    return ossl::opensslError("p-384 ecdh");
  }
  return out;
}

}  // namespace kandro::e2ee::p384
