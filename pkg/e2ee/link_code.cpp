#include "pkg/e2ee/link_code.h"

#include <vector>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/field_writer.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/sender_key.h"

namespace kandro::e2ee {

static_assert(labels::kLinkCodePrefix.size() + (kLinkCodeBytes * 4 + 2) / 3 == kLinkCodeTextSize);

std::string LinkCode::String() const {
  // Concatenated rather than copied into a fixed array: a hand-made code with
  // parts of other sizes gives a longer or shorter text, never an overrun.
  std::vector<uint8_t> raw;
  raw.reserve(kLinkCodeBytes);
  for (const Bytes* part : {&Device, &Secret, &Keys})
    raw.insert(raw.end(), part->begin(), part->end());
  std::string out(labels::kLinkCodePrefix);
  out += base64UrlEncode(raw);
  wipe(raw);
  return out;
}

Result<Sha256Digest> keysHash(std::span<const uint8_t> kemPublic,
                              std::span<const uint8_t> sigPublic) {
  auto bytes = FieldWriter(labels::kLinkKeys).field(kemPublic).field(sigPublic).finish();
  if (!bytes.ok()) return bytes.error();
  return sha256({*bytes});
}

Result<LinkCode> NewLinkCode(std::span<const uint8_t> device, std::span<const uint8_t> kemPublic,
                             std::span<const uint8_t> sigPublic) {
  if (device.size() != kDeviceIdSize) return ErrMalformed;
  auto keys = keysHash(kemPublic, sigPublic);
  if (!keys.ok()) return keys.error();
  std::vector<uint8_t> secret(kLinkSecretSize);
  if (Status st = randomBytes(secret); !st.ok()) return st;
  LinkCode code;
  code.Device = Bytes(device);
  code.Secret = Bytes(std::move(secret));
  code.Keys = Bytes(std::vector<uint8_t>(keys->begin(), keys->end()));
  return code;
}

Result<LinkCode> ParseLinkCode(std::string_view text) {
  if (!text.starts_with(labels::kLinkCodePrefix)) return ErrMalformed;
  auto raw = base64UrlDecode(text.substr(labels::kLinkCodePrefix.size()));
  if (!raw.ok()) return raw.error();
  std::vector<uint8_t>& b = *raw;
  if (b.size() != kLinkCodeBytes) {
    wipe(b);
    return ErrMalformed;
  }
  const std::span<const uint8_t> all(b);
  LinkCode code;
  code.Device = Bytes(all.subspan(0, kDeviceIdSize));
  code.Secret = Bytes(all.subspan(kDeviceIdSize, kLinkSecretSize));
  code.Keys = Bytes(all.subspan(kDeviceIdSize + kLinkSecretSize, kLinkKeysHashSize));
  wipe(b);
  return code;
}

}  // namespace kandro::e2ee
