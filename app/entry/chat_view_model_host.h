// `ChatViewModelHost`: the chat view model as the app state sees it. Its
// client is a `KandroClientLink` over the client wrapper of the view model's
// current session, made anew whenever the view model starts another session;
// log lines go to the activity log, the message sound and the list of shown
// messages to the view model. The held messages the link hands back are the
// given marks' (none without).
//
// Thread safety: main thread only, like both view models.
#pragma once

#include <memory>
#include <string>

#include "app/chat/chat_view_model.h"
#include "app/state/kandro_client_link.h"
#include "app/state/state_links.h"

namespace kandro::entry {

class ChatViewModelHost final : public state::ChatHost {
 public:
  // `vm` and `marks` (when given) must outlive this object.
  explicit ChatViewModelHost(chat::ChatViewModel& vm, const app::E2EEMessageMarks* marks = nullptr)
      : vm_(vm), marks_(marks) {}

  // Null while the view model has no session, and for a session that does
  // not run over the SDK (the view model's test stand-ins).
  state::StateClient* client() override;
  std::string selfId() const override;
  void logActivity(const std::string& line) override;
  void logDebug(const std::string& text) override;
  void playMessageSound(const store::Uuid& chatId, bool deferred) override;
  void removeShownMessages(const std::string& wireId) override;
  void autoDownloadIfNeeded(const store::MessagePtr& row) override;
  store::MessagePtr ownFileRow(const std::string& cardId, const std::string& name,
                               const store::Uuid& chatId) override;
  store::MessagePtr ownFileRow(const std::string& cardId) override;

 private:
  chat::ChatViewModel& vm_;
  const app::E2EEMessageMarks* marks_;
  // The session `link_` was made for; a new session gets a new link.
  std::weak_ptr<chat::ChatClient> linkedSession_;
  std::unique_ptr<state::KandroClientLink> link_;
};

}  // namespace kandro::entry
