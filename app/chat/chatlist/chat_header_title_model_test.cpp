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

namespace kandro::chat {
namespace {

using store::ChatKind;

TEST(ChatHeaderRules, RoomLine) {
  EXPECT_EQ(headerRoomLine(ChatKind::group, 12), "12 members");
  EXPECT_EQ(headerRoomLine(ChatKind::group, 0), "0 members");
  EXPECT_EQ(headerRoomLine(ChatKind::channel, 7), "7 subscribers");
  // One of a thing is counted in the singular.
  EXPECT_EQ(headerRoomLine(ChatKind::group, 1), "1 member");
  EXPECT_EQ(headerRoomLine(ChatKind::channel, 1), "1 subscriber");
  EXPECT_EQ(headerRoomLine(ChatKind::channel, std::nullopt), "channel");
  EXPECT_EQ(headerRoomLine(ChatKind::group, std::nullopt), "group");
  EXPECT_EQ(headerRoomLine(ChatKind::direct, 2), std::nullopt);
}

TEST(ChatHeaderRules, EncryptionMarksByPeerAndDeviceState) {
  struct Case {
    const char* name;
    ChatKind kind;
    std::optional<std::string> peer;
    const char* device;
    bool roomEncrypted;
    bool verified;
    std::optional<bool> encrypted;
    bool verifiedOut;
    bool actions;
  };
  const std::array cases = {
      Case{"encrypted peer, ready", ChatKind::direct, "encrypted", "ready", false, false, true,
           false, true},
      Case{"encrypted peer, verified", ChatKind::direct, "encrypted", "ready", false, true, true,
           true, true},
      Case{"encrypted peer, device to link", ChatKind::direct, "encrypted", "needs_link", false,
           false, std::nullopt, false, false},
      Case{"encrypted peer, device not reported", ChatKind::direct, "encrypted", "", false, false,
           true, false, true},
      Case{"clear peer, ready", ChatKind::direct, "clear", "ready", false, false, false, false,
           false},
      Case{"clear peer, device to link", ChatKind::direct, "clear", "needs_link", false, false,
           std::nullopt, false, false},
      Case{"clear peer, device not reported", ChatKind::direct, "clear", "", false, false,
           std::nullopt, false, false},
      Case{"no peer state", ChatKind::direct, std::nullopt, "ready", false, false, std::nullopt,
           false, false},
      Case{"gone peer, verified before", ChatKind::direct, "gone", "ready", false, true,
           std::nullopt, true, false},
      Case{"encrypted group", ChatKind::group, std::nullopt, "ready", true, true, true, false,
           false},
      Case{"plain group", ChatKind::group, std::nullopt, "ready", false, false, std::nullopt, false,
           false},
      Case{"plain group, peer table says clear", ChatKind::group, "clear", "ready", false, false,
           std::nullopt, false, false},
      Case{"encrypted channel", ChatKind::channel, std::nullopt, "needs_link", true, false, true,
           false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = headerEncryption(c.kind, c.peer, c.device, c.roomEncrypted, c.verified);
    EXPECT_EQ(out.encrypted, c.encrypted);
    EXPECT_EQ(out.verified, c.verifiedOut);
    EXPECT_EQ(out.actions, c.actions);
  }
}

TEST(ChatHeaderRules, TypingNameTakesTheFirstContactsNameElseTheId) {
  auto contact = [](const std::string& id, std::optional<std::string> given) {
    return store::Contact::make(store::Uuid::random(), id, std::move(given), std::nullopt,
                                std::nullopt, std::nullopt, std::nullopt, {}, {}, std::nullopt,
                                std::nullopt, std::nullopt, store::Date{});
  };
  const std::vector<std::shared_ptr<store::Contact>> contacts = {
      contact("carol", "Carol"), contact("carol", "Second Carol"), contact("dave", "  "), nullptr};
  EXPECT_EQ(typingName(contacts, "carol"), "Carol");
  EXPECT_EQ(typingName(contacts, "dave"), "dave");
  EXPECT_EQ(typingName(contacts, "erin"), "erin");
}

}  // namespace
}  // namespace kandro::chat
