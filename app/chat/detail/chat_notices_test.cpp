#include "app/chat/detail/chat_notices.h"

#include <gtest/gtest.h>

#include <array>

namespace kandro::chat {
namespace {

using store::ChatKind;

TEST(ChatNotices, ClosedRoomTextAndJoinOffer) {
  struct Case {
    const char* name;
    ChatKind kind;
    std::optional<std::string> state;
    std::optional<std::string> access;
    const char* text;
    bool join;
  };
  const std::array cases = {
      Case{"deleted channel", ChatKind::channel, "deleted", "public", "This channel was deleted",
           false},
      Case{"deleted group", ChatKind::group, "deleted", std::nullopt, "This group was deleted",
           false},
      Case{"left public channel", ChatKind::channel, "left", "public",
           "You are no longer in this channel", true},
      Case{"left private channel", ChatKind::channel, "left", "private",
           "You are no longer in this channel", false},
      Case{"left channel without access", ChatKind::channel, "left", std::nullopt,
           "You are no longer in this channel", false},
      Case{"access compared exactly", ChatKind::channel, "left", "Public",
           "You are no longer in this channel", false},
      Case{"left group", ChatKind::group, "left", "public", "You are no longer in this group",
           false},
      Case{"removed from a channel", ChatKind::channel, "kicked", "public",
           "You are no longer in this channel", false},
      Case{"Deleted is not deleted", ChatKind::group, "Deleted", std::nullopt,
           "You are no longer in this group", false},
      Case{"a direct chat reads as a group", ChatKind::direct, "deleted", std::nullopt,
           "This group was deleted", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(closedRoomText(c.kind, c.state.value_or("")), c.text);
    EXPECT_EQ(rejoinOffered(c.kind, c.state, c.access), c.join);
  }
}

TEST(ChatNotices, UnknownSenderBanner) {
  struct Case {
    const char* name;
    UnknownSenderInputs in;
    bool shown;
  };
  const std::array cases = {
      Case{"direct, no contact, connected", {ChatKind::direct, false, true, true, false}, true},
      Case{"linked to a contact", {ChatKind::direct, true, true, true, false}, false},
      Case{"not connected", {ChatKind::direct, false, false, true, false}, false},
      Case{"after Later", {ChatKind::direct, false, true, false, false}, false},
      Case{"deleted peer", {ChatKind::direct, false, true, true, true}, false},
      Case{"group", {ChatKind::group, false, true, true, false}, false},
      Case{"channel", {ChatKind::channel, false, true, true, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unknownSenderBannerShown(c.in), c.shown);
  }
}

TEST(ChatNotices, KeysChangedOnlyForADirectPeerInTheSet) {
  const std::set<std::string> changed{"bob", "g-room"};
  EXPECT_TRUE(keysChangedShown(ChatKind::direct, "bob", changed));
  EXPECT_FALSE(keysChangedShown(ChatKind::direct, "carol", changed));
  EXPECT_FALSE(keysChangedShown(ChatKind::group, "g-room", changed));
  EXPECT_FALSE(keysChangedShown(ChatKind::channel, "g-room", changed));
}

}  // namespace
}  // namespace kandro::chat
