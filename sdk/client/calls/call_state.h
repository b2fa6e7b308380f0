// The call bookkeeping that the frame dispatch keeps before calls hear of an
// event: which signalling types each call has already delivered (repeats are
// dropped), and the answers this device has given (to recognise the service's
// echo of its own winning answer). Also the small readers of the call frame
// payloads.
//
// Thread safety: both tables may be used from any thread; each has one mutex
// held only for a lookup or an update.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "pkg/frame/frame.h"
#include "sdk/client/core/frame_copy.h"

namespace kandro::client {

// An answer this device sent; streamID is the app's stream id (not salted).
struct PendingAnswerInfo {
  std::string roomID;
  std::string kind;
  uint32_t streamID = 0;
};

class PendingAnswerTable {
 public:
  // Replaces an older answer of the same call.
  void store(const std::string& callID, PendingAnswerInfo info);
  std::optional<PendingAnswerInfo> find(const std::string& callID) const;
  void erase(const std::string& callID);

 private:
  mutable std::mutex mu_;
  std::map<std::string, PendingAnswerInfo> answers_;  // guarded by mu_
};

class CallDedupTable {
 public:
  // True when `type` was already recorded for the call; otherwise records it.
  // A call without an id never repeats.
  bool seen(const std::string& callID, frame::FrameType type);
  // Forgets what the call delivered.
  void clear(const std::string& callID);

 private:
  std::mutex mu_;
  std::map<std::string, std::set<frame::FrameType>> seen_;  // guarded by mu_
};

// String members of a call frame's JSON payload; empty when the payload is
// not a JSON object or the member is missing or not text.
std::string extractCallID(std::string_view payload);
std::string extractRoomID(std::string_view payload);
std::string extractCancelReason(std::string_view payload);

}  // namespace kandro::client
