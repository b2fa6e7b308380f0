// A stream stored to a file and hashed with SHA-256 on a thread of its own:
// the receiving thread hands each piece over and goes back to its socket,
// and the thread behind it writes the piece and hashes it from the same
// memory, so that the file is never read back for its digest.
//
// Pieces are copied into buffers that the writer gives back once written, so
// a steady stream of pieces of one size touches no fresh memory. At most
// kMaxWaiting pieces wait to be written; `append` waits for room beyond
// that, which bounds the memory a slow disk can take.
//
// Thread safety: `append`, `flush` and `hex` from one thread (the owner);
// the writing thread is joined by the destructor, which drops the pieces
// that wait unwritten.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "internal/digest/sha256.h"

namespace kandro::digest {

class WriteBehind {
 public:
  static constexpr size_t kMaxWaiting = 8;

  // Appends to the file open as `fd` at its current offset. The stream's
  // first `start` bytes are already in the file there: they are read back
  // and hashed before the first piece. The descriptor must stay open until
  // the writer is destroyed.
  explicit WriteBehind(int fd, int64_t start = 0);
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // The next piece of the stream; `bytes` may be reused as soon as this
  // returns.
  void append(std::span<const uint8_t> bytes);
  // Waits until every piece handed over is written and hashed; false when a
  // write failed or the first bytes could not be read back, after which
  // nothing more is written.
  bool flush();
  // Waits as `flush` does and gives the digest of the whole stream, or ""
  // when it failed.
  std::string hex();

 private:
  void run(int64_t start);

  const int fd_;
  Sha256Hasher digest_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::vector<uint8_t>> waiting_;  // guarded by mu_
  std::vector<std::vector<uint8_t>> spare_;   // guarded by mu_
  bool busy_ = true;                          // guarded by mu_: a piece (or the start) is in hand
  bool failed_ = false;                       // guarded by mu_
  bool stop_ = false;                         // guarded by mu_
  std::thread thread_;
};

}  // namespace kandro::digest
