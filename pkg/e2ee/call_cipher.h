// The call media cipher: every audio frame and every video unit of one wire
// stream sealed on its own under a key derived from the sending side's call
// key.
//
// Audio and video have separate AES-256-GCM keys (HKDF-SHA256 of the call key
// with the call-media label, the stream and the kind). A unit's nonce is four
// zero bytes, the stream and the unit's sequence number; its additional data
// binds the frame type, the stream, the sequence number and the presentation
// time. Neither travels: the receiver rebuilds both from the unit's header.
//
// Nonce guard: the nonce holds only 32 bits of sequence, so once 2^32 units
// of one kind have been sealed under a key the sequence has gone full circle
// and the next nonce would repeat, which would expose GCM's authentication
// key. From then on Seal refuses with ErrCallKeyUsedUp and the call needs a
// new call key. The guard counts units; it cannot tell when a caller hands the
// same sequence number twice, which the caller's counter must prevent.
//
// Thread safety: the keys never change after NewCallCipher; the guard's
// counters are atomic, so one cipher may seal and open from several threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "internal/errors/error.h"
#include "internal/errors/result.h"
#include "pkg/e2ee/aead.h"

namespace kandro::e2ee {

KANDRO_SENTINEL inline const Error ErrCallKeyUsedUp =
    errors::sentinel("e2ee: call key used up, the media sequence would repeat");

inline constexpr uint16_t kAudioFrameType = 74;
inline constexpr uint16_t kVideoFrameType = 75;

class CallCipher {
 public:
  // Units of one kind that one key may seal: every 32-bit sequence once.
  static constexpr uint64_t kMaxUnitsPerKey = uint64_t{1} << 32;

  uint32_t stream() const { return state_->stream; }

  // Appends the sealed unit (16 bytes longer than the plaintext) to `dst`; a
  // `dst` with room for it does not reallocate. `video` picks the video key.
  // ErrCallKeyUsedUp once the key's sequence space is spent; `dst` is
  // unchanged on failure.
  Status Seal(std::vector<uint8_t>& dst, bool video, uint16_t frameType, uint32_t seq, uint32_t pts,
              std::span<const uint8_t> plaintext) const;
  // Appends the plaintext to `dst`; "e2ee: cannot decrypt" (and nothing
  // appended) when the unit does not authenticate under these values.
  Status Open(std::vector<uint8_t>& dst, bool video, uint16_t frameType, uint32_t seq, uint32_t pts,
              std::span<const uint8_t> sealed) const;

 private:
  friend Result<CallCipher> NewCallCipher(std::span<const uint8_t> key, uint32_t stream);
  friend Result<CallCipher> newCallCipherWithLimit(std::span<const uint8_t> key, uint32_t stream,
                                                   uint64_t limit);
  struct Kind {
    explicit Kind(AEAD a) : aead(std::move(a)) {}
    AEAD aead;
    mutable std::atomic<uint64_t> sealed{0};
  };
  struct State {
    uint32_t stream;
    uint64_t limit;
    Kind audio;
    Kind video;
  };
  explicit CallCipher(std::unique_ptr<State> state) : state_(std::move(state)) {}
  std::unique_ptr<State> state_;
};

// "e2ee: malformed data" unless the key is 32 bytes.
Result<CallCipher> NewCallCipher(std::span<const uint8_t> key, uint32_t stream);

// NewCallCipher with the nonce guard refusing after `limit` units per kind
// instead of 2^32, so tests can reach it.
Result<CallCipher> newCallCipherWithLimit(std::span<const uint8_t> key, uint32_t stream,
                                          uint64_t limit);

}  // namespace kandro::e2ee
