// Short-authentication-string primitives: the commitment to an ephemeral key,
// the secret both sides of a run agree on, the six pieces shown to the users
// and the MAC by which each side proves it computed the same secret.
//
// The secret (okm) is 64 bytes: bytes 0..11 give the pieces, 32..63 key the
// MAC. Every value is bound to both users, account keys, device ids and
// ephemeral keys, always written in A/B order.
//
// Thread safety: SASRun and SASPiece are plain values; SASKey is immutable
// after creation and may be used from several threads; all functions are pure.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/primitives/secret_bytes.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace kandro::e2ee {

inline constexpr size_t kSasIdSize = 16;
inline constexpr size_t kSasKeySize = 32;
inline constexpr size_t kSasSecretSize = 64;
inline constexpr size_t kSasPieces = 6;

// An ephemeral X25519 key pair (RFC 7748).
class SASKey {
 public:
  // The key pair of a 32-byte private key; "e2ee: malformed data" otherwise.
  static Result<SASKey> fromPrivate(std::span<const uint8_t> privateKey);
  // The 32-byte public key.
  const Bytes& Public() const { return public_; }
  // The raw X25519 agreement with `peerKey`; "e2ee: malformed data" for a key
  // that is not 32 bytes or an all-zero result (a low-order peer key).
  Result<SecretBytes> agree(std::span<const uint8_t> peerKey) const;

 private:
  SASKey(std::shared_ptr<EVP_PKEY> key, Bytes pub)
      : key_(std::move(key)), public_(std::move(pub)) {}
  std::shared_ptr<EVP_PKEY> key_;
  Bytes public_;
};

// A fresh ephemeral key pair; fails only when the random source does.
Result<SASKey> NewSASKey();
// 16 fresh random bytes: a run id. Fails only when the random source does.
Result<Bytes> NewID();
// SHA-256 of the commit label, id and key, without lengths.
Bytes SASCommit(std::span<const uint8_t> id, std::span<const uint8_t> key);

// One shown symbol: one of six shapes (Kind 0..5) in one of eight colours
// (Colour 0..7). JSON: {"k": ..., "c": ...}.
struct SASPiece {
  uint8_t Kind = 0;
  uint8_t Colour = 0;
  friend bool operator==(const SASPiece&, const SASPiece&) = default;
};

// The six pieces of a 64-byte secret; "e2ee: malformed data" for another size.
Result<std::array<SASPiece, kSasPieces>> SASPiecesOf(std::span<const uint8_t> okm);

// One run, the same on both sides (side A is the device that started it).
struct SASRun {
  Bytes ID;  // 16
  std::string UserA;
  std::string UserB;
  Bytes AccountA;  // 32
  Bytes AccountB;  // 32
  Bytes DeviceA;   // 8
  Bytes DeviceB;   // 8
  Bytes KeyA;      // 32, side A's ephemeral public key
  Bytes KeyB;      // 32, side B's ephemeral public key

  // All sizes as above and neither user empty.
  bool check() const;
  // The 64-byte secret from this side's private key and the other side's
  // public key. "e2ee: malformed data" for a run failing check, a bad peer key
  // or a low-order agreement; "e2ee: field too long" for a user over 65,535
  // bytes.
  Result<SecretBytes> Secret(const SASKey& priv, std::span<const uint8_t> peerKey) const;
  // The MAC of the side with `user` and 8-byte `device` over the run.
  Result<Bytes> Mac(std::span<const uint8_t> okm, std::string_view user,
                    std::span<const uint8_t> device) const;
  // True only when `mac` equals Mac(okm, user, device), compared in constant time.
  bool MacOK(std::span<const uint8_t> okm, std::string_view user, std::span<const uint8_t> device,
             std::span<const uint8_t> mac) const;
};

void to_json(nlohmann::ordered_json& j, const SASPiece& p);
void from_json(const nlohmann::json& j, SASPiece& p);

}  // namespace kandro::e2ee
