#include "app/chat/shared/shared_groups_model.h"
#include "app/client/app_notifications.h"

#include <gtest/gtest.h>

#include "app/chat/chatlist/chat_list_test_support.h"

namespace kandro::chat {
namespace {

// A group service that holds each "common" request until the test answers.
class CommonGroupsDouble final : public state::GroupHost {
 public:
  struct Asked {
    std::string user;
    std::function<void(std::vector<std::string>)> done;
  };
  explicit CommonGroupsDouble(std::vector<Asked>& asked) : asked_(asked) {}
  void setHooks(state::GroupServiceHooks) override {}
  void loadAvatars(const std::string&) override {}
  void attachClient(state::StateClient&) override {}
  void refreshList() override {}
  void transportDisconnected() override {}
  void commonGroups(const std::string& userId,
                    std::function<void(std::vector<std::string>)> done) override {
    asked_.push_back({userId, std::move(done)});
  }

 private:
  std::vector<Asked>& asked_;
};

class SharedGroupsModelTest : public testing::ChatListFixture {
 protected:
  void SetUp() override {
    ChatListFixture::SetUp();
    tester_.reset();
    model_.reset();
    state::AppStateOptions options;
    options.storage = &storage_;
    options.notices = &notices_;
    options.settingsFile = dir_.path() + "/defaults.ini";
    options.groups = std::make_unique<CommonGroupsDouble>(asked_);
    appVM_ = std::make_unique<state::AppViewModel>(*host_, std::move(options));
  }

  std::vector<std::string> titles(const SharedGroupsModel& m) {
    std::vector<std::string> out;
    for (const auto& c : m.rooms()) out.push_back(c->title());
    return out;
  }

  std::vector<CommonGroupsDouble::Asked> asked_;
};

TEST_F(SharedGroupsModelTest, RoomsFollowTheChatListOrderNotTheAnswers) {
  addChat("g-2", "Zeta", 300, "group");
  addChat("g-1", "\xF0\x9F\x98\x80 Fun", 200, "group");
  addChat("bob", "Bob", 100);
  addChat("g-3", "", 50, "group");
  appVM_->reloadChats();

  SharedGroupsModel m;
  QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  m.setAppViewModel(appVM_.get());
  m.setUserId("bob");
  m.load();
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].user, "bob");
  EXPECT_EQ(m.count(), 0);
  // A room without a stored chat is left out.
  asked_[0].done({"g-3", "g-9", "g-1", "g-2"});
  EXPECT_EQ(titles(m), (std::vector<std::string>{"Zeta", "\xF0\x9F\x98\x80 Fun", ""}));
  EXPECT_EQ(m.data(m.index(1), SharedGroupsModel::InitialRole).toString(),
            QString::fromUtf8("\xF0\x9F\x98\x80"));
  EXPECT_EQ(m.data(m.index(2), SharedGroupsModel::InitialRole).toString(), "");
  EXPECT_EQ(m.data(m.index(0), SharedGroupsModel::PeerIdRole).toString(), "g-2");
}

TEST_F(SharedGroupsModelTest, AnOlderAnswerOrNoUserListsNothingNew) {
  addChat("g-1", "One", 200, "group");
  addChat("g-2", "Two", 100, "group");
  appVM_->reloadChats();
  SharedGroupsModel m;
  m.setAppViewModel(appVM_.get());
  m.setUserId("bob");
  m.load();
  m.load();
  ASSERT_EQ(asked_.size(), 2u);
  asked_[1].done({"g-2"});
  asked_[0].done({"g-1"});
  EXPECT_EQ(titles(m), std::vector<std::string>{"Two"});
  // A failed request answers none: the list empties.
  m.load();
  asked_[2].done({});
  EXPECT_EQ(m.count(), 0);
  m.setUserId("");
  m.load();
  EXPECT_EQ(asked_.size(), 3u);
  EXPECT_EQ(m.count(), 0);
}

}  // namespace
}  // namespace kandro::chat
