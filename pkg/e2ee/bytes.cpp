#include "pkg/e2ee/bytes.h"

#include <array>

#include <nlohmann/json.hpp>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/primitives/secret_bytes.h"

namespace kandro::e2ee {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<int8_t, 256> makeDecodeTable() {
  std::array<int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  }
  return table;
}

constexpr std::array<int8_t, 256> kDecode = makeDecodeTable();

}  // namespace

std::string base64UrlEncode(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest == 1) {
    uint32_t v = uint32_t{bytes[i]} << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
  } else if (rest == 2) {
    uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

Result<std::vector<uint8_t>> base64UrlDecode(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  size_t symbols = 0;
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    int8_t v = kDecode[static_cast<uint8_t>(c)];
    if (v < 0) {
      wipe(out);
      return ErrMalformed;
    }
    ++symbols;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  // A final group of one symbol carries only 6 bits: no byte can encode to it.
  if (symbols % 4 == 1) {
    wipe(out);
    return ErrMalformed;
  }
  return out;
}

Bytes& Bytes::operator=(const Bytes& o) {
  if (this != &o) {
    wipe(bytes_);
    bytes_ = o.bytes_;
  }
  return *this;
}

Bytes& Bytes::operator=(Bytes&& o) noexcept {
  if (this != &o) {
    wipe(bytes_);
    bytes_ = std::move(o.bytes_);
    o.bytes_.clear();
  }
  return *this;
}

Bytes::~Bytes() { wipe(bytes_); }

Status Bytes::UnmarshalText(std::string_view text) {
  auto decoded = base64UrlDecode(text);
  if (!decoded.ok()) return decoded.error();
  wipe(bytes_);
  bytes_ = std::move(decoded).value();
  return okStatus();
}

void to_json(nlohmann::ordered_json& j, const Bytes& b) { j = b.String(); }
void to_json(nlohmann::json& j, const Bytes& b) { j = b.String(); }

void from_json(const nlohmann::json& j, Bytes& b) {
  if (j.is_null()) {
    b = Bytes();
    return;
  }
  if (!j.is_string()) throw nlohmann::json::other_error::create(501, ErrMalformed.message(), &j);
  if (Status st = b.UnmarshalText(j.get_ref<const std::string&>()); !st.ok()) {
    throw nlohmann::json::other_error::create(501, st.message(), &j);
  }
}

}  // namespace kandro::e2ee
