// Group sender keys and sealed group cards.
//
// Every member device's sender-key chain in an epoch is derived, never sent:
// any member holding the epoch key derives the chain of any member device
// from that key, the device's user id and its device id (HKDF-SHA256 with the
// group-chain label). The epoch's position and generation do not enter it.
//
// The group card (name, description, colour, emoji, picture reference) is
// kept on the server only sealed under the group's 32-byte card key: a fresh
// 12-byte nonce, then the AES-256-GCM ciphertext and tag, with the card label
// as additional data.
//
// Thread safety: pure functions; each call returns values the caller owns.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/e2ee/epoch_key.h"
#include "pkg/e2ee/sender_key.h"

namespace kandro::e2ee {

// Nonce and tag around an empty card.
inline constexpr size_t kMinSealedCard = 28;

// The chain of (user, device) in `epoch`: key id = the epoch's id, first and
// next both at iteration 0. "e2ee: malformed data" unless the epoch key is 32
// bytes, its id 8 bytes and the device id 8 bytes; "e2ee: field too long" for
// a user id over 65,535 bytes.
Result<SenderKey> GroupSenderKey(const EpochKey& epoch, std::string_view user,
                                 std::span<const uint8_t> device);

// "e2ee: malformed data" unless the key is 32 bytes; the random source's
// error is passed through.
Result<std::vector<uint8_t>> SealCard(std::span<const uint8_t> key, std::span<const uint8_t> card);

// "e2ee: malformed data" for a key that is not 32 bytes or sealed bytes
// shorter than 28; "e2ee: cannot decrypt" when they do not authenticate.
Result<std::vector<uint8_t>> OpenCard(std::span<const uint8_t> key,
                                      std::span<const uint8_t> sealed);

}  // namespace kandro::e2ee
