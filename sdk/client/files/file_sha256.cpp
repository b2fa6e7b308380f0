#include "sdk/client/files/file_sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace kandro::client {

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

}  // namespace kandro::client
