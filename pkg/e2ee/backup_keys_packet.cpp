#include "pkg/e2ee/backup_keys_packet.h"

#include <nlohmann/json.hpp>

#include "pkg/e2ee/backup.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/field_writer.h"
#include "pkg/e2ee/json_fields.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/open_guard.h"
#include "pkg/e2ee/packet_seal.h"
#include "pkg/e2ee/record_fields.h"
#include "pkg/e2ee/sender_key.h"

namespace kandro::e2ee {

Result<std::vector<uint8_t>> backupKeysInfo(std::string_view user, std::span<const uint8_t> from,
                                            std::span<const uint8_t> to,
                                            std::span<const uint8_t> kid) {
  return FieldWriter(labels::kBackupKeysSeal).field(user).field(from).field(to).field(kid).finish();
}

Result<std::vector<uint8_t>> BackupKeysPacket::signedBytes(std::string_view user) const {
  if (Device.size() != kDeviceIdSize || Kid.size() != kBackupKeyIdSize) return ErrMalformed;
  return FieldWriter(labels::kBackupKeysSignature)
      .field(user)
      .field(Device)
      .field(Kid)
      .entries(To)
      .finish();
}

Result<BackupKeysPacket> SealBackupKeys(std::string_view user, std::span<const uint8_t> device,
                                        const SigningKey& sig, const BackupSecret& secret,
                                        std::span<const Recipient> to) {
  if (!secret.wellFormed() || to.size() > kMaxBackupKeysReceivers) return ErrMalformed;
  BackupKeysPacket packet;
  packet.V = kFormatVersion;
  packet.Device = Bytes(device);
  packet.Kid = backupKeyId(secret.Key);

  SecretBytes plain(kBackupKeySize + kBackupAuthSize);
  std::copy(secret.Auth.begin(), secret.Auth.end(),
            std::copy(secret.Key.begin(), secret.Key.end(), plain.span().begin()));
  for (const Recipient& r : to) {
    if (r.User != user) return ErrMalformed;
    auto info = backupKeysInfo(user, device, r.Device, packet.Kid);
    if (!info.ok()) return info.error();
    auto sealed = sealToDevice(r.KEM, *info, plain.span());
    if (!sealed.ok()) return sealed.error();
    packet.To[r.Device.String()] = Bytes(std::move(sealed).value());
  }
  auto signature = signPacket(sig, packet.signedBytes(user));
  if (!signature.ok()) return signature.error();
  packet.Sig = std::move(signature).value();
  return packet;
}

Result<BackupSecret> BackupKeysPacket::Open(std::string_view user,
                                            std::span<const uint8_t> senderSigPublic,
                                            std::span<const uint8_t> ownDevice,
                                            const KEMKey& ownKEM) const {
  return openGuarded([&]() -> Result<BackupSecret> {
    if (Status st = checkVersion(V); !st.ok()) return st;
    if (Status st = checkPacketSignature(senderSigPublic, signedBytes(user), Sig); !st.ok()) {
      return st;
    }
    auto entry = To.find(base64UrlEncode(ownDevice));
    if (entry == To.end()) return ErrNoEntry;
    auto info = backupKeysInfo(user, Device, ownDevice, Kid);
    if (!info.ok()) return info.error();
    auto plain = openForDevice(ownKEM, *info, entry->second);
    if (!plain.ok()) return ErrCannotDecrypt;
    if (plain->size() != kBackupKeySize + kBackupAuthSize) return ErrMalformed;
    const std::span<const uint8_t> key = plain->span().first(kBackupKeySize);
    if (!constantTimeEqual(backupKeyId(key), Kid)) return ErrMalformed;
    return BackupSecret{Bytes(key), Bytes(plain->span().subspan(kBackupKeySize))};
  });
}

void to_json(nlohmann::ordered_json& j, const BackupKeysPacket& p) {
  j = {{"v", p.V}, {"d", p.Device}, {"kid", p.Kid}, {"to", p.To}, {"sig", p.Sig}};
}

void from_json(const nlohmann::json& j, BackupKeysPacket& p) { jsonfield::readRecord(j, p); }

}  // namespace kandro::e2ee
