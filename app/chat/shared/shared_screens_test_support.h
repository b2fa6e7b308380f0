// Test fixture of the screens that show what a chat shares (its shared lists
// and the chat's settings sheet): a real app state over a store in a folder,
// whose group service names the rooms in common that a test sets.
// Test-only; not part of the library.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/client/app_notifications.h"
#include "app/state/app_view_model.h"
#include "app/store/chat_store.h"
#include "app/store/storage_service.h"

namespace kandro::chat::testing {

class NoChatHost final : public state::ChatHost {
 public:
  state::StateClient* client() override { return nullptr; }
  std::string selfId() const override { return "me"; }
};

// The group service as far as these screens ask it: the rooms in common with
// a user, answered at once.
class CommonGroupsHost final : public state::GroupHost {
 public:
  void setHooks(state::GroupServiceHooks) override {}
  void loadAvatars(const std::string&) override {}
  void attachClient(state::StateClient&) override {}
  void refreshList() override {}
  void transportDisconnected() override {}
  void commonGroups(const std::string& userId,
                    std::function<void(std::vector<std::string>)> done) override {
    auto it = rooms.find(userId);
    done(it == rooms.end() ? std::vector<std::string>{} : it->second);
  }

  std::map<std::string, std::vector<std::string>> rooms;
};

class SharedScreensState {
 public:
  explicit SharedScreensState(const QString& folder) {
    auto ctx = store::openChatStore(folder.toStdString() + "/store");
    if (!ctx.ok()) qFatal("the test store did not open");
    context_ = *ctx;
    storage_.configure(context_);
    auto groups = std::make_unique<CommonGroupsHost>();
    groups_ = groups.get();
    state::AppStateOptions options;
    options.storage = &storage_;
    options.notices = &notices_;
    options.groups = std::move(groups);
    options.settingsFile = folder + "/defaults.ini";
    appVM_ = std::make_unique<state::AppViewModel>(host_, std::move(options));
  }
  SharedScreensState(const SharedScreensState&) = delete;
  SharedScreensState& operator=(const SharedScreensState&) = delete;
  ~SharedScreensState() { appVM_.reset(); }

  state::AppViewModel* appViewModel() const { return appVM_.get(); }
  store::StorageService& storage() { return storage_; }
  app::AppNotifications& notices() { return notices_; }

  // A chat with `peer` ("direct", "group"...); its id.
  QString addChat(const QString& peer, const QString& title, const QString& kind) {
    const auto when = store::now();
    auto chat = store::Chat::make(store::Uuid::random(), peer.toStdString(), std::nullopt,
                                  title.toStdString(), when, when, 0, false);
    chat->setKindRaw(kind.toStdString());
    context_->insert(chat);
    save();
    appVM_->reloadChats();
    return QString::fromStdString(chat->id().toString());
  }

  // A message of `kind` from the peer of chat `chatId`, written at `when`,
  // with a wire id and a file id made of its row id; in the store once
  // saved.
  template <typename When>
  store::MessagePtr addMessage(const QString& chatId, store::KandroChatMessage::MessageKind kind,
                               When when) {
    const auto uuid = store::Uuid::parse(chatId.toStdString());
    const store::ChatPtr chat = uuid ? storage_.chats().chat(*uuid) : nullptr;
    if (!chat) qFatal("no chat to add to");
    auto m = store::KandroChatMessage::make(store::Uuid::random(), chat->id(), kind,
                                            chat->peerKandroId(), false,
                                            store::KandroChatMessage::FileState::idle, when);
    m->setMessageId("wire-" + m->id().toString());
    m->setFileId("file-" + m->id().toString());
    context_->insert(m);
    return m;
  }

  // The rooms the group service names in common with `user`.
  void setCommonGroups(const QString& user, const QStringList& roomIds) {
    auto& rooms = groups_->rooms[user.toStdString()];
    rooms.clear();
    for (const QString& id : roomIds) rooms.push_back(id.toStdString());
  }

  // Every chat and room gone.
  void clear() {
    storage_.deleteAllData();
    appVM_->reloadChats();
    groups_->rooms.clear();
  }

  void save() {
    if (!context_->save().ok()) qFatal("the test store did not save");
  }

 private:
  NoChatHost host_;
  std::shared_ptr<store::ModelContext> context_;
  store::StorageService storage_;
  app::AppNotifications notices_;
  CommonGroupsHost* groups_ = nullptr;  // owned by appVM_
  std::unique_ptr<state::AppViewModel> appVM_;
};

}  // namespace kandro::chat::testing
