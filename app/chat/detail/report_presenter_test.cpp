#include "app/chat/detail/report_presenter.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace kandro::chat {
namespace {

using store::ChatKind;
using Kind = store::KandroChatMessage::MessageKind;

std::shared_ptr<store::KandroChatMessage> message(
    std::optional<std::string> wireId, std::optional<std::string> originalSender = std::nullopt) {
  auto m = store::KandroChatMessage::make(store::Uuid::random(), store::Uuid::random(), Kind::text,
                                          "bob", false, store::KandroChatMessage::FileState::idle,
                                          store::dateFromSeconds(1700000000));
  m->setMessageId(std::move(wireId));
  m->setForwardedOriginalSenderId(std::move(originalSender));
  return m;
}

TEST(ReportPresenter, TargetUserAndRoomFollowTheChatKind) {
  struct Case {
    const char* name;
    ChatKind kind;
    std::shared_ptr<store::KandroChatMessage> message;
    MessageReportSubject expected;
    bool leave;
  };
  const std::array cases = {
      Case{"direct: the writer, no room",
           ChatKind::direct,
           message("w1"),
           {"message", "bob", std::nullopt, "w1"},
           false},
      Case{"group: the writer and the group",
           ChatKind::group,
           message("w2"),
           {"message", "bob", "room-1", "w2"},
           true},
      Case{"channel: the post and the channel, no user",
           ChatKind::channel,
           message("w3", "carol"),
           {"post", std::nullopt, "room-1", "w3"},
           true},
      Case{"a forward is reported against who first wrote it",
           ChatKind::group,
           message("w4", "carol"),
           {"message", "carol", "room-1", "w4"},
           true},
      Case{"no wire id, no message id",
           ChatKind::direct,
           message(std::nullopt),
           {"message", "bob", std::nullopt, std::nullopt},
           false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(messageReportSubject(*c.message, c.kind, "room-1"), c.expected);
    EXPECT_EQ(reportOffersLeave(c.kind), c.leave);
  }
}

}  // namespace
}  // namespace kandro::chat
