#include "testing/service/file_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <openssl/evp.h>

namespace kandro::testing {

StreamDigest::StreamDigest() : ctx_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr);
}

StreamDigest::~StreamDigest() { EVP_MD_CTX_free(ctx_); }

void StreamDigest::update(const void* p, size_t n) { EVP_DigestUpdate(ctx_, p, n); }

std::string StreamDigest::hex() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx_, md, &len);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(kHex[md[i] >> 4]);
    out.push_back(kHex[md[i] & 0xF]);
  }
  return out;
}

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
    written_ = std::max(written_, bytes);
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
    if (n > 0) digest_.update(buf.data(), static_cast<size_t>(n));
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
  return digest_.hex();
}

std::string fileSHA256(const std::string& path, int64_t& size) {
  StreamDigest h;
  size = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<uint8_t> buf(1 << 20);
  for (ssize_t n; fd >= 0 && (n = ::read(fd, buf.data(), buf.size())) > 0;) {
    h.update(buf.data(), static_cast<size_t>(n));
    size += n;
  }
  if (fd >= 0) ::close(fd);
  return h.hex();
}

}  // namespace kandro::testing
