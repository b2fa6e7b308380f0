// A running SHA-256 over bytes fed in order, for the digests of uploads and
// downloads. Thread safety: none; its owner's mutex guards it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kandro::client {

class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  void update(std::span<const uint8_t> data);
  // The digest of everything fed so far, as 64 lower-case hex digits; the
  // hasher can go on being fed afterwards.
  std::string hexDigest() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The lower-case hex SHA-256 of `data`.
std::string sha256Hex(std::span<const uint8_t> data);

}  // namespace kandro::client
