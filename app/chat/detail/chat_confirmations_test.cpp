#include "app/chat/detail/chat_confirmations.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace kandro::chat {
namespace {

using store::ChatKind;

constexpr const char* kRoomOnlyHere = "The message is removed from this device only.";
constexpr const char* kRoomEveryone =
    "\"Delete for Everyone\" removes the message for every member and cannot be undone. "
    "\"Delete for Me\" removes it from this device only.";
constexpr const char* kDirect =
    "\"Delete for Everyone\" removes the message from every device on both sides and cannot be "
    "undone.";

TEST(ChatConfirmations, DeleteForEveryoneByKindRoleStateAndOwnMessages) {
  struct Case {
    const char* name;
    ChatTraits chat;
    std::vector<bool> stored;
    bool allowed;
    bool asksStore;
  };
  const std::optional<std::string> live;
  const std::array cases = {
      Case{"channel owner", {ChatKind::channel, live, "owner"}, {false}, true, false},
      Case{"channel admin", {ChatKind::channel, live, "admin"}, {false}, true, false},
      Case{"channel member, all own", {ChatKind::channel, live, "member"}, {true}, false, false},
      Case{"channel Admin is no admin", {ChatKind::channel, live, "Admin"}, {true}, false, false},
      Case{"left channel owner", {ChatKind::channel, "left", "owner"}, {true}, false, false},
      Case{"group owner", {ChatKind::group, live, "owner"}, {false}, true, false},
      Case{"group admin", {ChatKind::group, live, "admin"}, {false}, true, false},
      Case{"group owner with a state", {ChatKind::group, "deleted", "owner"}, {true}, false, false},
      Case{"group member, all own", {ChatKind::group, live, "member"}, {true, true}, true, true},
      Case{"group member, one incoming",
           {ChatKind::group, live, "member"},
           {true, false},
           false,
           true},
      Case{"group without a role, nothing stored", {ChatKind::group, live, live}, {}, false, true},
      Case{"direct", {ChatKind::direct, live, live}, {true}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    EXPECT_EQ(canDeleteForEveryone(c.chat,
                                   [&] {
                                     ++asked;
                                     return c.stored;
                                   }),
              c.allowed);
    EXPECT_EQ(asked, c.asksStore ? 1 : 0);
  }
}

TEST(ChatConfirmations, MessageDialogButtonsAndTexts) {
  struct Case {
    const char* name;
    ChatKind kind;
    bool canDeleteForEveryone;
    bool forEveryone;
    const char* message;
  };
  const std::array cases = {
      Case{"direct, whatever the rule says", ChatKind::direct, false, true, kDirect},
      Case{"group allowed", ChatKind::group, true, true, kRoomEveryone},
      Case{"group not allowed", ChatKind::group, false, false, kRoomOnlyHere},
      Case{"channel member", ChatKind::channel, false, false, kRoomOnlyHere},
      Case{"channel manager", ChatKind::channel, true, true, kRoomEveryone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dialog = deleteMessagesDialog(c.kind, 3, c.canDeleteForEveryone);
    EXPECT_EQ(dialog.title, "Delete 3 message(s)");
    EXPECT_EQ(dialog.forEveryone, c.forEveryone);
    EXPECT_EQ(dialog.message, c.message);
  }
  // The title counts ids, also those whose messages are gone.
  EXPECT_EQ(deleteMessagesDialog(ChatKind::group, 0, false).title, "Delete 0 message(s)");
}

TEST(ChatConfirmations, ChatTextsNameThePeerAsStored) {
  EXPECT_EQ(deleteChatMessage("g-Room1"),
            "\"Delete for Both\" also removes the chat from g-Room1's devices and cannot be "
            "undone.");
  EXPECT_EQ(clearMineMessage("bob"),
            "This removes every message in this chat from your own devices. bob keeps their "
            "copy.");
  EXPECT_EQ(clearBothMessage("bob"),
            QString::fromUtf8("This permanently removes every message in this chat from every "
                              "device \u2014 yours and bob's. This cannot be undone."));
  // A peer id carrying a placeholder is not expanded again.
  EXPECT_EQ(clearMineMessage("%@"),
            "This removes every message in this chat from your own devices. %@ keeps their "
            "copy.");
}

}  // namespace
}  // namespace kandro::chat
