#include "app/entry/chat_view_model_host.h"

#include <vector>

#include "app/chat/activity_log.h"
#include "app/chat/sdk_chat_client.h"

namespace kandro::entry {

state::StateClient* ChatViewModelHost::client() {
  const std::shared_ptr<chat::ChatClient>& session = vm_.session().client();
  if (!session) {
    link_.reset();
    linkedSession_.reset();
    return nullptr;
  }
  if (link_ && linkedSession_.lock() == session) {
    return link_.get();
  }
  // The app state only ever holds the link for the length of one call, so
  // the link of an ended session can go at once.
  link_.reset();
  linkedSession_ = session;
  const auto* sdk = dynamic_cast<const chat::SdkChatClient*>(session.get());
  if (!sdk) {
    return nullptr;
  }
  link_ = std::make_unique<state::KandroClientLink>(sdk->wrapper(), marks_);
  return link_.get();
}

std::string ChatViewModelHost::selfId() const { return vm_.session().selfId().toStdString(); }

void ChatViewModelHost::logActivity(const std::string& line) {
  chat::logActivity(QString::fromStdString(line));
}

void ChatViewModelHost::logDebug(const std::string& text) {
  vm_.debugLog(QString::fromStdString(text));
}

void ChatViewModelHost::playMessageSound(const store::Uuid& chatId, bool deferred) {
  vm_.sending().playBubbleSound(chat::NotificationSoundEvent::message, chatId, deferred);
}

void ChatViewModelHost::removeShownMessages(const std::string& wireId) {
  std::vector<store::UIChatMessage> kept;
  kept.reserve(vm_.messages().size());
  for (const store::UIChatMessage& row : vm_.messages()) {
    if (row.wireId && *row.wireId == wireId) {
      continue;
    }
    kept.push_back(row);
  }
  if (kept.size() != vm_.messages().size()) {
    vm_.setMessages(std::move(kept));
  }
}

void ChatViewModelHost::autoDownloadIfNeeded(const store::MessagePtr& row) {
  vm_.files().autoDownloadIfNeeded(row);
}

store::MessagePtr ChatViewModelHost::ownFileRow(const std::string& cardId, const std::string& name,
                                                const store::Uuid& chatId) {
  return vm_.files().ownFileCard(cardId, name, chatId);
}

store::MessagePtr ChatViewModelHost::ownFileRow(const std::string& cardId) {
  return vm_.files().ownFileCardById(cardId);
}

}  // namespace kandro::entry
