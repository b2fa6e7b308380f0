#include "pkg/e2ee/group_keys.h"

#include "pkg/e2ee/aead.h"
#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/field_writer.h"
#include "pkg/e2ee/labels.h"

namespace kandro::e2ee {

Result<SenderKey> GroupSenderKey(const EpochKey& epoch, std::string_view user,
                                 std::span<const uint8_t> device) {
  if (epoch.Key.size() != kEpochKeySize || epoch.KeyID.size() != kKeyIdSize ||
      device.size() != kDeviceIdSize) {
    return ErrMalformed;
  }
  auto info = FieldWriter(labels::kGroupChain).field(user).field(device).finish();
  if (!info.ok()) return info.error();
  SecretBytes chain = hkdfSha256(epoch.Key, {}, *info, kChainKeySize);
  SenderKey key;
  key.KeyID = epoch.KeyID;
  key.First = ChainKey{Bytes(chain.span()), 0};
  key.Next = key.First;
  return key;
}

Result<std::vector<uint8_t>> SealCard(std::span<const uint8_t> key, std::span<const uint8_t> card) {
  auto aead = newAEAD(key);
  if (!aead.ok()) return aead.error();
  std::vector<uint8_t> out(AEAD::kNonceSize);
  out.reserve(AEAD::kNonceSize + card.size() + AEAD::kTagSize);
  if (Status st = randomBytes(out); !st.ok()) return st;
  const std::vector<uint8_t> nonce = out;
  if (Status st = aead->sealAppend(nonce, out, card, asBytes(labels::kGroupCard)); !st.ok()) {
    return st;
  }
  return out;
}

Result<std::vector<uint8_t>> OpenCard(std::span<const uint8_t> key,
                                      std::span<const uint8_t> sealed) {
  if (sealed.size() < kMinSealedCard) return ErrMalformed;
  auto aead = newAEAD(key);
  if (!aead.ok()) return aead.error();
  return aead->open(sealed.first(AEAD::kNonceSize), sealed.subspan(AEAD::kNonceSize),
                    asBytes(labels::kGroupCard));
}

}  // namespace kandro::e2ee
