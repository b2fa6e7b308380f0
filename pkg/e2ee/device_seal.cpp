#include "pkg/e2ee/device_seal.h"

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/primitives/hpke.h"

namespace kandro::e2ee {

Result<std::vector<uint8_t>> sealToDevice(std::span<const uint8_t> publicKey,
                                          std::span<const uint8_t> info,
                                          std::span<const uint8_t> plaintext) {
  if (publicKey.size() != kKemPublicKeySize) return ErrMalformed;
  return hpke::sealBase(publicKey, info, {}, plaintext);
}

Result<std::vector<uint8_t>> sealToDevice(const HybridPublicKey& publicKey,
                                          std::span<const uint8_t> info,
                                          std::span<const uint8_t> plaintext) {
  return hpke::sealBase(publicKey, info, {}, plaintext);
}

Result<SecretBytes> openForDevice(const KEMKey& key, std::span<const uint8_t> info,
                                  std::span<const uint8_t> sealed) {
  if (sealed.size() < hpke::kOverhead) return ErrCannotDecrypt;
  auto opened = hpke::openBase(key.hybrid(), sealed, info, {});
  if (!opened.ok()) return ErrCannotDecrypt;
  SecretBytes out(*opened);
  wipe(*opened);
  return out;
}

std::string recipientKey(std::string_view user, std::span<const uint8_t> device) {
  std::string out(user);
  out += '/';
  out += base64UrlEncode(device);
  return out;
}

}  // namespace kandro::e2ee
