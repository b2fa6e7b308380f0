// SHA-256 digests as lower-case hex: a running hasher over bytes fed in
// order, the digest of one buffer, and the digest of a whole file.
//
// Thread safety: a hasher is used by one thread at a time; distinct hashers
// are independent.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kandro::digest {

class Sha256Hasher {
 public:
  // Throws std::runtime_error when the digest context cannot be made.
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  void update(std::span<const uint8_t> data);
  // The digest of everything fed so far, as 64 hex digits; the hasher can go
  // on being fed afterwards.
  std::string hexDigest() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

std::string sha256Hex(std::span<const uint8_t> data);
std::string sha256Hex(std::string_view text);

// The digest and size of the file at `path`; "" (and the bytes read so far as
// the size) when it cannot be opened or read to its end.
std::string fileSHA256(const std::string& path, int64_t& size);

}  // namespace kandro::digest
