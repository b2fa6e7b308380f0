// The sender-key ratchet: a random key id and a one-way HMAC chain whose
// positions (iterations) each yield one AES-256-GCM key and nonce.
//
// The chain key of iteration i+1 is hmacOf(key_i, 0x02); the message key of a
// position is HKDF-SHA256 of hmacOf(key_i, 0x01) with the message-key label.
// A key therefore opens its own and later iterations only.
//
// Thread safety: ChainKey and SenderKey are plain values with no lock; the
// owner of a SenderKey serialises every call that can change it (advance,
// Seal, a commit of keyAt, Open).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include <nlohmann/json_fwd.hpp>

#include "internal/errors/result.h"
#include "pkg/e2ee/aead.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/envelope.h"
#include "pkg/e2ee/primitives/secret_bytes.h"

namespace kandro::e2ee {

inline constexpr size_t kChainKeySize = 32;
inline constexpr size_t kKeyIdSize = 8;
inline constexpr size_t kDeviceIdSize = 8;
// Skip limits for lookups ahead of the receiver's position.
inline constexpr uint32_t kMaxSkipUnsigned = 2000;
inline constexpr uint32_t kMaxSkipSigned = 200000;

// HMAC-SHA256 keyed with `key` over the single byte `b`.
std::array<uint8_t, 32> hmacOf(std::span<const uint8_t> key, uint8_t b);

struct MessageKey {
  SecretBytes key;                // 32 bytes
  std::array<uint8_t, 12> nonce;  // GCM nonce
};

// The keys of one chain position in fixed storage, wiped on destruction: what
// the seal and open paths use instead of MessageKey, so that they allocate
// nothing for keys.
struct PositionKeys {
  std::array<uint8_t, 32> key{};    // AES-256-GCM key
  std::array<uint8_t, 12> nonce{};  // GCM nonce
  std::array<uint8_t, 32> chain{};  // lookup: the chain key it stepped to
  std::array<uint8_t, 32> next{};   // the chain key of the following position
  PositionKeys() = default;
  PositionKeys(const PositionKeys&) = delete;
  PositionKeys& operator=(const PositionKeys&) = delete;
  ~PositionKeys();
};

// The keys of one chain position derived ahead of need, kept by a SenderKey
// between messages: derivations run two positions at a time (side by side
// they cost little more than one), and the second waits here for the next
// message. Entries are found by iteration and chain key together, so a Next
// changed in any other way never meets a stale entry. Copies start empty;
// the bytes are wiped when replaced or destroyed.
class KeysAhead {
 public:
  KeysAhead() = default;
  KeysAhead(const KeysAhead&) {}
  KeysAhead& operator=(const KeysAhead&);
  ~KeysAhead();

  // The keys of position `iter` whose chain key is `chain` into `out` (key,
  // nonce and next), emptying the entry; false when it holds another one.
  bool take(uint32_t iter, std::span<const uint8_t> chain, PositionKeys& out);
  // Holds `keys` (key, nonce and next) of position `iter`, chain key `chain`.
  void keep(uint32_t iter, std::span<const uint8_t> chain, const PositionKeys& keys);

 private:
  void clear();
  bool held_ = false;
  uint32_t iter_ = 0;
  std::array<uint8_t, 32> chain_{};
  std::array<uint8_t, 32> key_{};
  std::array<uint8_t, 12> nonce_{};
  std::array<uint8_t, 32> next_{};
};

// One position of a hash chain. JSON: {"key": ..., "i": ...}.
struct ChainKey {
  Bytes Key;          // chain key at this position, 32 bytes
  uint32_t Iter = 0;  // the iteration whose message key Key yields

