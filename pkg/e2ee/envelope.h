// The envelope of a sealed message, its additional authenticated data, and
// the padding that hides a plaintext's length.
//
// Text form: "V.Device.KeyID.Iter" with ".s" appended when the sealed body is
// signed; ids in unpadded base64url, numbers in decimal. Only the canonical
// text is accepted.
//
// Padded plaintext: 0x01, the head length (16-bit big-endian), head, body,
// 0x80, then zeros up to the next multiple of 32.
//
// Thread safety: plain values and pure functions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"

namespace kandro::e2ee {

inline constexpr size_t kPadBlock = 32;
// Room left after the padded plaintext for the GCM tag and a signature, so
// sealing and signing append without moving the buffer.
inline constexpr size_t kPadSpare = 16 + 64;

// The message data bound into a seal: sender, target, message id and kind.
struct Context {
  std::string From;
  std::string To;
  std::string MessageID;
  std::string Kind;
};

struct Envelope {
  int64_t V = 1;
  Bytes Device;  // 8 bytes
  Bytes KeyID;   // 8 bytes
  uint32_t Iter = 0;
  bool Signed = false;

  std::string String() const;
  // The additional authenticated data binding the ciphertext to the message
  // header. "e2ee: malformed data" when Device or KeyID is not 8 bytes,
  // "e2ee: field too long" for a context text over 65,535 bytes.
  Result<std::vector<uint8_t>> aad(const Context& context) const;
  // The same into `buffer`, reusing its capacity; on error `buffer` is left
  // empty.
  Status aadInto(const Context& context, std::vector<uint8_t>& buffer) const;
};

// "e2ee: malformed data" for anything but the canonical text form, "e2ee:
// unknown format version" for a readable version other than 1.
Result<Envelope> ParseEnvelope(std::string_view text);

struct Unpadded {
  std::vector<uint8_t> head;
  std::vector<uint8_t> body;
};

// A sealed message: its envelope and the sealed body (ciphertext, tag and,
// when signed, the signature).
struct SealedMessage {
  Envelope envelope;
  std::vector<uint8_t> sealed;
};

using OpenedMessage = Unpadded;

// "e2ee: field too long" for a head over 65,535 bytes.
Result<std::vector<uint8_t>> pad(std::span<const uint8_t> head, std::span<const uint8_t> body);
// "e2ee: malformed data" for anything pad cannot have produced.
Result<Unpadded> unpad(std::span<const uint8_t> padded);
// The same, with the padded buffer becoming the body's storage.
Result<Unpadded> unpad(std::vector<uint8_t>&& padded);

}  // namespace kandro::e2ee
