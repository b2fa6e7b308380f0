// `MessageEvents`: the message events from peers and from the user's other
// devices: edits and reactions are stored and applied to their messages,
// receipts go to `Receipts`, media to `MediaEvents`. An event whose id has
// the form of an event this device makes itself ("heard-…",
// "local-delete:…") is refused.
//
// Thread safety: main thread only.
#pragma once

#include "app/client/callback_payloads.h"
#include "app/state/history_catch_up.h"
#include "app/state/media_events.h"
#include "app/state/receipts.h"
#include "app/state/screen_state.h"
#include "app/state/state_context.h"

namespace kandro::state {

class MessageEvents {
 public:
  MessageEvents(StateContext& context, const ScreenState& screen, const HistoryCatchUp& catchUp,
                Receipts& receipts, MediaEvents& media)
      : context_(context), screen_(screen), catchUp_(catchUp), receipts_(receipts), media_(media) {}

  void onMessageEvent(const app::MessageEventPayload& event);

 private:
  StateContext& context_;
  const ScreenState& screen_;
  const HistoryCatchUp& catchUp_;
  Receipts& receipts_;
  MediaEvents& media_;
};

}  // namespace kandro::state