  // The message key of this position; depends only on Key.
  MessageKey messageKey() const;
};

// The chain stepped forward to `target`; unchanged when target <= chain.Iter.
ChainKey ChainAt(const ChainKey& chain, uint32_t target);

struct SenderKey;

// What keyAt found, and the action that moves the receiver's copy past the
// iteration once the message it belongs to has opened. The commit refers to the
// SenderKey it came from, which must outlive it and must not be replaced in
// between (the caller holds the owner's lock for the whole open).
class SenderKeyCommit {
 public:
  SenderKeyCommit(SenderKey* key, uint32_t iteration, Bytes chainKey)
      : key_(key), iteration_(iteration), chainKey_(std::move(chainKey)) {}
  // When the copy's Next is at or below the iteration, Next becomes the
  // position after it; otherwise nothing changes. First never moves.
  void operator()() const;

 private:
  SenderKey* key_;
  uint32_t iteration_;
  Bytes chainKey_;
};

struct KeyAtResult {
  MessageKey messageKey;
  SenderKeyCommit commit;
};

class SigningKey;

// One sender key of one sending device. JSON: {"k": ..., "first": ..., "next": ...}.
// Invariants: First.Iter <= Next.Iter; both chain keys are 32 bytes.
struct SenderKey {
  Bytes KeyID;     // 8 random bytes
  ChainKey First;  // earliest position this copy can still open
  ChainKey Next;   // owner: the next position to seal; receiver: after the newest opened
  // The cipher context of this chain's seals and opens, kept between
  // messages. Not part of the key's value: copies start without one and JSON
  // leaves it out. It holds no key that First cannot derive.
  GcmContext cipher{};
  // The keys of the position after Next's, derived with Next's (KeysAhead).
  // Not part of the value either; it holds no key that Next cannot derive,
  // or that First could not once Next moved on.
  KeysAhead ahead{};

  // The owner's step: the message key of Next, then Next moves one step.
  struct Advanced {
    uint32_t iteration;
    MessageKey messageKey;
  };
  Advanced advance();

  // The receiver's lookup. Changes nothing; run the returned commit after the
  // message authenticated. Errors: "e2ee: message is older than the sender
  // key held" below First, "e2ee: message too far ahead of the sender key"
  // more than maxSkip above Next or, below Next, more than maxSkip above
  // First (the chain is stepped again from First there, bounded alike).
  Result<KeyAtResult> keyAt(uint32_t iteration, uint32_t maxSkip);

  // advance() into `out`; returns the iteration whose message key it holds.
  uint32_t advanceInto(PositionKeys& out);
  // keyAt() into `out`; errors as keyAt. Changes nothing. Returns the chain
  // key at `iteration`: a view of out.chain, or of First's or Next's key when
  // the iteration is theirs (valid until this key changes).
  Result<std::span<const uint8_t>> lookup(uint32_t iteration, uint32_t maxSkip,
                                          PositionKeys& out) const;
  // keyAt's commit, given the chain key after `iteration` (lookup's
  // out.next).
  void commitAt(uint32_t iteration, std::span<const uint8_t> nextChainKey);
  // The keys of Next's position into `out` (key, nonce and next), the same
  // as lookup(Next.Iter, ...) gives; Next stays. Taken from `ahead` when it
  // holds them, else derived together with the following position's, which
  // `ahead` then keeps.
  void keysAtNext(PositionKeys& out);

  // Seals one message (message_seal.cpp). With a signing key the sealed
  // body carries an Ed25519 signature and the envelope is marked signed.
  Result<SealedMessage> Seal(const Bytes& device, const Context& context,
                             std::span<const uint8_t> head, std::span<const uint8_t> body,
                             const SigningKey* signingKey);
  // Opens one message; the key moves only after it authenticated and unpadded.
  Result<OpenedMessage> Open(const Envelope& envelope, const Context& context,
                             std::span<const uint8_t> sealed,
                             std::span<const uint8_t> signerPublicKey, bool signedExpected);
};

// A fresh sender key at iteration 0 from the random source: a 32-byte chain key
// and an 8-byte key id. Fails only when the random source does.
Result<SenderKey> NewSenderKey();

void to_json(nlohmann::ordered_json& j, const ChainKey& c);
void from_json(const nlohmann::json& j, ChainKey& c);
void to_json(nlohmann::ordered_json& j, const SenderKey& k);
void from_json(const nlohmann::json& j, SenderKey& k);

}  // namespace kandro::e2ee
