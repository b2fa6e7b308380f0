// AES-256-GCM with the standard 12-byte nonce and 16-byte tag.
//
// AEAD holds a key and makes a cipher context per call. GcmContext keeps one
// context and re-keys it for each call, for owners that seal or open many
// messages or chunks in a row (a sender-key chain, a file stream). Both run
// on the cipher functions of the OpenSSL provider that serves AES-256-GCM,
// looked up once per process (aead.cpp tells why).
//
// Thread safety: AEAD is immutable after newAEAD; one instance may seal and
// open from several threads at once (each call uses its own OpenSSL context).
// The key is wiped when the last copy goes. A GcmContext serves one call at a
// time; its owner serialises them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/e2ee/primitives/secret_bytes.h"

namespace kandro::e2ee {

// One reusable AES-256-GCM cipher context. Each call takes the 32-byte key
// and the 12-byte nonce; the algorithm is looked up once per process and the
// context is allocated on first use, so steady use allocates nothing. After a
// call the context still holds that call's key schedule: the owner must hold
// the key itself at least as long (the context is wiped when it goes).
// Copies start with no context; errors and output rules are AEAD's.
class GcmContext {
 public:
  static constexpr size_t kTagSize = 16;

  GcmContext();
  GcmContext(const GcmContext&);
  GcmContext& operator=(const GcmContext&);
  GcmContext(GcmContext&&) noexcept;
  GcmContext& operator=(GcmContext&&) noexcept;
  ~GcmContext();

  // Seals `plaintext` into `out`, which holds exactly plaintext and tag and
  // may start at the plaintext's first byte (sealing in place). On failure
  // `out` is wiped.
  Status seal(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
              std::span<const uint8_t> plaintext, std::span<uint8_t> out,
              std::span<const uint8_t> aad);
  // Opens ciphertext-and-tag into `out`, which holds the ciphertext's length
  // and may start at the sealed bytes' first byte. On failure `out` is wiped.
  Status open(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
              std::span<const uint8_t> sealed, std::span<uint8_t> out,
              std::span<const uint8_t> aad);

  // For many calls under one key (the chunks of a file): keys the context
  // once, after which the calls below take only a nonce and skip the key
  // schedule. The calls above replace the key. "e2ee: malformed data" for a
  // key that is not 32 bytes.
  Status setKey(std::span<const uint8_t> key);
  // Whether the context holds a key from setKey; copies and moved-from
  // contexts hold none.
  bool keyed() const { return keyed_; }
  // seal and open under the key of setKey; "e2ee: aes-gcm failed" without one.
  Status seal(std::span<const uint8_t> nonce, std::span<const uint8_t> plaintext,
              std::span<uint8_t> out, std::span<const uint8_t> aad);
  Status open(std::span<const uint8_t> nonce, std::span<const uint8_t> sealed,
              std::span<uint8_t> out, std::span<const uint8_t> aad);

 private:
  struct Free {
    void operator()(void* c) const;
  };
  // Sets the nonce, and the key unless it is empty, for one call; false on
  // an OpenSSL failure.
  bool start(std::span<const uint8_t> key, std::span<const uint8_t> nonce, int encrypt);
  Status sealWith(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                  std::span<const uint8_t> plaintext, std::span<uint8_t> out,
                  std::span<const uint8_t> aad);
  Status openWith(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                  std::span<const uint8_t> sealed, std::span<uint8_t> out,
                  std::span<const uint8_t> aad);
  std::unique_ptr<void, Free> ctx_;  // the provider's cipher context
  bool keyed_ = false;
};

class AEAD {
 public:
  static constexpr size_t kKeySize = 32;
  static constexpr size_t kNonceSize = 12;
  static constexpr size_t kTagSize = 16;

  // Ciphertext followed by the tag. "e2ee: malformed data" for a nonce that is
  // not 12 bytes.
  Result<std::vector<uint8_t>> seal(std::span<const uint8_t> nonce,
                                    std::span<const uint8_t> plaintext,
                                    std::span<const uint8_t> aad) const;
  // Encrypts `buffer` in place and appends the tag, so a buffer made with
  // spare capacity never moves.
  Status sealInPlace(std::span<const uint8_t> nonce, std::vector<uint8_t>& buffer,
                     std::span<const uint8_t> aad) const;
  // Appends the sealing of `plaintext` (ciphertext, then tag) to `dst`,
  // leaving what `dst` held before untouched; a `dst` with room for
  // plaintext and tag does not reallocate. On failure `dst` is as it was.
  // `plaintext` must not point into `dst` (growing it may move its bytes).
  Status sealAppend(std::span<const uint8_t> nonce, std::vector<uint8_t>& dst,
                    std::span<const uint8_t> plaintext, std::span<const uint8_t> aad) const;
  // Appends the plaintext of ciphertext-and-tag to `dst`; on any failure
  // `dst` is as it was and no unauthenticated byte is left in it. `sealed`
  // must not point into `dst`.
  Status openAppend(std::span<const uint8_t> nonce, std::vector<uint8_t>& dst,
                    std::span<const uint8_t> sealed, std::span<const uint8_t> aad) const;
  // The plaintext of ciphertext-and-tag; "e2ee: cannot decrypt" when the tag
  // does not verify or the input is shorter than a tag, "e2ee: malformed data"
  // for a nonce that is not 12 bytes.
  Result<std::vector<uint8_t>> open(std::span<const uint8_t> nonce, std::span<const uint8_t> sealed,
                                    std::span<const uint8_t> aad) const;
  // Opens ciphertext-and-tag in place: the plaintext replaces the ciphertext
  // at the front of `sealed` and its length is returned. On failure the
  // buffer is wiped; errors as for open.
  Result<size_t> openInPlace(std::span<const uint8_t> nonce, std::span<uint8_t> sealed,
                             std::span<const uint8_t> aad) const;

 private:
  friend Result<AEAD> newAEAD(std::span<const uint8_t> key);
  explicit AEAD(SecretBytes key) : key_(std::move(key)) {}
  SecretBytes key_;
};

// "e2ee: malformed data" unless the key is exactly 32 bytes.
Result<AEAD> newAEAD(std::span<const uint8_t> key);

}  // namespace kandro::e2ee
