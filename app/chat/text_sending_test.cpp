#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/chat/chat_test_support.h"
#include "app/store/model_context.h"

namespace kandro::chat {
namespace {

using nlohmann::json;
using testing::ChatVmTest;
using testing::connectAs;
using testing::waitUntil;

class MessagingTest : public ChatVmTest {
 protected:
  std::vector<store::MessagePtr> rowsOf(const std::string& peer) {
    auto chat = storage_.chats().chat(peer);
    if (!chat) return {};
    return storage_.messages().messages(chat->id(), std::nullopt, 100);
  }
  std::vector<std::string> sends() {
    std::vector<std::string> out;
    for (const auto& c : clients) {
      for (const auto& call : c->calls()) {
        if (call.rfind("text|", 0) == 0 || call.rfind("formatted|", 0) == 0) out.push_back(call);
      }
    }
    return out;
  }
};

TEST_F(MessagingTest, ComposedTextIsStoredPendingThenSent) {
  connectAs(*vm_, "amy");
  vm_->setTarget("bob");
  vm_->composer()->setInput("  hi  ", {});
  vm_->composer()->sendComposedMessage();
  EXPECT_EQ(vm_->composer()->inputText(), "");
  auto rows = rowsOf("bob");
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = rows[0];
  EXPECT_EQ(row->body(), "  hi  ");
  EXPECT_EQ(row->senderKandroId(), "amy");
  EXPECT_TRUE(row->isOutgoing());
  EXPECT_TRUE(row->pendingSince().has_value());
  ASSERT_TRUE(row->messageId().has_value());
  EXPECT_NE(*row->messageId(), row->id().toString());
  ASSERT_TRUE(waitUntil([&] { return sends().size() == 1; }));
  EXPECT_EQ(sends()[0], "text|bob|  hi  |" + *row->messageId());
}

TEST_F(MessagingTest, QuotesAndEntitiesChooseTheWireFormAndCall) {
  connectAs(*vm_, "amy");
  vm_->setTarget("bob");
  const std::vector<QuoteItem> quote{{"m0", "bob", std::nullopt, "earlier", std::nullopt}};
  const std::vector<TextEntity> bold{{"bold", 0, 5, {}}};
  vm_->composer()->pendingQuote() = quote;
  vm_->composer()->setInput("reply", bold);
  vm_->composer()->sendComposedMessage();
  EXPECT_TRUE(vm_->composer()->pendingQuote().empty());
  auto rows = rowsOf("bob");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->body(), "reply");
  EXPECT_EQ(json::parse(*rows[0]->quotedJSON()),
            json::parse(R"([{"message_id":"m0","sender_id":"bob","text":"earlier"}])"));
  EXPECT_EQ(rows[0]->entitiesJSON(), entitiesJSON(bold));
  ASSERT_TRUE(waitUntil([&] { return sends().size() == 1; }));
  // The formatted call takes the wire id before the text.
  EXPECT_EQ(sends()[0], "formatted|bob|" + *rows[0]->messageId() + "|" +
                            quotingWireText(quote, "reply") + "|" + entitiesJSON(bold));
}

TEST_F(MessagingTest, EmptyComposerOrNoOpenChatSendsNothing) {
  connectAs(*vm_, "amy");
  vm_->setTarget("bob");
  vm_->composer()->sendComposedMessage();
  vm_->setTarget("");
  vm_->composer()->setInput("orphan", {});
  vm_->composer()->pendingQuote() = {{"m", "s", std::nullopt, "t", std::nullopt}};
  vm_->composer()->sendComposedMessage();
  EXPECT_EQ(vm_->composer()->inputText(), "");
  EXPECT_TRUE(vm_->composer()->pendingQuote().empty());
  EXPECT_TRUE(storage_.chats().allChats().empty());
}

TEST_F(MessagingTest, TextWrittenOfflineStaysPendingAndGoesOutOnConnect) {
  vm_->setTarget("bob");
  vm_->composer()->setInput("written offline", {});
  vm_->composer()->sendComposedMessage();
  auto rows = rowsOf("bob");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->senderKandroId(), "me");
  EXPECT_TRUE(rows[0]->pendingSince().has_value());
  EXPECT_TRUE(clients.empty());

  connectAs(*vm_, "amy");
  ASSERT_TRUE(waitUntil([&] { return sends().size() == 1; }));
  EXPECT_EQ(sends()[0], "text|bob|written offline|" + *rows[0]->messageId());
}

// A text the SDK refuses at once (longer than a message carries) would
// never leave: it shows as not sent instead of pending for ever, and is not
// sent again at the next connect; a reason the SDK gave meanwhile stays.
TEST_F(MessagingTest, ATextTheSdkRefusesShowsAsNotSent) {
  connectAs(*vm_, "amy");
  clients.back()->messages().refuseTexts = true;
  vm_->setTarget("bob");
  vm_->composer()->setInput(QString(3 << 20, QLatin1Char('a')), {});
  vm_->composer()->sendComposedMessage();
  ASSERT_TRUE(waitUntil([&] {
    const auto rows = rowsOf("bob");
    return rows.size() == 1 && rows[0]->sendFailure().has_value();
  }));
  const auto row = rowsOf("bob")[0];
  EXPECT_EQ(row->sendFailure(), "failed");
  EXPECT_EQ(sends().size(), 1u);

  // Marked with a reason first (the peer's keys are gone): that one stays.
  vm_->composer()->setInput("second", {});
  vm_->composer()->sendComposedMessage();
  store::MessagePtr second;
  for (const auto& r : rowsOf("bob")) {
    if (r->body() == "second") second = r;
  }
  ASSERT_TRUE(second);
  second->setSendFailure("peer_gone");
  ASSERT_TRUE(waitUntil([&] { return sends().size() == 2; }));
  vm_->sending().markRefused(*second->messageId());
  EXPECT_EQ(second->sendFailure(), "peer_gone");

  clients.back()->messages().refuseTexts = false;
  connectAs(*vm_, "amy");
  vm_->sending().resendPendingMessages();
  EXPECT_EQ(sends().size(), 2u);
}

