#include "pkg/e2ee/field_writer.h"

#include <algorithm>

#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/errors.h"

namespace kandro::e2ee {

FieldWriter::FieldWriter(std::string_view label) : FieldWriter(label, {}) {}

FieldWriter::FieldWriter(std::string_view label, std::vector<uint8_t> buffer)
    : out_(std::move(buffer)) {
  out_.clear();
  out_.reserve(std::max(kReserve, label.size()));
  raw(asBytes(label));
}

FieldWriter& FieldWriter::field(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxField) {
    if (err_.ok()) err_ = ErrFieldTooLong;
    return *this;
  }
  out_.push_back(static_cast<uint8_t>(bytes.size() >> 8));
  out_.push_back(static_cast<uint8_t>(bytes.size()));
  return raw(bytes);
}

FieldWriter& FieldWriter::field(std::string_view text) { return field(asBytes(text)); }

FieldWriter& FieldWriter::raw(std::span<const uint8_t> bytes) {
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  return *this;
}

FieldWriter& FieldWriter::u32(uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<uint8_t>(v >> shift));
  return *this;
}

FieldWriter& FieldWriter::u64(uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) out_.push_back(static_cast<uint8_t>(v >> shift));
  return *this;
}

FieldWriter& FieldWriter::flag(bool v) {
  out_.push_back(v ? 1 : 0);
  return *this;
}

FieldWriter& FieldWriter::entries(
    std::vector<std::pair<std::string_view, std::span<const uint8_t>>> to) {
  // std::string_view compares through char_traits<char>, which orders as
  // unsigned bytes, the order the signature is defined over.
  std::sort(to.begin(), to.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [key, sealed] : to) {
    field(key);
    raw(sha256({sealed}));
  }
  return *this;
}

FieldWriter& FieldWriter::entries(const std::map<std::string, Bytes>& to) {
  std::vector<std::pair<std::string_view, std::span<const uint8_t>>> list;
  list.reserve(to.size());
  for (const auto& [key, sealed] : to) list.emplace_back(key, sealed.span());
  return entries(std::move(list));
}

Result<std::vector<uint8_t>> FieldWriter::finish() {
  if (!err_.ok()) return err_;
  return std::move(out_);
}

}  // namespace kandro::e2ee
