#include "app/chat/detail/entry_actions.h"

#include <gtest/gtest.h>

#include <array>

namespace kandro::chat {
namespace {

using store::ChatKind;

std::string joined(const EntryActions& actions) {
  std::string out;
  for (const auto& name : actionNames(actions)) out += (out.empty() ? "" : " ") + name;
  return out;
}

const ChatTraits kDirect{ChatKind::direct, std::nullopt, std::nullopt, true};
const ChatTraits kGroup{ChatKind::group, std::nullopt, "member", true};
const ChatTraits kLeftGroup{ChatKind::group, "left", "admin", false};
const ChatTraits kChannelMember{ChatKind::channel, std::nullopt, "member", false};
const ChatTraits kChannelOwner{ChatKind::channel, std::nullopt, "owner", true};
const ChatTraits kClosedChannel{ChatKind::channel, "deleted", "member", false};

const EntryMessage kReceived{"text", true, false};
const EntryMessage kOwnSent{"text", true, true};
const EntryMessage kNoWire{"text", false, false};
const EntryMessage kMedia{"media", true, false};
const EntryMessage kSystem{"system", true, false};

// Chat kind × group state × role × the message's kind, wire id and mark.
TEST(EntryActions, MessageRowsOfferWhatTheChatAndTheMessageAllow) {
  struct Case {
    const char* name;
    ChatTraits chat;
    EntryMessage message;
    bool moderation;
    const char* expected;
  };
  const std::array cases = {
      Case{"direct, received text", kDirect, kReceived, true,
           "select forward delete report resend edit react vote quote"},
      Case{"direct, own sent text has no report", kDirect, kOwnSent, true,
           "select forward delete resend edit react vote quote"},
      Case{"no moderation account, no report", kDirect, kReceived, false,
           "select forward delete resend edit react vote quote"},
      Case{"no wire id: no report, resend or vote", kDirect, kNoWire, true,
           "select forward delete edit react quote"},
      Case{"live group, received media", kGroup, kMedia, true,
           "select forward delete report edit react vote quote"},
      Case{"group with a state: select, forward, delete only", kLeftGroup, kReceived, true,
           "select forward delete report resend"},
      Case{"system line is never reported", kGroup, kSystem, true,
           "select forward delete edit react vote quote"},
      Case{"channel member: reactions and voting", kChannelMember, kReceived, true,
           "report resend react vote"},
      Case{"channel member, no wire id: reactions only", kChannelMember, kNoWire, true, "react"},
      Case{"channel owner: delete and edit without selection", kChannelOwner, kOwnSent, true,
           "delete resend edit react vote"},
      Case{"closed channel: voting stays, reactions go", kClosedChannel, kReceived, false,
           "resend vote"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(joined(messageEntryActions(c.chat, c.message, c.moderation)), c.expected);
  }
}

TEST(EntryActions, BatchCardsOfferSelectForwardAndDeleteWhereMessagesAreSelectable) {
  EXPECT_EQ(joined(batchEntryActions(kDirect)), "select forward delete");
  EXPECT_EQ(joined(batchEntryActions(kLeftGroup)), "select forward delete");
  // A channel's manager deletes single posts, never a batch.
  EXPECT_EQ(joined(batchEntryActions(kChannelOwner)), "");
}

}  // namespace
}  // namespace kandro::chat
