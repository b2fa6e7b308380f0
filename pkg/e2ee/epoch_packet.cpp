#include "pkg/e2ee/epoch_packet.h"

#include <algorithm>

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

void putBE(uint8_t* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
}

uint64_t getBE(const uint8_t* in, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | in[i];
  return v;
}

Result<std::vector<uint8_t>> epochSealInfo(std::string_view senderUser,
                                           std::span<const uint8_t> senderDevice,
                                           std::string_view recipientUser,
                                           std::span<const uint8_t> recipientDevice,
                                           std::string_view group, std::span<const uint8_t> keyID) {
  return entrySealInfo(labels::kEpochKey, senderUser, senderDevice, recipientUser, recipientDevice,
                       group)
      .raw(keyID)
      .finish();
}

}  // namespace

Result<SecretBytes> epochPlain(std::span<const uint8_t> card, std::span<const EpochKey> keys) {
  if (card.size() != kCardKeySize || keys.empty() || keys.size() > kMaxEpochKeys) {
    return ErrMalformed;
  }
  for (const auto& k : keys) {
    if (k.KeyID.size() != kKeyIdSize || k.Key.size() != kEpochKeySize) return ErrMalformed;
  }
  SecretBytes plain(kEpochPlainHead + kEpochPlainPerKey * keys.size());
  uint8_t* out = plain.data();
  std::copy(card.begin(), card.end(), out);
  putBE(out + 32, keys.size(), 2);
  for (size_t i = 0; i < keys.size(); ++i) {
    uint8_t* at = out + kEpochPlainHead + kEpochPlainPerKey * i;
    std::copy(keys[i].KeyID.begin(), keys[i].KeyID.end(), at);
    putBE(at + 8, static_cast<uint64_t>(keys[i].Pos.SC), 8);
    putBE(at + 16, keys[i].Pos.Seq, 8);
    putBE(at + 24, keys[i].Gen, 4);
    std::copy(keys[i].Key.begin(), keys[i].Key.end(), at + 28);
  }
  return plain;
}

Result<EpochContents> parseEpochPlain(std::span<const uint8_t> plain) {
  if (plain.size() < kEpochPlainHead) return ErrMalformed;
  const size_t n = getBE(plain.data() + 32, 2);
  if (n == 0 || plain.size() != kEpochPlainHead + kEpochPlainPerKey * n) return ErrMalformed;
  EpochContents out;
  out.Card = SecretBytes(plain.first(kCardKeySize));
  out.Keys.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* at = plain.data() + kEpochPlainHead + kEpochPlainPerKey * i;
    EpochKey k;
    k.KeyID = Bytes(std::span<const uint8_t>(at, kKeyIdSize));
    k.Pos.SC = static_cast<int64_t>(getBE(at + 8, 8));
    k.Pos.Seq = getBE(at + 16, 8);
    k.Gen = static_cast<uint32_t>(getBE(at + 24, 4));
    k.Key = Bytes(std::span<const uint8_t>(at + 28, kEpochKeySize));
    out.Keys.push_back(std::move(k));
  }
  return out;
}

Result<std::vector<uint8_t>> EpochPacket::signedBytes(std::string_view senderUser) const {
  if (Device.size() != kDeviceIdSize || KeyID.size() != kKeyIdSize || Group.empty() ||
      Why.empty()) {
    return ErrMalformed;
  }
  return FieldWriter(labels::kEpochSignature)
      .field(senderUser)
      .field(Device)
      .field(Group)
      .raw(KeyID)
      .u64(static_cast<uint64_t>(Pos.SC))
      .u64(Pos.Seq)
      .field(Why)
      .entries(To)
      .finish();
}

Result<std::vector<EpochPacket>> SealEpoch(std::string_view user, std::span<const uint8_t> device,
                                           const SigningKey& sig, std::string_view group,
                                           std::string_view why, std::span<const uint8_t> card,
                                           std::span<const EpochKey> keys,
                                           std::span<const Recipient> to) {
  auto plain = epochPlain(card, keys);
  if (!plain.ok()) return plain.error();
  if (keys.size() > 1) {
    const bool oneUser =
        std::all_of(to.begin(), to.end(), [&](const Recipient& r) { return r.User == to[0].User; });
    if (!oneUser) return ErrMalformed;
  }
  EpochPacket head;
  head.V = kFormatVersion;
  head.Group = std::string(group);
  head.Device = Bytes(device);
  head.KeyID = keys[0].KeyID;
  head.Pos = keys[0].Pos;
  head.Why = std::string(why);
  // Checked before any entry is sealed: the signature step would refuse them
  // anyway, after all the sealing work.
  if (!to.empty() && (device.size() != kDeviceIdSize || group.empty() || why.empty())) {
    return ErrMalformed;
  }
  auto info = [&](const Recipient& r) {
    return epochSealInfo(user, device, r.User, r.Device, group, head.KeyID);
  };
  return sealPackets(head, to, plain->span(), info, sig,
                     [&](const EpochPacket& p) { return p.signedBytes(user); });
}

Result<EpochContents> EpochPacket::Open(std::string_view senderUser,
                                        std::span<const uint8_t> senderSigPublic,
                                        std::string_view ownUser,
                                        std::span<const uint8_t> ownDevice,
                                        const KEMKey& ownKEM) const {
  return openGuarded([&]() -> Result<EpochContents> {
    auto plain = openPacketEntry(
        *this, [&] { return signedBytes(senderUser); }, senderSigPublic, ownUser, ownDevice, ownKEM,
        [&] { return epochSealInfo(senderUser, Device, ownUser, ownDevice, Group, KeyID); });
    if (!plain.ok()) return plain.error();
    auto contents = parseEpochPlain(plain->span());
    if (!contents.ok()) return contents.error();
    const EpochKey& first = contents->Keys.front();
    if (first.KeyID != KeyID || first.Pos.SC != Pos.SC || first.Pos.Seq != Pos.Seq) {
      return ErrMalformed;
    }
    return contents;
  });
}

void to_json(nlohmann::ordered_json& j, const EpochPacket& p) {
  j = {{"v", p.V},     {"group", p.Group}, {"d", p.Device}, {"k", p.KeyID},
       {"pos", p.Pos}, {"why", p.Why},     {"to", p.To},    {"sig", p.Sig}};
}

void from_json(const nlohmann::json& j, EpochPacket& p) { jsonfield::readRecord(j, p); }

}  // namespace kandro::e2ee