TEST_F(MessagingTest, TextWrittenWhileSendingIsHeldGoesOutOnlyWhenTheHoldEnds) {
  connectAs(*vm_, "amy");
  vm_->setTarget("bob");
  vm_->holdSending(true);
  vm_->composer()->setInput("held", {});
  vm_->composer()->sendComposedMessage();
  auto rows = rowsOf("bob");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0]->pendingSince().has_value());

  // Sends go out one at a time in order: had the held text left, it would
  // be seen twice before the next one.
  vm_->holdSending(false);
  vm_->composer()->setInput("after", {});
  vm_->composer()->sendComposedMessage();
  ASSERT_TRUE(waitUntil([&] { return sends().size() == 2; }));
  EXPECT_EQ(sends()[0], "text|bob|held|" + *rows[0]->messageId());
  EXPECT_EQ(sends()[1].rfind("text|bob|after|", 0), 0u) << sends()[1];
}

TEST_F(MessagingTest, RetryRebuildsTheStoredWireForm) {
  connectAs(*vm_, "amy");
  auto chat = storage_.chats().ensureChat("bob");
  auto add = [&](const std::string& wireId) {
    auto row = store::KandroChatMessage::make(
        store::Uuid::random(), chat->id(), store::KandroChatMessage::MessageKind::text, "amy", true,
        store::KandroChatMessage::FileState::idle, store::now());
    row->setBody("body");
    row->setMessageId(wireId);
    row->setSendFailure("failed");
    (void)storage_.messages().insertMessage(row, *chat, true);
    return row;
  };
  auto forwarded = add("w-fwd");
  forwarded->setForwardedOriginalMessageId("orig");
  forwarded->setForwardedOriginalSenderId("carol");
  forwarded->setForwardedOriginalTimestamp(store::dateFromSeconds(1700000000.5));
  auto action = add("w-act");
  action->setActionsJSON(ActionCard{"card", {{"yes", "Yes", {}}}}.jsonString());
  auto notFailed = add("w-ok");
  notFailed->setSendFailure(std::nullopt);
  (void)context_->save();

  for (const auto& row : {forwarded, action, notFailed})
    vm_->sending().retryFailedMessage(row->id());
  ASSERT_TRUE(waitUntil([&] { return sends().size() == 2; }));
  auto calls = sends();
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls[0], "text|bob|" + *store::actionReplyJSON("card", "yes", "Yes") + "|w-act");
  const store::ForwardedMessagePayload resent{
      {"orig", "carol", std::nullopt, std::nullopt, 1700000000500}, "body"};
  EXPECT_EQ(calls[1], "text|bob|" + resent.jsonString() + "|w-fwd");
  EXPECT_FALSE(forwarded->sendFailure().has_value());
  EXPECT_TRUE(forwarded->pendingSince().has_value());
  EXPECT_EQ(rowsOf("bob").size(), 3u);
}

TEST_F(MessagingTest, SentSoundIsCoalescedForTheOpenChat) {
  vm_->setTarget("bob");
  vm_->sending().sendText("bob", "a", "a", std::nullopt, {}, {}, std::nullopt);
  vm_->sending().sendText("bob", "b", "b", std::nullopt, {}, {}, std::nullopt);
  vm_->sending().sendText("carol", "c", "c", std::nullopt, {}, {}, std::nullopt);
  EXPECT_EQ(sounds.size(), 1u);  // the other chat's sound at once
  ASSERT_TRUE(waitUntil([&] { return sounds.size() == 2; }));
  testing::drainEvents();
  EXPECT_EQ(sounds.size(), 2u);
}

TEST_F(MessagingTest, ActionReplyGoesToTheOpenChatWithItsCard) {
  connectAs(*vm_, "amy");
  vm_->sending().sendActionReply("card", {"yes", "Yes", std::nullopt});
  EXPECT_TRUE(rowsOf("bob").empty());
  vm_->setTarget("bob");
  vm_->sending().sendActionReply("card", {"yes", "Yes", std::nullopt});
  const auto rows = rowsOf("bob");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->body(), "Yes");
  EXPECT_EQ(ActionCard::decode(rows[0]->actionsJSON()), (ActionCard{"card", {{"yes", "Yes", {}}}}));
  ASSERT_TRUE(waitUntil([&] { return sends().size() == 1; }));
  EXPECT_EQ(sends().back(), "text|bob|" + *store::actionReplyJSON("card", "yes", "Yes") + "|" +
                                *rows[0]->messageId());
}

}  // namespace
}  // namespace kandro::chat
