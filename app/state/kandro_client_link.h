// `KandroClientLink`: one `KandroClient` seen through the app state's
// `StateClient` surface. Texts cross as UTF-8; the SDK calls go to the C
// interface with the wrapper's handle. The link holds the wrapper weakly: once
// the wrapper is gone, setters do nothing and calls report failure. The held
// messages it hands back are the waiting marks of the marks it was given
// (none without).
//
// Thread safety: used on the main thread like the app state; `terms` runs the
// blocking SDK call on a pool thread and answers on the main thread.
#pragma once

#include <memory>
#include <mutex>

#include "app/client/kandro_client.h"
#include "app/state/state_links.h"

namespace kandro::app {
class E2EEMessageMarks;
}

namespace kandro::state {

class KandroClientLink final : public StateClient {
 public:
  // `marks`, when given, must outlive this link.
  KandroClientLink(std::shared_ptr<app::KandroClient> client, const app::E2EEMessageMarks* marks);

  void setOnMessage(MessageHandler handler) override;
  void setOnFileAvail(FileAvailHandler handler) override;
  void setOnUserSearchResult(UserSearchHandler handler) override;
  void setOnMessageDeleted(MessageDeletedHandler handler) override;
  void setOnChatCleared(ChatClearedHandler handler) override;
  void setOnMessageEvent(MessageEventHandler handler) override;
  void setOnCallInviteAck(CallInviteAckHandler handler) override;
  void setOnCallStatus(CallStatusHandler handler) override;
  void setOnMessageSent(MessageSentHandler handler) override;
  void setOnPresence(PresenceHandler handler) override;
  void setOnDirectTyping(DirectTypingHandler handler) override;

  void submitHeld() override;
  std::optional<std::string> sendReceipt(const std::string& peer, const std::string& wireId,
                                         const std::string& status) override;
  bool sendDirectTyping(const std::string& peer, int code) override;
  bool sendGroupTyping(const std::string& room, int state) override;
  bool queryPresence(const std::string& peer) override;
  void terms(const std::string& version,
             std::function<void(std::optional<std::string>)> done) override;
  std::string identityText() const override;
  std::shared_ptr<app::KandroClient> kandroClient() const override { return client_.lock(); }

 private:
  std::weak_ptr<app::KandroClient> client_;
  const app::E2EEMessageMarks* marks_;
  // Terms answers carry no request id: the client hands an answer to the
  // latest waiting call. One call at a time keeps every answer with its own
  // question (a check in flight would otherwise take an accept's answer).
  std::shared_ptr<std::mutex> termsOneAtATime_ = std::make_shared<std::mutex>();
};

}  // namespace kandro::state
