#include "pkg/e2ee/codeword.h"

#include <argon2.h>

#include "pkg/e2ee/codeword_words.h"
#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/unicode_text.h"

namespace kandro::e2ee {

std::string codewordOf(std::span<const uint16_t, kCodewordWords> indices) {
  const auto& list = codewordWordList();
  std::string out;
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i > 0) out += ' ';
    out += list[indices[i] % kCodewordListSize];
  }
  return out;
}

Result<std::string> NewCodeword() {
  std::array<uint16_t, kCodewordWords> indices{};
  for (auto& index : indices) {
    auto draw = uniformBelow(kCodewordListSize, randomBytes);
    if (!draw.ok()) return draw.error();
    index = static_cast<uint16_t>(*draw);
  }
  return codewordOf(indices);
}

std::string NormalizeCodeword(std::string_view codeword) {
  std::string lowered = unicode::toLower(codeword);
  std::string out;
  // `out` never outgrows the lowered text, so it is never reallocated and
  // leaves no stray copy behind; the lowered text is wiped once joined.
  out.reserve(lowered.size());
  for (std::string_view word : unicode::splitFields(lowered)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  wipe(std::span<uint8_t>(reinterpret_cast<uint8_t*>(lowered.data()), lowered.size()));
  return out;
}

std::string normalizeUser(std::string_view user) {
  return unicode::toLower(unicode::trimSpace(user));
}

Result<std::array<uint8_t, kCodewordSaltSize>> codewordSaltOf(std::string_view label,
                                                              std::string_view user) {
  const std::string normalized = normalizeUser(user);
  SecretBytes okm = hkdfSha256(asBytes(normalized), {}, asBytes(label), kCodewordSaltSize);
  std::array<uint8_t, kCodewordSaltSize> salt{};
  std::copy(okm.span().begin(), okm.span().end(), salt.begin());
  return salt;
}

Result<SecretBytes> codewordKDF(std::string_view label, std::string_view codeword,
                                std::string_view user) {
  auto salt = codewordSaltOf(label, user);
  if (!salt.ok()) return salt.error();
  std::string password = NormalizeCodeword(codeword);
  SecretBytes key(kCodewordKeySize);
  const int rc =
      argon2id_hash_raw(kCodewordTimeCost, kCodewordMemoryKiB, kCodewordLanes, password.data(),
                        password.size(), salt->data(), salt->size(), key.data(), key.size());
  wipe(std::span<uint8_t>(reinterpret_cast<uint8_t*>(password.data()), password.size()));
  if (rc != ARGON2_OK) {
    return errors::format("e2ee: codeword key: {}", argon2_error_message(rc));
  }
  return key;
}

}  // namespace kandro::e2ee
