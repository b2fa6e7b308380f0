// The SHA-256 of a file that another thread is writing, hashed on a thread
// of its own: the writer only says how far the file is written and reads
// back nothing, so that a busy receiving thread does not pay for the hash of
// every byte it stores.
//
// Thread safety: `writtenUpTo` from the writer, `hex` from any one thread;
// the hashing thread is joined by the destructor.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "internal/digest/sha256.h"

namespace kandro::digest {

class TrailingDigest {
 public:
  // Hashes the file open as `fd` (readable) from its start; the descriptor
  // must stay open until the digest is destroyed.
  explicit TrailingDigest(int fd);
  ~TrailingDigest();
  TrailingDigest(const TrailingDigest&) = delete;
  TrailingDigest& operator=(const TrailingDigest&) = delete;

  // The file's first `bytes` bytes are written and stay as they are.
  void writtenUpTo(int64_t bytes);
  // Waits until the bytes last reported are hashed and gives their digest;
  // call once. A file that could not be read back gives "".
  std::string hex();

 private:
  void run();

  const int fd_;
  Sha256Hasher digest_;
  std::mutex mu_;
  std::condition_variable cv_;
  int64_t written_ = 0;  // guarded by mu_
  int64_t hashed_ = 0;   // guarded by mu_
  bool failed_ = false;  // guarded by mu_
  bool stop_ = false;    // guarded by mu_
  std::thread thread_;
};

}  // namespace kandro::digest
