#include "internal/digest/trailing_digest.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kandro::digest {

TrailingDigest::TrailingDigest(int fd) : fd_(fd), thread_([this] { run(); }) {}

TrailingDigest::~TrailingDigest() {
  {
    std::lock_guard lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void TrailingDigest::writtenUpTo(int64_t bytes) {
  {
    std::lock_guard lk(mu_);
    if (bytes <= written_) return;
    written_ = bytes;
  }
  cv_.notify_all();
}

void TrailingDigest::run() {
  constexpr int64_t kBlock = int64_t{1} << 20;
  std::vector<uint8_t> buf(static_cast<size_t>(kBlock));
  std::unique_lock lk(mu_);
  for (;;) {
    cv_.wait(lk, [this] { return stop_ || hashed_ < written_; });
    if (stop_) return;
    const int64_t at = hashed_;
    const int64_t want = std::min(written_ - at, kBlock);
    lk.unlock();
    ssize_t n;
    do {
      n = ::pread(fd_, buf.data(), static_cast<size_t>(want), at);
    } while (n < 0 && errno == EINTR);
    if (n > 0) digest_.update(std::span(buf.data(), static_cast<size_t>(n)));
    lk.lock();
    if (n <= 0) {
      failed_ = true;
      cv_.notify_all();
      return;
    }
    hashed_ += n;
    if (hashed_ == written_) cv_.notify_all();
  }
}

std::string TrailingDigest::hex() {
  std::unique_lock lk(mu_);
  cv_.wait(lk, [this] { return failed_ || hashed_ == written_; });
  if (failed_) return std::string();
  return digest_.hexDigest();
}

}  // namespace kandro::digest
