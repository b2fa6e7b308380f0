// Received stream bytes not yet taken by the reader: appended at the back,
// read from the front with plain copies.
//
// Thread safety: none; the connection guards it with its mutex.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace kandro::transport::quic {

class StreamBuffer {
 public:
  size_t size() const { return bytes_.size() - head_; }
  bool empty() const { return size() == 0; }

  void append(const uint8_t* data, size_t n) {
    if (n == 0) return;
    // The bytes already read are dropped before the buffer would grow.
    if (head_ > 0 && bytes_.size() + n > bytes_.capacity()) compact();
    bytes_.insert(bytes_.end(), data, data + n);
  }

  // Copies up to dst.size() bytes to dst and drops them; answers how many.
  size_t read(std::span<uint8_t> dst) {
    const size_t n = std::min(dst.size(), size());
    if (n == 0) return 0;
    std::memcpy(dst.data(), bytes_.data() + head_, n);
    head_ += n;
    if (head_ == bytes_.size()) {
      bytes_.clear();
      head_ = 0;
    }
    return n;
  }

  // Appends every byte to `out` and empties the buffer; answers how many.
  size_t takeAll(std::vector<uint8_t>& out) {
    const size_t n = size();
    out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_), bytes_.end());
    bytes_.clear();
    head_ = 0;
    return n;
  }

 private:
  void compact() {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }

  std::vector<uint8_t> bytes_;
  size_t head_ = 0;  // bytes_[0, head_) were read
};

}  // namespace kandro::transport::quic
