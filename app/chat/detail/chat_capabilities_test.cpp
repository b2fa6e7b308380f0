#include "app/chat/detail/chat_capabilities.h"

#include <gtest/gtest.h>

#include <array>

namespace kandro::chat {
namespace {

using store::ChatKind;

ChatTraits traits(ChatKind kind, std::optional<std::string> state = std::nullopt,
                  std::optional<std::string> role = std::nullopt, bool canSend = true) {
  return ChatTraits{kind, std::move(state), std::move(role), canSend};
}

TEST(ChatCapabilities, SelectWriteReactAndManageByKindStateAndRole) {
  struct Case {
    const char* name;
    ChatTraits chat;
    bool selectable, writable, reactable, managesChannel;
  };
  const std::array cases = {
      Case{"direct", traits(ChatKind::direct), true, true, true, false},
      Case{"direct ignores a group state and role", traits(ChatKind::direct, "left", "owner"), true,
           true, true, false},
      Case{"live group owned by the user", traits(ChatKind::group, std::nullopt, "owner"), true,
           true, true, false},
      Case{"group with a state", traits(ChatKind::group, "deleted"), true, false, false, false},
      Case{"live channel, member", traits(ChatKind::channel, std::nullopt, "member"), false, false,
           true, false},
      Case{"live channel, owner", traits(ChatKind::channel, std::nullopt, "owner"), false, false,
           true, true},
      Case{"live channel, admin", traits(ChatKind::channel, std::nullopt, "admin"), false, false,
           true, true},
      Case{"role compared exactly", traits(ChatKind::channel, std::nullopt, "Admin"), false, false,
           true, false},
      Case{"live channel without a role", traits(ChatKind::channel), false, false, true, false},
      Case{"left channel, owner", traits(ChatKind::channel, "left", "owner"), false, false, false,
           false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(selectable(c.chat), c.selectable);
    EXPECT_EQ(writable(c.chat), c.writable);
    EXPECT_EQ(reactable(c.chat), c.reactable);
    EXPECT_EQ(managesChannel(c.chat), c.managesChannel);
  }
}

TEST(ChatCapabilities, ComposerAllowedAsksTheServiceLastAndOnlyForRooms) {
  struct Case {
    const char* name;
    ChatTraits chat;
    bool hasClient;
    bool groupsSupported;
    bool allowed;
    bool asked;
  };
  const std::array cases = {
      Case{"direct without a client", traits(ChatKind::direct), false, false, true, false},
      Case{"group the user cannot post in", traits(ChatKind::group, "left", std::nullopt, false),
           true, true, false, false},
      Case{"group without a client", traits(ChatKind::group), false, true, false, false},
      Case{"group, service without groups", traits(ChatKind::group), true, false, false, true},
      Case{"group, service with groups", traits(ChatKind::group), true, true, true, true},
      Case{"channel of a member", traits(ChatKind::channel, std::nullopt, "member", false), true,
           true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool asked = false;
    EXPECT_EQ(composerAllowed(c.chat, c.hasClient,
                              [&] {
                                asked = true;
                                return c.groupsSupported;
                              }),
              c.allowed);
    EXPECT_EQ(asked, c.asked);
  }
}

TEST(ChatCapabilities, BottomBarTestsBlockingThenLinkThenGoneKeys) {
  struct Case {
    const char* name;
    ChatTraits chat;
    bool blocked;
    std::string device;
    std::optional<std::string> peer;
    BottomBar bar;
  };
  const std::array cases = {
      Case{"plain direct chat", traits(ChatKind::direct), false, "ready", std::nullopt,
           BottomBar::composer},
      Case{"blocked peer whose keys are gone", traits(ChatKind::direct), true, "ready", "gone",
           BottomBar::unblock},
      Case{"blocked peer while the device needs a link", traits(ChatKind::direct), true,
           "needs_link", "encrypted", BottomBar::unblock},
      Case{"device needs a link, peer encrypts", traits(ChatKind::direct), false, "needs_link",
           "encrypted", BottomBar::linkDevice},
      Case{"device needs a link, peer in the clear", traits(ChatKind::direct), false, "needs_link",
           "clear", BottomBar::composer},
      Case{"device needs a link, peer unknown", traits(ChatKind::direct), false, "needs_link",
           std::nullopt, BottomBar::composer},
      Case{"peer gone while the device needs a link", traits(ChatKind::direct), false, "needs_link",
           "gone", BottomBar::peerKeysGone},
      Case{"state texts compared exactly", traits(ChatKind::direct), false, "Needs_Link",
           "Encrypted", BottomBar::composer},
      Case{"blocked room id", traits(ChatKind::group), true, "needs_link", "gone",
           BottomBar::composer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bottomBar(c.chat, c.blocked, c.device, c.peer), c.bar);
  }
}

TEST(ChatCapabilities, PeerEncryptionStateIsReadForDirectChatsOnly) {
  const std::map<std::string, std::string> table = {{"alice", "encrypted"}, {"g-room", "gone"}};
  EXPECT_EQ(peerEncryptionState(traits(ChatKind::direct), "alice", table), "encrypted");
  EXPECT_EQ(peerEncryptionState(traits(ChatKind::direct), "bob", table), std::nullopt);
  EXPECT_EQ(peerEncryptionState(traits(ChatKind::group), "g-room", table), std::nullopt);
}

TEST(ChatCapabilities, BottomAreaShowsTheBarOnlyWhileConnectedAndNotSelecting) {
  struct Case {
    const char* name;
    BottomAreaInputs in;
    BottomArea area;
  };
  const std::array cases = {
      Case{"direct chat", {false, true, false, std::nullopt}, BottomArea::bar},
      Case{"deleted peer", {false, true, true, std::nullopt}, BottomArea::deletedAccount},
      Case{"selecting", {true, true, false, std::nullopt}, BottomArea::none},
      Case{"closed room while selecting", {true, false, false, "left"}, BottomArea::closedRoom},
      Case{"closed room", {false, false, false, "deleted"}, BottomArea::closedRoom},
      Case{"room without group support", {false, false, false, std::nullopt}, BottomArea::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bottomArea(c.in), c.area);
  }
}

TEST(ChatCapabilities, BatchSelection) {
  const auto a = store::Uuid::random();
  const auto b = store::Uuid::random();
  const auto other = store::Uuid::random();
  struct Case {
    const char* name;
    std::set<store::Uuid> selection;
    std::vector<store::Uuid> batch;
    bool batchSelected;
    bool entrySelected;
  };
  const std::array cases = {
      Case{"all selected among others", {a, b, other}, {a, b}, true, true},
      Case{"one missing", {a, other}, {a, b}, false, false},
      Case{"empty batch", {a}, {}, true, false},
      Case{"empty selection, empty batch", {}, {}, true, false},
      Case{"single message selected", {a}, {a}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(batchSelected(c.selection, c.batch), c.batchSelected);
    EXPECT_EQ(entrySelected(c.selection, c.batch), c.entrySelected);
  }
}

}  // namespace
}  // namespace kandro::chat
