#include "pkg/e2ee/call_cipher.h"

#include <array>

#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/open_guard.h"

namespace kandro::e2ee {

namespace {

constexpr uint8_t kAudioKind = 1;
constexpr uint8_t kVideoKind = 2;

void put32(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v >> 24);
  out[1] = static_cast<uint8_t>(v >> 16);
  out[2] = static_cast<uint8_t>(v >> 8);
  out[3] = static_cast<uint8_t>(v);
}

Result<AEAD> mediaKey(std::span<const uint8_t> key, uint32_t stream, uint8_t kind) {
  std::array<uint8_t, labels::kCallMedia.size() + 5> info{};
  std::copy(labels::kCallMedia.begin(), labels::kCallMedia.end(), info.begin());
  put32(info.data() + labels::kCallMedia.size(), stream);
  info.back() = kind;
  SecretBytes derived = hkdfSha256(key, {}, info, AEAD::kKeySize);
  return newAEAD(derived.span());
}

struct UnitBinding {
  std::array<uint8_t, AEAD::kNonceSize> nonce{};
  std::array<uint8_t, 14> aad{};
};

UnitBinding bind(uint32_t stream, uint16_t frameType, uint32_t seq, uint32_t pts) {
  UnitBinding b;
  put32(b.nonce.data() + 4, stream);
  put32(b.nonce.data() + 8, seq);
  b.aad[0] = static_cast<uint8_t>(frameType >> 8);
  b.aad[1] = static_cast<uint8_t>(frameType);
  put32(b.aad.data() + 2, stream);
  put32(b.aad.data() + 6, seq);
  put32(b.aad.data() + 10, pts);
  return b;
}

}  // namespace

Result<CallCipher> newCallCipherWithLimit(std::span<const uint8_t> key, uint32_t stream,
                                          uint64_t limit) {
  if (key.size() != AEAD::kKeySize) return ErrMalformed;
  auto audio = mediaKey(key, stream, kAudioKind);
  if (!audio.ok()) return audio.error();
  auto video = mediaKey(key, stream, kVideoKind);
  if (!video.ok()) return video.error();
  return CallCipher(std::unique_ptr<CallCipher::State>(new CallCipher::State{
      stream, limit, CallCipher::Kind(std::move(*audio)), CallCipher::Kind(std::move(*video))}));
}

Result<CallCipher> NewCallCipher(std::span<const uint8_t> key, uint32_t stream) {
  return newCallCipherWithLimit(key, stream, CallCipher::kMaxUnitsPerKey);
}

Status CallCipher::Seal(std::vector<uint8_t>& dst, bool video, uint16_t frameType, uint32_t seq,
                        uint32_t pts, std::span<const uint8_t> plaintext) const {
  const Kind& kind = video ? state_->video : state_->audio;
  // Counted before sealing, so two threads can never both take the last slot.
  if (kind.sealed.fetch_add(1, std::memory_order_relaxed) >= state_->limit) {
    return ErrCallKeyUsedUp;
  }
  const UnitBinding b = bind(state_->stream, frameType, seq, pts);
  return kind.aead.sealAppend(b.nonce, dst, plaintext, b.aad);
}

Status CallCipher::Open(std::vector<uint8_t>& dst, bool video, uint16_t frameType, uint32_t seq,
                        uint32_t pts, std::span<const uint8_t> sealed) const {
  return openGuarded([&]() -> Status {
    const Kind& kind = video ? state_->video : state_->audio;
    const UnitBinding b = bind(state_->stream, frameType, seq, pts);
    return kind.aead.openAppend(b.nonce, dst, sealed, b.aad);
  });
}

}  // namespace kandro::e2ee
