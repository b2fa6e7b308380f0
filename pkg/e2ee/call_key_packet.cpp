#include "pkg/e2ee/call_key_packet.h"

#include <nlohmann/json.hpp>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/field_writer.h"
#include "pkg/e2ee/json_fields.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/open_guard.h"
#include "pkg/e2ee/record_fields.h"
#include "pkg/e2ee/sender_key.h"

namespace kandro::e2ee {

namespace {

Result<std::vector<uint8_t>> callSealInfo(std::string_view senderUser,
                                          std::span<const uint8_t> senderDevice,
                                          std::string_view recipientUser,
                                          std::span<const uint8_t> recipientDevice,
                                          std::string_view call, uint32_t stream) {
  return entrySealInfo(labels::kCallKey, senderUser, senderDevice, recipientUser, recipientDevice,
                       call)
      .u32(stream)
      .finish();
}

}  // namespace

Result<std::vector<uint8_t>> CallKeyPacket::signedBytes(std::string_view senderUser) const {
  if (Device.size() != kDeviceIdSize || Call.empty()) return ErrMalformed;
  return FieldWriter(labels::kCallSignature)
      .field(senderUser)
      .field(Device)
      .field(Call)
      .u32(Stream)
      .entries(To)
      .finish();
}

Result<std::vector<CallKeyPacket>> SealCallKey(std::string_view user,
                                               std::span<const uint8_t> device,
                                               const SigningKey& sig, std::string_view call,
                                               uint32_t stream, std::span<const uint8_t> key,
                                               std::span<const Recipient> to) {
  if (key.size() != kCallKeySize || call.empty()) return ErrMalformed;
  // Checked before any entry is sealed: the signature step would refuse it
  // anyway, after all the sealing work.
  if (!to.empty() && device.size() != kDeviceIdSize) return ErrMalformed;
  CallKeyPacket head;
  head.V = kFormatVersion;
  head.Call = std::string(call);
  head.Device = Bytes(device);
  head.Stream = stream;
  auto info = [&](const Recipient& r) {
    return callSealInfo(user, device, r.User, r.Device, call, stream);
  };
  return sealPackets(head, to, key, info, sig,
                     [&](const CallKeyPacket& p) { return p.signedBytes(user); });
}

Result<SecretBytes> CallKeyPacket::Open(std::string_view senderUser,
                                        std::span<const uint8_t> senderSigPublic,
                                        std::string_view ownUser,
                                        std::span<const uint8_t> ownDevice,
                                        const KEMKey& ownKEM) const {
  return openGuarded([&]() -> Result<SecretBytes> {
    auto key = openPacketEntry(
        *this, [&] { return signedBytes(senderUser); }, senderSigPublic, ownUser, ownDevice, ownKEM,
        [&] { return callSealInfo(senderUser, Device, ownUser, ownDevice, Call, Stream); });
    if (!key.ok()) return key.error();
    if (key->size() != kCallKeySize) return ErrCannotDecrypt;
    return key;
  });
}

void to_json(nlohmann::ordered_json& j, const CallKeyPacket& p) {
  j = {{"v", p.V},      {"call", p.Call}, {"d", p.Device},
       {"s", p.Stream}, {"to", p.To},     {"sig", p.Sig}};
}

void from_json(const nlohmann::json& j, CallKeyPacket& p) { jsonfield::readRecord(j, p); }

}  // namespace kandro::e2ee
