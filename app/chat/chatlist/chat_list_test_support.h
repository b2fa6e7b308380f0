// Test fixture of the chat list screens: the real chat view model and app
// state over a store in a temporary folder, and a double of the group
// service's room operations. Test-only; not part of the library.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "app/chat/chat_test_support.h"
#include "app/chat/chatlist/chat_list_model.h"
#include "app/client/app_notifications.h"
#include "app/state/app_view_model.h"

namespace kandro::chat::testing {

// The chat view model as the app state's host.
class VmHost final : public state::ChatHost {
 public:
  explicit VmHost(ChatViewModel& vm) : vm_(vm) {}
  state::StateClient* client() override { return nullptr; }
  std::string selfId() const override { return vm_.session().selfId().toStdString(); }

 private:
  ChatViewModel& vm_;
};

class RoomActionsDouble final : public RoomActions {
 public:
  void deleteRoom(const std::string& roomId,
                  std::function<void(std::optional<QString>)> done) override {
    calls.push_back("delete:" + roomId);
    done(deleteAnswer);
  }
  void leaveRoom(const std::string& roomId,
                 std::function<void(std::optional<std::string>)> done) override {
    calls.push_back("leave:" + roomId);
    done(leaveAnswer);
  }
  QString failureText(const std::string& reason) const override {
    return QString::fromStdString("failed: " + reason);
  }
  std::vector<std::string> calls;
  std::optional<QString> deleteAnswer;
  std::optional<std::string> leaveAnswer;
};

// The app's group service as far as the chat list reaches it: its room
// operations, answered by `rooms`.
class GroupServiceDouble final : public state::GroupHost, public RoomActions {
 public:
  void setHooks(state::GroupServiceHooks) override {}
  void loadAvatars(const std::string&) override {}
  void attachClient(state::StateClient&) override {}
  void refreshList() override {}
  void transportDisconnected() override {}
  void deleteRoom(const std::string& roomId,
                  std::function<void(std::optional<QString>)> done) override {
    rooms.deleteRoom(roomId, std::move(done));
  }
  void leaveRoom(const std::string& roomId,
                 std::function<void(std::optional<std::string>)> done) override {
    rooms.leaveRoom(roomId, std::move(done));
  }
  QString failureText(const std::string& reason) const override {
    return rooms.failureText(reason);
  }
  RoomActionsDouble rooms;
};

class ChatListFixture : public ChatVmTest {
 protected:
  void SetUp() override {
    ChatVmTest::SetUp();
    sessionOf(*vm_).setSelfId("me");
    host_ = std::make_unique<VmHost>(*vm_);
    makeAppViewModel();
    model_ = std::make_unique<ChatListModel>();
    tester_ = std::make_unique<QAbstractItemModelTester>(
        model_.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    model_->setStorage(&storage_);
    model_->setNotices(&notices_);
    model_->setAppViewModel(appVM_.get());
    model_->setChatViewModel(vm_.get());
  }

  // The app state, with the group service given (none: a build without one).
  void makeAppViewModel(std::unique_ptr<state::GroupHost> groups = nullptr) {
    state::AppStateOptions options;
    options.storage = &storage_;
    options.notices = &notices_;
    options.settingsFile = dir_.path() + "/defaults.ini";
    options.groups = std::move(groups);
    appVM_ = std::make_unique<state::AppViewModel>(*host_, std::move(options));
    if (model_) model_->setAppViewModel(appVM_.get());
  }

  void TearDown() override {
    tester_.reset();
    model_.reset();
    appVM_.reset();
    host_.reset();
    ChatVmTest::TearDown();
  }

  store::ChatPtr addChat(const std::string& peer, const std::string& title, double lastAt,
                         const std::string& kind = "direct") {
    auto chat =
        store::Chat::make(store::Uuid::random(), peer, std::nullopt, title,
                          store::dateFromSeconds(lastAt), store::dateFromSeconds(lastAt), 0, false);
    chat->setKindRaw(kind);
    context_->insert(chat);
    EXPECT_TRUE(context_->save().ok());
    return chat;
  }

  QString at(int row, ChatListModel::Role role) const {
    return model_->data(model_->index(row), role).toString();
  }

  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (int i = 0; i < model_->rowCount(); ++i) {
      out.push_back(at(i, ChatListModel::TitleRole).toStdString());
    }
    return out;
  }

  void receive(const std::string& from, const std::string& id, const std::string& body,
               std::int64_t ms) {
    appVM_->incoming().handleIncomingMessage(from, "me", id, body, ms, {});
  }

  std::unique_ptr<VmHost> host_;
  std::unique_ptr<state::AppViewModel> appVM_;
  std::unique_ptr<ChatListModel> model_;
  std::unique_ptr<QAbstractItemModelTester> tester_;
};

}  // namespace kandro::chat::testing
