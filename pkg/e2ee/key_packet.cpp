#include "pkg/e2ee/key_packet.h"

#include <nlohmann/json.hpp>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/field_writer.h"
#include "pkg/e2ee/json_fields.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/open_guard.h"
#include "pkg/e2ee/record_fields.h"

namespace kandro::e2ee {

namespace {

Result<std::vector<uint8_t>> keySealInfo(std::string_view senderUser,
                                         std::span<const uint8_t> senderDevice,
                                         std::string_view recipientUser,
                                         std::span<const uint8_t> recipientDevice,
                                         std::string_view chat, std::span<const uint8_t> keyID) {
  return entrySealInfo(labels::kKeyPacketSeal, senderUser, senderDevice, recipientUser,
                       recipientDevice, chat)
      .raw(keyID)
      .finish();
}

}  // namespace

Result<std::vector<uint8_t>> KeyPacket::signedBytes(std::string_view senderUser) const {
  if (Device.size() != kDeviceIdSize || KeyID.size() != kKeyIdSize) return ErrMalformed;
  return FieldWriter(labels::kKeyPacketSignature)
      .field(senderUser)
      .field(Device)
      .field(Chat)
      .raw(KeyID)
      .u32(Iter)
      .entries(To)
      .finish();
}

Result<std::vector<KeyPacket>> SealKey(std::string_view user, std::span<const uint8_t> device,
                                       const SigningKey& sig, std::string_view chat,
                                       std::span<const uint8_t> keyID,
                                       std::span<const uint8_t> chainKey, uint32_t iter,
                                       std::span<const Recipient> to) {
  if (chainKey.size() != kChainKeySize) return ErrMalformed;
  SecretBytes plain(kKeyPacketPlainSize);
  std::copy(chainKey.begin(), chainKey.end(), plain.data());
  for (int b = 0; b < 4; ++b) plain[kChainKeySize + b] = static_cast<uint8_t>(iter >> (24 - 8 * b));

  KeyPacket head;
  head.V = kFormatVersion;
  head.Chat = std::string(chat);
  head.Device = Bytes(device);
  head.KeyID = Bytes(keyID);
  head.Iter = iter;
  // Checked before any entry is sealed: a bad id would fail the signature
  // step anyway, after all the sealing work.
  if (!to.empty() && (device.size() != kDeviceIdSize || keyID.size() != kKeyIdSize)) {
    return ErrMalformed;
  }
  auto info = [&](const Recipient& r) {
    return keySealInfo(user, device, r.User, r.Device, chat, keyID);
  };
  return sealPackets(head, to, plain.span(), info, sig,
                     [&](const KeyPacket& p) { return p.signedBytes(user); });
}

Result<ChainKey> KeyPacket::Open(std::string_view senderUser,
                                 std::span<const uint8_t> senderSigPublic, std::string_view ownUser,
                                 std::span<const uint8_t> ownDevice, const KEMKey& ownKEM) const {
  return openGuarded([&]() -> Result<ChainKey> {
    auto plain = openPacketEntry(
        *this, [&] { return signedBytes(senderUser); }, senderSigPublic, ownUser, ownDevice, ownKEM,
        [&] { return keySealInfo(senderUser, Device, ownUser, ownDevice, Chat, KeyID); });
    if (!plain.ok()) return plain.error();
    if (plain->size() != kKeyPacketPlainSize) return ErrCannotDecrypt;
    uint32_t sealedIter = 0;
    for (size_t b = 0; b < 4; ++b) sealedIter = (sealedIter << 8) | (*plain)[kChainKeySize + b];
    if (sealedIter != Iter) return ErrMalformed;
    return ChainKey{Bytes(plain->span().first(kChainKeySize)), Iter};
  });
}

void to_json(nlohmann::ordered_json& j, const KeyPacket& p) {
  j = {{"v", p.V},    {"chat", p.Chat}, {"d", p.Device}, {"k", p.KeyID},
       {"i", p.Iter}, {"to", p.To},     {"sig", p.Sig}};
}

void from_json(const nlohmann::json& j, KeyPacket& p) { jsonfield::readRecord(j, p); }

}  // namespace kandro::e2ee
