#include "app/chat/chatlist/chat_header_title_model.h"

#include <gtest/gtest.h>

#include <array>

#include "app/chat/chatlist/chat_list_test_support.h"

namespace kandro::chat {
namespace {

class ChatHeaderTitleModelTest : public testing::ChatListFixture {
 protected:
  void SetUp() override {
    ChatListFixture::SetUp();
    header_.setAppViewModel(appVM_.get());
    header_.setProperty("title", "Bob");
    header_.setProperty("peer", "bob");
  }
  ChatHeaderTitleModel header_;
};

TEST_F(ChatHeaderTitleModelTest, StatusLine) {
  auto& status = appVM_->peerStatus();
  // Nothing known about a direct peer: the title alone.
  EXPECT_FALSE(header_.hasStatus());
  EXPECT_EQ(header_.statusName(), "");

  status.setPresence("bob", {true, std::nullopt});
  ASSERT_TRUE(header_.hasStatus());
  EXPECT_EQ(header_.statusName(), "chatDetail.peerStatus");
  EXPECT_FALSE(header_.statusActive());
  EXPECT_EQ(header_.statusText().toStdString(), *status.statusText("bob"));

  status.setActivity(app::PeerActivity::typing, "bob");
  EXPECT_TRUE(header_.statusActive());
  EXPECT_EQ(header_.statusText().toStdString(), *status.statusText("bob"));

  // A deleted peer wins over a known presence.
  header_.setProperty("deleted", true);
  EXPECT_EQ(header_.statusText(), "This account was deleted");
  EXPECT_EQ(header_.statusName(), "chatDetail.peerDeleted");
  EXPECT_FALSE(header_.statusActive());
}

TEST_F(ChatHeaderTitleModelTest, RoomLineAndTyping) {
  header_.setProperty("peer", "g-room");
  header_.setProperty("isRoom", true);
  header_.setProperty("roomLine", "3 members");
  EXPECT_EQ(header_.statusText(), "3 members");
  EXPECT_EQ(header_.statusName(), "chatDetail.roomStatus");
  EXPECT_FALSE(header_.statusActive());
  header_.setProperty("typingText", "Carol is typing…");
  EXPECT_EQ(header_.statusText(), "Carol is typing…");
  EXPECT_TRUE(header_.statusActive());
  header_.setProperty("typingText", "");
  EXPECT_EQ(header_.statusText(), "3 members");
  header_.setProperty("deleted", true);
  EXPECT_EQ(header_.statusText(), "This account was deleted");
}

TEST_F(ChatHeaderTitleModelTest, EncryptionMarkAndExplanation) {
  struct Case {
    const char* name;
    QVariant encrypted;
    bool verified;
    bool canVerify;
    bool hasSafetyCode;
    const char* lockName;
    bool seal;
    const char* explanation;
    bool verify;
    bool safety;
  };
  const std::array cases = {
      Case{"no mark", QVariant(), true, true, true, "", false, "", false, false},
      Case{"not encrypted, verified", QVariant(false), true, true, true, "chatDetail.notEncrypted",
           false, "Messages to Bob are not encrypted: they do not use encryption yet.", false,
           false},
      Case{"verified", QVariant(true), true, true, true, "chatDetail.encrypted", true,
           "Encryption with Bob is verified.", false, true},
      Case{"no verification offered", QVariant(true), false, false, true, "chatDetail.encrypted",
           false, "Messages in this chat are end-to-end encrypted.", false, true},
      Case{"verification offered", QVariant(true), false, true, false, "chatDetail.encrypted",
           false,
           "Messages in this chat are end-to-end encrypted. To make sure nobody stands between "
           "you and Bob, verify the encryption. It takes half a minute.",
           true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    header_.setProperty("encrypted", c.encrypted);
    header_.setProperty("verified", c.verified);
    header_.setProperty("canVerify", c.canVerify);
    header_.setProperty("hasSafetyCode", c.hasSafetyCode);
    EXPECT_EQ(header_.lockShown(), c.encrypted.isValid());
    EXPECT_EQ(header_.lockName().toStdString(), c.lockName);
    EXPECT_EQ(header_.sealShown(), c.seal);
    EXPECT_EQ(header_.explanation().toStdString(), c.explanation);
    EXPECT_EQ(header_.verifyOffered(), c.verify);
    EXPECT_EQ(header_.safetyCodeOffered(), c.safety);
  }
}

}  // namespace
}  // namespace kandro::chat
