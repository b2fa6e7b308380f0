// The forward sheet's rules over the real app state and store: which chats,
// contacts and found people are offered, and what a pick hands on.
#include "app/chat/detail/forward_targets_model.h"

#include <gtest/gtest.h>

#include <array>

#include <QSignalSpy>

#include "app/state/app_state_test_support.h"
#include "app/store/contact.h"

namespace kandro::chat {
namespace {

class ForwardTargetsTest : public state::testing::AppStateTest {
 protected:
  void SetUp() override {
    AppStateTest::SetUp();
    model_ = std::make_unique<ForwardTargetsModel>();
    model_->setStorage(&s());
    model_->setAppViewModel(vm_.get());
  }

  void TearDown() override {
    model_.reset();
    AppStateTest::TearDown();
  }

  void chat(const std::string& peer, const std::string& title, store::ChatKind kind, double lastAt,
            std::optional<std::string> groupState = {}) {
    auto c = kind == store::ChatKind::direct ? s().chats().ensureChat(peer)
                                             : s().chats().ensureRoomChat(peer, kind);
    c->setTitle(title);
    c->setLastMessageAt(store::dateFromSeconds(lastAt));
    c->setGroupState(std::move(groupState));
  }

  void contact(const std::string& kandroId, std::optional<std::string> given) {
    ctx().insert(store::Contact::make(store::Uuid::random(), kandroId, std::move(given),
                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt, {},
                                      {}, std::nullopt, std::nullopt, std::nullopt,
                                      store::dateFromSeconds(1'700'000'000.0)));
  }

  std::string chatPeers() const {
    std::string out;
    for (const QVariant& c : model_->chats()) {
      out += (out.empty() ? "" : " ") + c.toMap().value("peerId").toString().toStdString();
    }
    return out;
  }

  std::string contactIds() const {
    std::string out;
    for (const QVariant& c : model_->matchingContacts()) {
      out += (out.empty() ? "" : " ") + c.toMap().value("kandroId").toString().toStdString();
    }
    return out;
  }

  std::unique_ptr<ForwardTargetsModel> model_;
};

TEST_F(ForwardTargetsTest, ExistingChatsLeaveOutChannelsClosedGroupsAndTheSource) {
  chat("sam_77", "Sam", store::ChatKind::direct, 50);
  chat("bob", "Bob", store::ChatKind::direct, 40);
  chat("g-sam", "Samba group", store::ChatKind::group, 30);
  chat("g-left", "Left group", store::ChatKind::group, 20, "left");
  chat("g-news", "Samantha news", store::ChatKind::channel, 10);
  chat("g-samx", "Friends", store::ChatKind::group, 5);
  chat("carol", "Samantha", store::ChatKind::direct, 1);
  ASSERT_TRUE(ctx().save().ok());
  model_->setExcludedId("bob");
  model_->load();

  struct Case {
    const char* search;
    const char* peers;
  };
  // Titles match without regard to case; ids (not of groups) in lower case.
  constexpr std::array cases{
      Case{"", "sam_77 g-sam g-samx carol"},
      Case{"sam", "sam_77 g-sam carol"},
      Case{"SAM", "sam_77 g-sam carol"},
      Case{"_77", "sam_77"},
      Case{"bob", ""},
      Case{"samx", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    model_->setSearchText(c.search);
    EXPECT_EQ(chatPeers(), c.peers);
  }
}

TEST_F(ForwardTargetsTest, TheSourcePeerIsNeverOfferedAndOnlyOnePickGoesOut) {
  contact("bobby", "Bob");
  contact("bob", "Bob Senior");
  ASSERT_TRUE(ctx().save().ok());
  vm_->setContacts(s().chats().allContacts());
  model_->setExcludedId("bob");
  QSignalSpy picks(model_.get(), &ForwardTargetsModel::picked);

  model_->setKandroId("Bo B");
  EXPECT_EQ(model_->kandroId(), "bob");
  EXPECT_FALSE(model_->canSend());
  EXPECT_EQ(contactIds(), "bobby");
  vm_->search().setResults({"bob", "bobcat", "bobby"}, {});
  EXPECT_EQ(model_->otherMatches(), QStringList{"bobcat"});

  // A found row fills the field and hides both lists; only Send picks.
  model_->pick("bobcat");
  EXPECT_EQ(model_->kandroId(), "bobcat");
  EXPECT_TRUE(model_->matchingContacts().isEmpty());
  EXPECT_TRUE(model_->otherMatches().isEmpty());
  EXPECT_EQ(picks.count(), 0);
  EXPECT_TRUE(model_->canSend());
  model_->send();
  model_->send();
  model_->choose("carol");
  ASSERT_EQ(picks.count(), 1);
  EXPECT_EQ(picks.at(0).at(0).toString(), "bobcat");
}

TEST_F(ForwardTargetsTest, AChatWithoutAPeerIsNoPickAndClosingEmptiesTheResults) {
  QSignalSpy picks(model_.get(), &ForwardTargetsModel::picked);
  model_->choose("");
  EXPECT_EQ(picks.count(), 0);
  model_->setKandroId("");
  model_->send();
  EXPECT_EQ(picks.count(), 0);
  vm_->search().setResults({"erin"}, {});
  model_->disappear();
  EXPECT_TRUE(vm_->search().users().empty());
}

}  // namespace
}  // namespace kandro::chat
