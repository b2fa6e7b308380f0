// FieldWriter: the labelled field encoding behind every signed-bytes string
// and seal info of the library.
//
// The output starts with the purpose label (no length). `field` writes a
// 16-bit big-endian length and the bytes; a field over 65,535 bytes is not
// written and the error "e2ee: field too long" is recorded, and `finish`
// returns it, so an encoding with such a field never reaches a signature or a
// seal. `raw` writes fixed-size items without a length; `u32`/`u64` write
// big-endian integers; `flag` writes one byte 0 or 1. `entries` writes a map of
// sealed entries in ascending byte order of their keys, each as the key (a
// field) and the SHA-256 of the entry (raw), so a signature covers every entry
// whatever order the map was filled in.
//
// Thread safety: a local value of one operation; not shared.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"

namespace kandro::e2ee {

class FieldWriter {
 public:
  static constexpr size_t kMaxField = 65535;
  static constexpr size_t kReserve = 256;

  explicit FieldWriter(std::string_view label);
  // Writes into `buffer`, dropping what it held but keeping its capacity, so
  // that a caller that hands the same buffer back each time allocates once.
  FieldWriter(std::string_view label, std::vector<uint8_t> buffer);

  FieldWriter& field(std::span<const uint8_t> bytes);
  FieldWriter& field(std::string_view text);
  FieldWriter& raw(std::span<const uint8_t> bytes);
  FieldWriter& u32(uint32_t v);
  FieldWriter& u64(uint64_t v);
  FieldWriter& flag(bool v);
  // Sealed entries keyed by text (a `to` map), written in ascending byte order
  // of the keys whatever the order given.
  FieldWriter& entries(std::vector<std::pair<std::string_view, std::span<const uint8_t>>> to);
  FieldWriter& entries(const std::map<std::string, Bytes>& to);

  // The bytes written, or the error recorded on the way.
  // Ends the writer: the bytes are moved out.
  Result<std::vector<uint8_t>> finish();

 private:
  std::vector<uint8_t> out_;
  Status err_;
};

}  // namespace kandro::e2ee
