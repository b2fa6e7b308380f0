// `Receipts`: the receipts this device sends (delivered, read, played), the
// receipts it receives, and the delivery state of the user's own messages.
//
// Receipts for a one-to-one chat go out in bursts: the first request starts
// a 2.0 s delay, later ones within it only add their wish for "read"; the
// run then acknowledges the chat's latest incoming message once, unless an
// earlier receipt of the same status already covers it. "read" needs the
// user's read-receipts setting; without it the receipt says "delivered".
//
// Thread safety: main thread only; its timers run there and stop with it.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "app/state/screen_state.h"
#include "app/state/state_context.h"

namespace kandro::state {

class Receipts {
 public:
  static constexpr double kReceiptDelaySeconds = 2.0;

  // `markHeard` (optional) adds a note's wire id to the media chain's heard
  // set; `chatChanged` is the app state's coalesced refresh of one chat.
  Receipts(StateContext& context, const ScreenState& screen,
           std::function<void(const std::string&)> markHeard,
           std::function<void(const store::Uuid&)> chatChanged);

  void scheduleReceipts(const store::Chat& chat, bool wantsRead);
  // A note was played here (by file id, or by wire id).
  void acknowledgeMedia(const std::string& fileId);
  // A "delivered" or "read" receipt; `isOwn` when another device of the
  // user sent it.
  void applyReceiptEvent(const store::EventPtr& row, bool isOwn);
  void storePlayedReceipt(const store::EventPtr& row);
  void onMessageSent(const std::string& messageId);
  void markSendFailed(const std::string& messageId, const std::string& code);

 private:
  void sendPendingReceipts(const std::string& peer);

  StateContext& context_;
  const ScreenState& screen_;
  std::function<void(const std::string&)> markHeard_;
  std::function<void(const store::Uuid&)> chatChanged_;
  std::map<std::string, TimerPtr> work_;
  std::map<std::string, bool> wantsRead_;
};

}  // namespace kandro::state
