#include "internal/digest/sha256.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

#include <openssl/evp.h>

namespace kandro::digest {

struct Sha256Hasher::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256Hasher::Sha256Hasher() : s_(std::make_unique<State>()) {
  s_->ctx = EVP_MD_CTX_new();
  if (s_->ctx == nullptr || EVP_DigestInit_ex(s_->ctx, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("sha256: cannot create digest context");
  }
}

Sha256Hasher::~Sha256Hasher() = default;

void Sha256Hasher::update(std::span<const uint8_t> data) {
  if (!data.empty()) (void)EVP_DigestUpdate(s_->ctx, data.data(), data.size());
}

std::string Sha256Hasher::hexDigest() const {
  // Finish a copy, so that the running state stays usable.
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  std::string out;
  if (copy != nullptr && EVP_MD_CTX_copy_ex(copy, s_->ctx) == 1 &&
      EVP_DigestFinal_ex(copy, md, &len) == 1) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
      out.push_back(kHex[md[i] >> 4]);
      out.push_back(kHex[md[i] & 0xF]);
    }
  }
  EVP_MD_CTX_free(copy);
  return out;
}

std::string sha256Hex(std::span<const uint8_t> data) {
  Sha256Hasher h;
  h.update(data);
  return h.hexDigest();
}

std::string sha256Hex(std::string_view text) {
  return sha256Hex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string fileSHA256(const std::string& path, int64_t& size) {
  size = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  Sha256Hasher h;
  std::vector<uint8_t> buf(size_t{1} << 20);
  ssize_t n;
  for (;;) {
    n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    h.update(std::span(buf.data(), static_cast<size_t>(n)));
    size += n;
  }
  ::close(fd);
  return n < 0 ? std::string() : h.hexDigest();
}

}  // namespace kandro::digest
