// The sender keys of one chat as the key manager keeps them: this device's
// own key for the chat (with the devices it was handed to), the own keys it
// replaced, and the keys other devices seal with in the chat. Also the
// key-request wire records and the name a sender key is filed under.
//
// Store form: JSON {"device", "own": {"key", "sent_to", "created", "count"},
// "past", "received"}; byte fields as unpadded base64url. `reservedTo` and
// `savedAt` are kept in memory only.
//
// Thread safety: plain values and pure functions; the key manager keeps the
// records it holds on its serial queue.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/sender_key.h"

namespace kandro::client {

// Replaced own keys kept per chat, oldest dropped first.
inline constexpr size_t kMaxPastKeys = 8;
// How far ahead of the live own key its stored copy is.
inline constexpr uint32_t kOwnKeyAhead = 64;
// An own key seals this many messages at most, for this long at most.
inline constexpr uint32_t kOwnKeyMaxCount = 1000;
inline constexpr std::chrono::milliseconds kOwnKeyMaxAge = std::chrono::hours(24 * 7);
// A received key is stored again once opening moved it this far.
inline constexpr uint32_t kReceivedSaveStep = 256;

struct OwnKey {
  e2ee::SenderKey Key;
  std::vector<std::string> SentTo;  // "user/device", ascending
  int64_t Created = 0;              // Unix milliseconds
  uint32_t Count = 0;               // messages sealed with Key
};

struct ChatKeys {
  e2ee::Bytes Device;
  std::optional<OwnKey> Own;
  std::vector<e2ee::SenderKey> Past;  // oldest first
  std::map<std::string, e2ee::SenderKey> Received;
  uint32_t reservedTo = 0;                  // not stored
  std::map<std::string, uint32_t> savedAt;  // not stored
};

std::string encodeChatKeys(const ChatKeys& keys);
// "e2ee: malformed data" for anything but a chat keys object.
Result<ChatKeys> decodeChatKeys(std::string_view text);

// user + "/" + device id + "/" + key id, ids in unpadded base64url.
std::string keyName(std::string_view user, std::span<const uint8_t> device,
                    std::span<const uint8_t> keyID);
// The user and the 8-byte device id of a key name: split at "/" into at most
// three parts, of which there must be three, the second decoding to exactly
// 8 bytes. None for anything else.
struct KeyNameParts {
  std::string user;
  e2ee::Bytes device;
};
std::optional<KeyNameParts> splitKeyName(std::string_view name);
// A recipient device's name in `SentTo`: user + "/" + device id.
std::string deviceName(std::string_view user, std::span<const uint8_t> device);

// A request for missing sender keys, kind "e2e_keyreq".
struct KeyWant {
  e2ee::Bytes Device;  // the device whose key is wanted
  e2ee::Bytes KeyID;
  uint32_t Iter = 0;  // the iteration of the message that did not open
};
struct KeyRequest {
  int64_t V = 1;
  e2ee::Bytes Device;  // the asking device
  std::vector<KeyWant> Want;
};
inline constexpr size_t kMaxKeyWants = 16;

std::string encodeKeyRequest(const KeyRequest& req);
// "e2ee: malformed data" when it does not parse; the version and the number
// of wants are the caller's to check.
Result<KeyRequest> decodeKeyRequest(std::string_view text);

}  // namespace kandro::client
