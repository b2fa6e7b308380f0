#include "pkg/e2ee/envelope.h"

#include <charconv>
#include <cstring>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/field_writer.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/sender_key.h"

namespace kandro::e2ee {

namespace {

constexpr uint8_t kPadStart = 0x01;
constexpr uint8_t kPadMarker = 0x80;

std::vector<std::string_view> splitDots(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

template <typename T>
bool parseNumber(std::string_view s, T& out) {
  if (s.empty()) return false;
  // from_chars takes no '+'; the canonical check refuses it later anyway, but a
  // leading '+' must still read as a number so that "+2" reports its version.
  if (s.front() == '+' && std::is_signed_v<T>) {
    s.remove_prefix(1);
    if (s.empty() || s.front() == '-') return false;
  }
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::string Envelope::String() const {
  std::string out = std::to_string(V);
  out += '.';
  out += Device.String();
  out += '.';
  out += KeyID.String();
  out += '.';
  out += std::to_string(Iter);
  if (Signed) out += ".s";
  return out;
}

Result<std::vector<uint8_t>> Envelope::aad(const Context& context) const {
  std::vector<uint8_t> out;
  if (Status st = aadInto(context, out); !st.ok()) return st;
  return out;
}

Status Envelope::aadInto(const Context& context, std::vector<uint8_t>& buffer) const {
  if (Device.size() != kDeviceIdSize || KeyID.size() != kKeyIdSize) {
    buffer.clear();
    return ErrMalformed;
  }
  const std::string_view texts[4] = {context.From, context.To, context.MessageID, context.Kind};
  for (std::string_view t : texts) {
    if (t.size() > FieldWriter::kMaxField) {
      buffer.clear();
      return ErrFieldTooLong;
    }
  }
  // FieldWriter's encoding (the label, length-prefixed fields, the raw key id
  // and the big-endian iteration) laid out directly: its size is known, so
  // the buffer is sized once and every part is one copy. This runs twice for
  // every message.
  size_t size = labels::kEnvelopeAad.size() + 2 + kDeviceIdSize + kKeyIdSize + 4;
  for (std::string_view t : texts) size += 2 + t.size();
  buffer.resize(size);
  uint8_t* at = buffer.data();
  auto put = [&at](const void* from, size_t n) {
    if (n != 0) std::memcpy(at, from, n);
    at += n;
  };
  auto putField = [&](const void* from, size_t n) {
    const uint8_t length[2] = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    put(length, 2);
    put(from, n);
  };
  put(labels::kEnvelopeAad.data(), labels::kEnvelopeAad.size());
  for (std::string_view t : texts) putField(t.data(), t.size());
  putField(Device.data(), kDeviceIdSize);
  put(KeyID.data(), kKeyIdSize);
  const uint8_t iter[4] = {static_cast<uint8_t>(Iter >> 24), static_cast<uint8_t>(Iter >> 16),
                           static_cast<uint8_t>(Iter >> 8), static_cast<uint8_t>(Iter)};
  put(iter, 4);
  return okStatus();
}

Result<Envelope> ParseEnvelope(std::string_view text) {
  const auto parts = splitDots(text);
  if (parts.size() != 4 && !(parts.size() == 5 && parts[4] == "s")) return ErrMalformed;
  Envelope env;
  if (!parseNumber(parts[0], env.V)) return ErrMalformed;
  if (env.V != 1) return ErrUnknownVersion;
  if (Status st = env.Device.UnmarshalText(parts[1]); !st.ok()) return st;
  if (Status st = env.KeyID.UnmarshalText(parts[2]); !st.ok()) return st;
  if (env.Device.size() != kDeviceIdSize || env.KeyID.size() != kKeyIdSize) return ErrMalformed;
  if (parts[3].empty() || parts[3].front() == '+' || parts[3].front() == '-' ||
      !parseNumber(parts[3], env.Iter)) {
    return ErrMalformed;
  }
  env.Signed = parts.size() == 5;
  // Only one text per envelope: leading zeros, signs, line breaks and
  // non-canonical base64 all render differently.
  if (env.String() != text) return ErrMalformed;
  return env;
}

Result<std::vector<uint8_t>> pad(std::span<const uint8_t> head, std::span<const uint8_t> body) {
  if (head.size() > FieldWriter::kMaxField) return ErrFieldTooLong;
  const size_t n = (head.size() + body.size() + 4 + kPadBlock - 1) & ~(kPadBlock - 1);
  std::vector<uint8_t> out;
  out.reserve(n + kPadSpare);
  out.resize(n, 0);
  out[0] = kPadStart;
  out[1] = static_cast<uint8_t>(head.size() >> 8);
  out[2] = static_cast<uint8_t>(head.size());
  std::copy(head.begin(), head.end(), out.begin() + 3);
  std::copy(body.begin(), body.end(), out.begin() + 3 + static_cast<ptrdiff_t>(head.size()));
  out[3 + head.size() + body.size()] = kPadMarker;
  return out;
}

namespace {

// Where the head and body of a padded plaintext lie.
struct PaddedLayout {
  size_t head;    // head length; the head starts at offset 3
  size_t marker;  // offset of the 0x80 byte that ends the body
};

Result<PaddedLayout> layoutOf(std::span<const uint8_t> p) {
  if (p.size() < 4 || p.size() % kPadBlock != 0 || p[0] != kPadStart) return ErrMalformed;
  size_t marker = p.size() - 1;
  while (marker > 2 && p[marker] == 0) --marker;
  if (p[marker] != kPadMarker) return ErrMalformed;
  const size_t h = (size_t{p[1]} << 8) | p[2];
  if (marker < h + 3) return ErrMalformed;
  return PaddedLayout{h, marker};
}

}  // namespace

Result<Unpadded> unpad(std::span<const uint8_t> p) {
  auto layout = layoutOf(p);
  if (!layout.ok()) return layout.error();
  const auto bodyStart = p.begin() + 3 + static_cast<ptrdiff_t>(layout->head);
  Unpadded out;
  out.head.assign(p.begin() + 3, bodyStart);
  out.body.assign(bodyStart, p.begin() + static_cast<ptrdiff_t>(layout->marker));
  return out;
}

Result<Unpadded> unpad(std::vector<uint8_t>&& padded) {
  auto layout = layoutOf(padded);
  if (!layout.ok()) return layout.error();
  const auto bodyStart = padded.begin() + 3 + static_cast<ptrdiff_t>(layout->head);
  Unpadded out;
  out.head.assign(padded.begin() + 3, bodyStart);
  padded.resize(layout->marker);
  padded.erase(padded.begin(), padded.begin() + 3 + static_cast<ptrdiff_t>(layout->head));
  out.body = std::move(padded);
  return out;
}

}  // namespace kandro::e2ee
