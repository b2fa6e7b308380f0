#include "pkg/e2ee/file_io.h"

#include <algorithm>

#include "pkg/e2ee/errors.h"

namespace kandro::e2ee {

ReadResult SpanReaderAt::ReadAt(std::span<uint8_t> p, int64_t offset) {
  if (offset < 0) return {0, ErrMalformed};
  if (static_cast<uint64_t>(offset) >= bytes_.size()) {
    return {0, p.empty() ? okStatus() : ErrEndOfInput};
  }
  const auto start = static_cast<size_t>(offset);
  const size_t n = std::min(p.size(), bytes_.size() - start);
  std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(start), n, p.begin());
  return {n, n < p.size() ? ErrEndOfInput : okStatus()};
}

std::optional<std::span<const uint8_t>> SpanReaderAt::ViewAt(int64_t offset, size_t n) {
  if (offset < 0 || static_cast<uint64_t>(offset) > bytes_.size() ||
      n > bytes_.size() - static_cast<size_t>(offset)) {
    return std::nullopt;
  }
  return bytes_.subspan(static_cast<size_t>(offset), n);
}

ReadResult SpanReader::Read(std::span<uint8_t> p) {
  if (p.empty()) return {};
  if (pos_ >= bytes_.size()) return {0, ErrEndOfInput};
  const size_t n = std::min(p.size(), bytes_.size() - pos_);
  std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(pos_), n, p.begin());
  pos_ += n;
  return {n, okStatus()};
}

std::optional<std::span<const uint8_t>> SpanReader::View(size_t n) {
  const size_t start = std::min(pos_, bytes_.size());
  const size_t got = std::min(n, bytes_.size() - start);
  pos_ = start + got;
  return bytes_.subspan(start, got);
}

Status VectorWriter::Write(std::span<const uint8_t> p) {
  bytes_.insert(bytes_.end(), p.begin(), p.end());
  return okStatus();
}

Status readAll(Reader& r, std::vector<uint8_t>& out) {
  constexpr size_t kStep = 32 * 1024;
  for (;;) {
    const size_t have = out.size();
    out.resize(have + kStep);
    ReadResult got = r.Read(std::span<uint8_t>(out).subspan(have));
    out.resize(have + got.n);
    if (errors::is(got.err, ErrEndOfInput)) return okStatus();
    if (!got.err.ok()) return got.err;
  }
}

}  // namespace kandro::e2ee
