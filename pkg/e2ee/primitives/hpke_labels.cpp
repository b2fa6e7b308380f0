#include "pkg/e2ee/primitives/hpke_labels.h"

#include <array>
#include <vector>

#include "pkg/e2ee/primitives/hkdf.h"
#include "pkg/e2ee/primitives/sha3.h"

namespace kandro::e2ee::hpke {

namespace {

constexpr std::string_view kVersion = "HPKE-v1";

std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::array<uint8_t, 2> u16(size_t v) {
  return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

void append(SecretBytes& out, size_t& pos, std::span<const uint8_t> part) {
  for (uint8_t b : part) out[pos++] = b;
}

}  // namespace

SecretBytes labeledExtract(std::span<const uint8_t> suiteId, std::span<const uint8_t> salt,
                           std::string_view label, std::span<const uint8_t> ikm) {
  // The labelled input may hold a shared secret: keep it in wiped memory.
  SecretBytes labeled(kVersion.size() + suiteId.size() + label.size() + ikm.size());
  size_t pos = 0;
  append(labeled, pos, bytesOf(kVersion));
  append(labeled, pos, suiteId);
  append(labeled, pos, bytesOf(label));
  append(labeled, pos, ikm);
  return hkdf::extractSha256(salt, labeled.span());
}

SecretBytes labeledExpand(std::span<const uint8_t> suiteId, std::span<const uint8_t> prk,
                          std::string_view label, std::span<const uint8_t> info, size_t length) {
  std::vector<uint8_t> labeled;
  labeled.reserve(2 + kVersion.size() + suiteId.size() + label.size() + info.size());
  auto add = [&](std::span<const uint8_t> p) { labeled.insert(labeled.end(), p.begin(), p.end()); };
  add(u16(length));
  add(bytesOf(kVersion));
  add(suiteId);
  add(bytesOf(label));
  add(info);
  return hkdf::expandSha256(prk, labeled, length);
}

SecretBytes labeledDeriveShake256(std::span<const uint8_t> suiteId, std::span<const uint8_t> ikm,
                                  std::string_view label, std::span<const uint8_t> context,
                                  size_t length) {
  SecretBytes out(length);
  sha3::shake256(
      {ikm, bytesOf(kVersion), suiteId, u16(label.size()), bytesOf(label), u16(length), context},
      out.span());
  return out;
}

}  // namespace kandro::e2ee::hpke
