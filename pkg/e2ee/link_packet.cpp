#include "pkg/e2ee/link_packet.h"

#include <nlohmann/json.hpp>

#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/device_seal.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/field_writer.h"
#include "pkg/e2ee/json_fields.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/open_guard.h"
#include "pkg/e2ee/record_fields.h"

namespace kandro::e2ee {

namespace {

constexpr int64_t kLinkVersion = 1;

Sha256Digest linkTag(std::span<const uint8_t> secret, std::span<const uint8_t> info,
                     std::span<const uint8_t> sealed) {
  return hmacSha256(secret, {info, sealed});
}

}  // namespace

Result<std::vector<uint8_t>> linkInfo(std::string_view user, std::span<const uint8_t> from,
                                      std::span<const uint8_t> to) {
  return FieldWriter(labels::kLink).field(user).field(from).field(to).finish();
}

Result<LinkPacket> SealAccountKey(const LinkCode& code, std::string_view user,
                                  std::span<const uint8_t> from, std::span<const uint8_t> kemPublic,
                                  std::span<const uint8_t> sigPublic, const SigningKey& account,
                                  const std::optional<BackupSecret>& backup) {
  auto keys = keysHash(kemPublic, sigPublic);
  if (!keys.ok() || !constantTimeEqual(*keys, code.Keys)) return ErrBadSignature;
  if (backup && !backup->wellFormed()) return ErrMalformed;
  if (kemPublic.size() != kKemPublicKeySize) return ErrMalformed;
  auto info = linkInfo(user, from, code.Device);
  if (!info.ok()) return info.error();

  SecretBytes plain = account.Seed();
  if (backup) {
    SecretBytes full(plain.size() + kBackupKeySize + kBackupAuthSize);
    auto at = std::copy(plain.span().begin(), plain.span().end(), full.span().begin());
    at = std::copy(backup->Key.begin(), backup->Key.end(), at);
    std::copy(backup->Auth.begin(), backup->Auth.end(), at);
    plain = std::move(full);
  }
  // The seal parses the KEM key fully; a key that does not parse is
  // "e2ee: malformed data".
  auto sealed = sealToDevice(kemPublic, *info, plain.span());
  if (!sealed.ok()) return sealed.error();

  LinkPacket packet;
  packet.V = kLinkVersion;
  packet.Device = Bytes(from);
  packet.To = code.Device;
  packet.Sealed = Bytes(std::move(sealed).value());
  const Sha256Digest tag = linkTag(code.Secret, *info, packet.Sealed);
  packet.Tag = Bytes(std::span<const uint8_t>(tag));
  return packet;
}

Result<LinkedKeys> LinkPacket::Open(const LinkCode& code, std::string_view user,
                                    const KEMKey& ownKEM) const {
  return openGuarded([&]() -> Result<LinkedKeys> {
    if (V != kLinkVersion) return ErrUnknownVersion;
    if (!constantTimeEqual(To, code.Device)) return ErrNoEntry;
    auto info = linkInfo(user, Device, To);
    if (!info.ok()) return info.error();
    Sha256Digest expected = linkTag(code.Secret, *info, Sealed);
    const bool tagHolds = constantTimeEqual(expected, Tag);
    wipe(expected);
    if (!tagHolds) return ErrBadSignature;

    auto plain = openForDevice(ownKEM, *info, Sealed);
    if (!plain.ok() || plain->size() < kSeedSize) return ErrCannotDecrypt;
    const std::span<const uint8_t> rest = plain->span().subspan(kSeedSize);
    std::optional<BackupSecret> backup;
    if (rest.size() == kBackupKeySize + kBackupAuthSize) {
      backup = BackupSecret{Bytes(rest.first(kBackupKeySize)), Bytes(rest.subspan(kBackupKeySize))};
    } else if (!rest.empty()) {
      return ErrMalformed;
    }
    auto account = SigningKeyFromSeed(plain->span().first(kSeedSize));
    if (!account.ok()) return account.error();
    return LinkedKeys{std::move(account).value(), std::move(backup)};
  });
}

void to_json(nlohmann::ordered_json& j, const LinkPacket& p) {
  j = {{"v", p.V}, {"d", p.Device}, {"to", p.To}, {"sealed", p.Sealed}, {"tag", p.Tag}};
}

void from_json(const nlohmann::json& j, LinkPacket& p) { jsonfield::readRecord(j, p); }

}  // namespace kandro::e2ee
