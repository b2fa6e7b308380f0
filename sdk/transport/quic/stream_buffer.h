// Received stream bytes not yet taken by the reader: a ring that the io
// thread appends to at the back and the reader takes from at the front, each
// byte copied once in and once out. The ring doubles when an append does not
// fit and never moves bytes otherwise, so a reader that lags a full receive
// window behind costs no more per byte than one that keeps up.
//
// Thread safety: none; the connection guards it with its mutex.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace kandro::transport::quic {

class StreamBuffer {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void append(const uint8_t* data, size_t n) {
    if (n == 0) return;
    if (size_ + n > cap_) grow(size_ + n);
    const size_t tail = wrap(head_ + size_);
    const size_t first = std::min(n, cap_ - tail);
    std::memcpy(buf_.get() + tail, data, first);
    std::memcpy(buf_.get(), data + first, n - first);
    size_ += n;
  }

  // Copies up to dst.size() bytes to dst and drops them; answers how many.
  size_t read(std::span<uint8_t> dst) {
    const size_t n = std::min(dst.size(), size_);
    if (n == 0) return 0;
    copyOut(dst.data(), n);
    drop(n);
    return n;
  }

  // Appends every byte to `out` and empties the buffer; answers how many.
  size_t takeAll(std::vector<uint8_t>& out) {
    const size_t n = size_;
    if (n == 0) return 0;
    const size_t at = out.size();
    out.resize(at + n);
    copyOut(out.data() + at, n);
    drop(n);
    return n;
  }

 private:
  static constexpr size_t kInitialCapacity = 64 * 1024;

  // The first n bytes from the front, which may wrap past the end.
  void copyOut(uint8_t* dst, size_t n) const {
    const size_t first = std::min(n, cap_ - head_);
    std::memcpy(dst, buf_.get() + head_, first);
    std::memcpy(dst + first, buf_.get(), n - first);
  }

  // A position at most one ring past the end, brought back into the ring.
  size_t wrap(size_t at) const { return at >= cap_ ? at - cap_ : at; }

  void drop(size_t n) {
    size_ -= n;
    head_ = size_ == 0 ? 0 : wrap(head_ + n);
  }

  void grow(size_t need) {
    size_t cap = std::max(cap_ * 2, kInitialCapacity);
    while (cap < need) cap *= 2;
    std::unique_ptr<uint8_t[]> next(new uint8_t[cap]);
    if (size_ > 0) copyOut(next.get(), size_);
    buf_ = std::move(next);
    cap_ = cap;
    head_ = 0;
  }

  std::unique_ptr<uint8_t[]> buf_;
  size_t cap_ = 0;
  size_t head_ = 0;  // where the oldest unread byte is
  size_t size_ = 0;
};

}  // namespace kandro::transport::quic
