#include "pkg/e2ee/sas.h"

#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/field_writer.h"
#include "pkg/e2ee/json_fields.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/primitives/openssl_util.h"
#include "pkg/e2ee/record_fields.h"
#include "pkg/e2ee/sender_key.h"

namespace kandro::e2ee {

namespace {

using ossl::PkeyCtxFree;

std::shared_ptr<EVP_PKEY> pkeyPtr(EVP_PKEY* k) { return {k, EVP_PKEY_free}; }

}  // namespace

Result<SASKey> SASKey::fromPrivate(std::span<const uint8_t> privateKey) {
  if (privateKey.size() != kSasKeySize) return ErrMalformed;
  auto key = pkeyPtr(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), privateKey.size()));
  if (!key) return ErrMalformed;
  std::vector<uint8_t> pub(kSasKeySize);
  size_t len = pub.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), pub.data(), &len) != 1 || len != kSasKeySize) {
    return ErrMalformed;
  }
  return SASKey(std::move(key), Bytes(std::move(pub)));
}

Result<SecretBytes> SASKey::agree(std::span<const uint8_t> peerKey) const {
  if (peerKey.size() != kSasKeySize) return ErrMalformed;
  auto peer = pkeyPtr(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerKey.data(), peerKey.size()));
  if (!peer) return ErrMalformed;
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key_.get(), nullptr));
  SecretBytes shared(kSasKeySize);
  size_t len = shared.size();
  // OpenSSL itself refuses an all-zero result; the check below keeps that
  // guarantee whatever the provider does.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
      EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), shared.data(), &len) != 1 || len != kSasKeySize) {
    return ErrMalformed;
  }
  static const SecretBytes kZero(kSasKeySize);
  if (constantTimeEqual(shared.span(), kZero.span())) return ErrMalformed;
  return shared;
}

Result<SASKey> NewSASKey() {
  SecretBytes priv(kSasKeySize);
  if (Status st = randomBytes(priv.span()); !st.ok()) return st;
  return SASKey::fromPrivate(priv.span());
}

Result<Bytes> NewID() {
  std::vector<uint8_t> id(kSasIdSize);
  if (Status st = randomBytes(id); !st.ok()) return st;
  return Bytes(std::move(id));
}

Bytes SASCommit(std::span<const uint8_t> id, std::span<const uint8_t> key) {
  auto d = sha256({asBytes(labels::kSasCommit), id, key});
  return Bytes(std::vector<uint8_t>(d.begin(), d.end()));
}

Result<std::array<SASPiece, kSasPieces>> SASPiecesOf(std::span<const uint8_t> okm) {
  if (okm.size() != kSasSecretSize) return ErrMalformed;
  std::array<SASPiece, kSasPieces> pieces{};
  for (size_t i = 0; i < kSasPieces; ++i) {
    const unsigned v = (unsigned{okm[2 * i]} << 8) | okm[2 * i + 1];
    const unsigned x = v % 48;
    pieces[i] = SASPiece{static_cast<uint8_t>(x % 6), static_cast<uint8_t>(x / 6)};
  }
  return pieces;
}

bool SASRun::check() const {
  return ID.size() == kSasIdSize && AccountA.size() == 32 && AccountB.size() == 32 &&
         DeviceA.size() == kDeviceIdSize && DeviceB.size() == kDeviceIdSize &&
         KeyA.size() == kSasKeySize && KeyB.size() == kSasKeySize && !UserA.empty() &&
         !UserB.empty();
}

Result<SecretBytes> SASRun::Secret(const SASKey& priv, std::span<const uint8_t> peerKey) const {
  if (!check()) return ErrMalformed;
  auto shared = priv.agree(peerKey);
  if (!shared.ok()) return shared.error();
  auto info = FieldWriter(labels::kSasSecret)
                  .field(UserA)
                  .raw(AccountA)
                  .raw(DeviceA)
                  .field(UserB)
                  .raw(AccountB)
                  .raw(DeviceB)
                  .raw(KeyA)
                  .raw(KeyB)
                  .finish();
  if (!info.ok()) return info.error();
  return hkdfSha256(shared->span(), ID, *info, kSasSecretSize);
}

Result<Bytes> SASRun::Mac(std::span<const uint8_t> okm, std::string_view user,
                          std::span<const uint8_t> device) const {
  if (!check() || okm.size() != kSasSecretSize || device.size() != kDeviceIdSize) {
    return ErrMalformed;
  }
  auto msg = FieldWriter(labels::kSasMac)
                 .field(user)
                 .raw(device)
                 .field(UserA)
                 .raw(AccountA)
                 .field(UserB)
                 .raw(AccountB)
                 .finish();
  if (!msg.ok()) return msg.error();
  auto mac = hmacSha256(okm.subspan(32), {*msg});
  return Bytes(std::vector<uint8_t>(mac.begin(), mac.end()));
}

bool SASRun::MacOK(std::span<const uint8_t> okm, std::string_view user,
                   std::span<const uint8_t> device, std::span<const uint8_t> mac) const {
  auto want = Mac(okm, user, device);
  if (!want.ok()) return false;
  return constantTimeEqual(want->span(), mac);
}

void to_json(nlohmann::ordered_json& j, const SASPiece& p) { j = {{"k", p.Kind}, {"c", p.Colour}}; }

void from_json(const nlohmann::json& j, SASPiece& p) { jsonfield::readRecord(j, p); }

}  // namespace kandro::e2ee
