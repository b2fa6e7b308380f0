#include "internal/digest/write_behind.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kandro::digest {

namespace {

bool writeAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

WriteBehind::WriteBehind(int fd, int64_t start) : fd_(fd), thread_([this, start] { run(start); }) {}

WriteBehind::~WriteBehind() {
  {
    std::lock_guard lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void WriteBehind::append(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> piece;
  {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [this] { return waiting_.size() < kMaxWaiting; });
    if (failed_) return;
    if (!spare_.empty()) {
      piece = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  // A recycled buffer already holds a piece's worth of written memory: only
  // a larger piece than any before grows it.
  if (piece.capacity() < bytes.size()) piece.reserve(bytes.size());
  piece.resize(bytes.size());
  if (!bytes.empty()) std::memcpy(piece.data(), bytes.data(), bytes.size());
  {
    std::lock_guard lk(mu_);
    waiting_.push_back(std::move(piece));
  }
  cv_.notify_all();
}

void WriteBehind::run(int64_t start) {
  // The bytes already stored: read back once, in blocks, for the digest.
  constexpr int64_t kBlock = int64_t{1} << 20;
  bool ok = true;
  if (start > 0) {
    std::vector<uint8_t> buf(static_cast<size_t>(std::min(start, kBlock)));
    for (int64_t at = 0; at < start && ok;) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(start - at, kBlock));
      ssize_t n;
      do {
        n = ::pread(fd_, buf.data(), want, at);
      } while (n < 0 && errno == EINTR);
      ok = n > 0;
      if (ok) {
        digest_.update(std::span(buf.data(), static_cast<size_t>(n)));
        at += n;
      }
    }
  }
  std::unique_lock lk(mu_);
  failed_ = !ok;
  busy_ = false;
  cv_.notify_all();
  for (;;) {
    cv_.wait(lk, [this] { return stop_ || !waiting_.empty(); });
    if (stop_) return;
    std::vector<uint8_t> piece = std::move(waiting_.front());
    waiting_.pop_front();
    busy_ = true;
    const bool skip = failed_;
    lk.unlock();
    bool written = false;
    if (!skip) {
      written = writeAll(fd_, piece.data(), piece.size());
      if (written) digest_.update(piece);
    }
    lk.lock();
    if (!written) failed_ = true;
    busy_ = false;
    spare_.push_back(std::move(piece));
    cv_.notify_all();
  }
}

bool WriteBehind::flush() {
  std::unique_lock lk(mu_);
  cv_.wait(lk, [this] { return waiting_.empty() && !busy_; });
  return !failed_;
}

std::string WriteBehind::hex() {
  if (!flush()) return std::string();
  return digest_.hexDigest();
}

}  // namespace kandro::digest
