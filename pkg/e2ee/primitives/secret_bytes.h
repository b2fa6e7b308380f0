// Secret byte buffers and constant-time comparison.
//
// SecretBytes owns key material: it is wiped (with a store the compiler cannot
// drop) when destroyed, cleared or overwritten by assignment. Compare secrets
// only with constantTimeEqual, whose time depends on the lengths alone.
// Thread safety: a value type; a const instance may be read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include <openssl/crypto.h>

namespace kandro::e2ee {

// True when both ranges have the same length and the same bytes. Runs in time
// that depends only on the lengths.
inline bool constantTimeEqual(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Overwrites the range with zeros in a way the optimiser keeps.
inline void wipe(std::span<uint8_t> bytes) {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

// Overwrites a small fixed-size value (key scratch on the per-message paths)
// with zeros. The stores are inlined; the empty asm statement that takes the
// value's address and clobbers memory keeps the optimiser from dropping them.
template <typename T>
inline void wipeValue(T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memset(&value, 0, sizeof value);
  __asm__ __volatile__("" : : "r"(&value) : "memory");
}

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(size_t size) : bytes_(size, 0) {}
  explicit SecretBytes(std::span<const uint8_t> from) : bytes_(from.begin(), from.end()) {}
  SecretBytes(const SecretBytes& o) : bytes_(o.bytes_) {}
  SecretBytes(SecretBytes&& o) noexcept : bytes_(std::move(o.bytes_)) { o.bytes_.clear(); }
  SecretBytes& operator=(const SecretBytes& o) {
    if (this != &o) {
      clear();
      bytes_ = o.bytes_;
    }
    return *this;
  }
  SecretBytes& operator=(SecretBytes&& o) noexcept {
    if (this != &o) {
      clear();
      bytes_ = std::move(o.bytes_);
      o.bytes_.clear();
    }
    return *this;
  }
  ~SecretBytes() { clear(); }

  void clear() {
    wipe(bytes_);
    bytes_.clear();
  }

  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  std::span<uint8_t> span() { return bytes_; }
  std::span<const uint8_t> span() const { return bytes_; }
  uint8_t& operator[](size_t i) { return bytes_[i]; }
  const uint8_t& operator[](size_t i) const { return bytes_[i]; }

  // A plain copy for APIs that take ordinary bytes; the caller wipes it.
  std::vector<uint8_t> copyOut() const { return bytes_; }

  friend bool operator==(const SecretBytes& a, const SecretBytes& b) {
    return constantTimeEqual(a.bytes_, b.bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace kandro::e2ee
