// `CallHostAdapter`: the call view model seen through the app state's
// `CallHost` surface. The client the app state hands over is the chat view
// model's current session, so the call model takes the SDK wrapper of that
// session; the app state's call-status answer is the model's
// `signalling().applyCallStatus`.
//
// Thread safety: main thread only.
#pragma once

#include <QPointer>

#include "app/calls/call_view_model.h"
#include "app/chat/chat_view_model.h"
#include "app/state/state_links.h"

namespace kandro::entry {

// The `CallClient` over the current session of `chat`, or null without one.
std::shared_ptr<calls::CallClient> callClientOf(const chat::ChatViewModel& chat);

class CallHostAdapter final : public state::CallHost {
 public:
  // `chat` must outlive this object; the model may go first.
  CallHostAdapter(calls::CallViewModel* model, chat::ChatViewModel& chat)
      : model_(model), chat_(chat) {}

  void attachClient(state::StateClient& client) override;
  void queryPushOriginCall() override;
  void transportDisconnected() override;
  void onInviteAck(const std::string& callId, const std::string& calleeId,
                   const std::string& roomId, const std::string& kind) override;
  void onCallEnded(const std::string& callId, const std::string& status) override;
  state::CallState state() const override;
  void startCall(const std::string& peerId, const std::string& chatId,
                 const std::string& kind) override;

 private:
  QPointer<calls::CallViewModel> model_;
  chat::ChatViewModel& chat_;
};

}  // namespace kandro::entry
