#include "pkg/e2ee/backup.h"

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/e2ee/aead.h"
#include "pkg/e2ee/backup_secret.h"
#include "pkg/e2ee/codeword.h"
#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/field_writer.h"
#include "pkg/e2ee/json_fields.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/open_guard.h"
#include "pkg/e2ee/record_fields.h"
#include "pkg/e2ee/signing_key.h"

namespace kandro::e2ee {

namespace {

constexpr int64_t kBackupVersion = 1;

// The AES-256-GCM key (bytes 0 to 31) and nonce (32 to 43) of one sealing.
Result<AEAD> sealCipher(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                        SecretBytes& material) {
  material =
      hkdfSha256(key, nonce, asBytes(labels::kBackupSeal), AEAD::kKeySize + AEAD::kNonceSize);
  return newAEAD(material.span().first(AEAD::kKeySize));
}

void wipeText(std::string& text) {
  wipe(std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()));
}

}  // namespace

Bytes backupKeyId(std::span<const uint8_t> key) {
  SecretBytes kid = hkdfSha256(key, {}, asBytes(labels::kBackupKeyId), kBackupKeyIdSize);
  return Bytes(kid.span());
}

Result<std::vector<uint8_t>> backupAAD(std::string_view user, uint64_t version,
                                       std::span<const uint8_t> kid) {
  return FieldWriter(labels::kBackup).field(normalizeUser(user)).u64(version).field(kid).finish();
}

std::string backupJSON(const Backup& backup) {
  return nlohmann::ordered_json(backup).dump(-1, ' ', false,
                                             nlohmann::ordered_json::error_handler_t::replace);
}

Result<SealedBackup> Backup::Seal(std::string_view user, std::span<const uint8_t> key) const {
  if (key.size() != kBackupKeySize || Seed.size() != kSeedSize) return ErrMalformed;
  if (V != kBackupVersion) return ErrUnknownVersion;
  SealedBackup out;
  out.V = kBackupVersion;
  out.Version = Version;
  std::vector<uint8_t> nonce(kBackupNonceSize);
  if (Status st = randomBytes(nonce); !st.ok()) return st;
  out.Nonce = Bytes(std::move(nonce));
  out.Kid = backupKeyId(key);
  auto aad = backupAAD(user, Version, out.Kid);
  if (!aad.ok()) return aad.error();

  SecretBytes material;
  auto aead = sealCipher(key, out.Nonce, material);
  if (!aead.ok()) return aead.error();
  std::string text = backupJSON(*this);
  auto sealed = aead->seal(material.span().subspan(AEAD::kKeySize), asBytes(text), *aad);
  wipeText(text);
  if (!sealed.ok()) return sealed.error();
  out.Sealed = Bytes(std::move(sealed).value());
  return out;
}

Result<Backup> SealedBackup::Open(std::string_view user, std::span<const uint8_t> key) const {
  return openGuarded([&]() -> Result<Backup> {
    if (V != kBackupVersion) return ErrUnknownVersion;
    if (key.size() != kBackupKeySize || Nonce.size() != kBackupNonceSize ||
        Kid.size() != kBackupKeyIdSize) {
      return ErrMalformed;
    }
    // The key id is not recomputed: a wrong key fails the tag, and the stored
    // key id is bound through the additional data.
    auto aad = backupAAD(user, Version, Kid);
    if (!aad.ok()) return aad.error();
    SecretBytes material;
    auto aead = sealCipher(key, Nonce, material);
    if (!aead.ok()) return aead.error();
    auto plain = aead->open(material.span().subspan(AEAD::kKeySize), Sealed, *aad);
    if (!plain.ok()) return ErrCannotDecrypt;

    Result<Backup> backup = ErrMalformed;
    if (auto doc = kandro::json::parse(std::span<const uint8_t>(*plain),
                                       kandro::json::kLargeDocumentLimits)) {
      try {
        backup = doc->get<Backup>();
      } catch (const nlohmann::json::exception&) {
      }
    }
    wipe(*plain);
    if (!backup.ok()) return backup.error();
    if (backup->V != kBackupVersion || backup->Version != Version ||
        backup->Seed.size() != kSeedSize) {
      return ErrMalformed;
    }
    return backup;
  });
}

void to_json(nlohmann::ordered_json& j, const VerifiedPeer& p) {
  j = {{"u", p.User}, {"ak", p.AccountKey}};
}

void from_json(const nlohmann::json& j, VerifiedPeer& p) { jsonfield::readRecord(j, p); }

void to_json(nlohmann::ordered_json& j, const Backup& b) {
  j = {{"v", b.V}, {"ver", b.Version}, {"seed", b.Seed}, {"entries", b.Entries}};
  if (!b.Verified.empty()) j["verified"] = b.Verified;
}

void from_json(const nlohmann::json& j, Backup& b) { jsonfield::readRecord(j, b); }

void to_json(nlohmann::ordered_json& j, const SealedBackup& s) {
  j = {{"v", s.V}, {"ver", s.Version}, {"kid", s.Kid}, {"nonce", s.Nonce}, {"ct", s.Sealed}};
}

void from_json(const nlohmann::json& j, SealedBackup& s) { jsonfield::readRecord(j, s); }

}  // namespace kandro::e2ee
