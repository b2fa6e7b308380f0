#include "pkg/e2ee/packet_seal.h"

#include <algorithm>

namespace kandro::e2ee {

Status checkVersion(int64_t v) { return v == kFormatVersion ? okStatus() : ErrUnknownVersion; }

FieldWriter entrySealInfo(std::string_view label, std::string_view senderUser,
                          std::span<const uint8_t> senderDevice, std::string_view recipientUser,
                          std::span<const uint8_t> recipientDevice, std::string_view context) {
  FieldWriter w(label);
  w.field(senderUser)
      .field(senderDevice)
      .field(recipientUser)
      .field(recipientDevice)
      .field(context);
  return w;
}

Result<std::vector<SealedEntries>> sealBatches(std::span<const Recipient> to,
                                               std::span<const uint8_t> plaintext,
                                               const SealInfoFn& infoFor) {
  std::vector<SealedEntries> batches;
  batches.reserve((to.size() + kMaxPacketRecipients - 1) / kMaxPacketRecipients);
  for (size_t start = 0; start < to.size(); start += kMaxPacketRecipients) {
    SealedEntries entries;
    const size_t end = std::min(to.size(), start + kMaxPacketRecipients);
    for (size_t i = start; i < end; ++i) {
      const Recipient& r = to[i];
      auto info = infoFor(r);
      if (!info.ok()) return info.error();
      auto sealed = sealToDevice(r.KEM, *info, plaintext);
      if (!sealed.ok()) return sealed.error();
      entries[recipientKey(r.User, r.Device)] = Bytes(std::move(*sealed));
    }
    batches.push_back(std::move(entries));
  }
  return batches;
}

Result<Bytes> signPacket(const SigningKey& key, const Result<std::vector<uint8_t>>& signedBytes) {
  if (!signedBytes.ok()) return signedBytes.error();
  return key.sign(*signedBytes);
}

Status checkPacketSignature(std::span<const uint8_t> signerPublic,
                            const Result<std::vector<uint8_t>>& signedBytes,
                            std::span<const uint8_t> sig) {
  if (!signedBytes.ok()) return signedBytes.error();
  return verify(signerPublic, *signedBytes, sig) ? okStatus() : ErrBadSignature;
}

}  // namespace kandro::e2ee
