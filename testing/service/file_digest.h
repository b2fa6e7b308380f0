// SHA-256 digests of stored files, as lower-case hex.
//
// `StreamDigest` hashes the bytes it is given. `TrailingDigest` hashes a file
// that another thread is writing, on a thread of its own: the writer only
// says how far the file is written, so that a busy io thread does not pay for
// the hash of every upload it stores.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct evp_md_ctx_st;

namespace kandro::testing {

class StreamDigest {
 public:
  StreamDigest();
  ~StreamDigest();
  StreamDigest(const StreamDigest&) = delete;
  StreamDigest& operator=(const StreamDigest&) = delete;
  void update(const void* p, size_t n);
  // The digest of everything given; call once.
  std::string hex();

 private:
  evp_md_ctx_st* ctx_;
};

class TrailingDigest {
 public:
  // Hashes the file open as `fd` from its start; the descriptor must stay
  // open until the digest is destroyed.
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
  StreamDigest digest_;
  std::mutex mu_;
  std::condition_variable cv_;
  int64_t written_ = 0;  // guarded by mu_
  int64_t hashed_ = 0;   // guarded by mu_
  bool failed_ = false;  // guarded by mu_
  bool stop_ = false;    // guarded by mu_
  std::thread thread_;
};

// The digest and size of the file at `path`.
std::string fileSHA256(const std::string& path, int64_t& size);

}  // namespace kandro::testing
