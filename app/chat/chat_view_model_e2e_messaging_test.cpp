// The chat view model's message actions against the real SDK and the
// loopback service, as the peer's own client and the service see them:
// sending (also after writing offline), editing, reactions, forwarding,
// deleting in both scopes, clearing, and content reports.
#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

#include "app/chat/chat_e2e_fixture.h"
#include "app/client/app_notifications.h"
#include "app/client/e2ee_key_store.h"
#include "app/client/e2ee_test_support.h"

namespace kandro::chat::testing {
namespace {

constexpr uint16_t kDataFrame = 3, kDeleteFrame = 26, kClearFrame = 28;

using ChatViewModelE2eMessagingTest = ChatE2eTest;

TEST_F(ChatViewModelE2eMessagingTest, SendEditReactAndForwardReachThePeerAndTheStore) {
  signIn();
  connectBob();
  vm_->setTarget("bob");
  vm_->composer()->setInput("hello bob", {});
  vm_->composer()->sendComposedMessage();
  ASSERT_TRUE(pumpUntil([&] { return !bobHeard_.empty(); }));
  EXPECT_EQ(bobHeard_[0].sender, "alice");
  EXPECT_EQ(bobHeard_[0].body, "hello bob");
  auto rows = rowsWith("bob");
  ASSERT_EQ(rows.size(), 1u);
  const store::MessagePtr row = rows[0];
  EXPECT_TRUE(row->isOutgoing());
  EXPECT_EQ(row->messageId(), bobHeard_[0].messageId);
  const std::string wireId = *row->messageId();

  auto eventAtBob = [&](const std::string& kind) -> const app::MessageEventPayload* {
    for (const auto& e : bobEvents_) {
      if (e.kind == kind) return &e;
    }
    return nullptr;
  };
  auto storedEvent = [&](const std::string& kind) {
    for (const auto& e : storage_.events().events(store::TargetMessageId{wireId})) {
      if (e->kind() == kind) return true;
    }
    return false;
  };

  // A fresh message is within the time rule.
  vm_->actions().editMessage(row, "hello again", std::nullopt, "bob", false);
  ASSERT_TRUE(pumpUntil([&] { return eventAtBob("edit") && storedEvent("edit"); }));
  ASSERT_TRUE(eventAtBob("edit")->body.edit.has_value());
  EXPECT_EQ(eventAtBob("edit")->body.edit->messageId, wireId);
  EXPECT_EQ(eventAtBob("edit")->body.edit->text, "hello again");
  EXPECT_EQ(storage_.messages().message(row->chatId(), wireId)->body(), "hello again");

  // Past the time rule an edit sends nothing; the reaction after it shows
  // that nothing went out in between.
  const auto editsBefore = storage_.events().events(store::TargetMessageId{wireId}).size();
  auto current = storage_.messages().message(row->chatId(), wireId);
  const store::Date sentAt = current->timestamp();
  // The window is one day.
  current->setTimestamp(sentAt - std::chrono::hours(25));
  vm_->actions().editMessage(current, "too late", std::nullopt, "bob", false);
  current->setTimestamp(sentAt);

  vm_->actions().toggleReaction("👍", wireId, "bob");
  ASSERT_TRUE(pumpUntil([&] { return eventAtBob("reaction") && storedEvent("reaction"); }));
  int edits = 0;
  for (const auto& e : bobEvents_) edits += e.kind == "edit" ? 1 : 0;
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(storage_.events().events(store::TargetMessageId{wireId}).size(), editsBefore + 1);
  EXPECT_EQ(storage_.messages().message(row->chatId(), wireId)->body(), "hello again");
  ASSERT_TRUE(eventAtBob("reaction")->body.reaction.has_value());
  EXPECT_EQ(eventAtBob("reaction")->body.reaction->messageId, wireId);
  EXPECT_EQ(eventAtBob("reaction")->body.reaction->emoji, "👍");
  EXPECT_NE(eventAtBob("reaction")->body.reaction->remove, std::optional<bool>(true));

  vm_->actions().forwardWithContactNames({storage_.messages().message(row->chatId(), wireId)},
                                         "bob");
  ASSERT_TRUE(pumpUntil([&] { return bobHeard_.size() == 2; }));
  const auto forwarded = nlohmann::json::parse(bobHeard_[1].body, nullptr, false);
  ASSERT_TRUE(forwarded.is_object()) << bobHeard_[1].body;
  EXPECT_EQ(forwarded["forward"].value("original_message_id", ""), wireId);
  EXPECT_EQ(forwarded["forward"].value("original_sender_id", ""), "alice");
  EXPECT_EQ(forwarded.value("text", ""), "hello again");
  rows = rowsWith("bob");
  ASSERT_EQ(rows.size(), 2u);
  int copies = 0;
  for (const auto& r : rows) {
    copies += r->forwardedOriginalMessageId() == wireId && r->body() == "hello again" &&
              r->messageId() == bobHeard_[1].messageId;
  }
  EXPECT_EQ(copies, 1);
}

TEST_F(ChatViewModelE2eMessagingTest, TextWrittenOfflineIsSentWhenTheConnectionComesUp) {
  connectBob();
  sessionOf(*vm_).setSelfId("alice");
  vm_->setTarget("bob");
  vm_->composer()->setInput("written offline", {});
  vm_->composer()->sendComposedMessage();
  auto rows = rowsWith("bob");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0]->pendingSince().has_value());
  EXPECT_FALSE(rows[0]->sendFailure().has_value());
  const std::string wireId = *rows[0]->messageId();

  signIn();
  // Sends run one at a time in the order written: once the next text has
  // arrived, every copy of the first has too.
  vm_->composer()->setInput("written online", {});
  vm_->composer()->sendComposedMessage();
  ASSERT_TRUE(
      pumpUntil([&] { return !bobHeard_.empty() && bobHeard_.back().body == "written online"; }));
  int copies = 0;
  for (const auto& h : bobHeard_) copies += h.messageId == wireId ? 1 : 0;
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(bobHeard_.front().body, "written offline");
}

// A message to a Kandro ID that has no account is refused by the service:
// the app hears that it was not sent (the app state marks its row so)
// instead of a sent mark, and nobody keeps it.
TEST_F(ChatViewModelE2eMessagingTest, AMessageToAnIdWithoutAnAccountIsReportedNotSent) {
  std::vector<std::pair<QString, QString>> failed;
  QObject guard;
  QObject::connect(
      &app::testing_support::processE2EEEvents().status, &app::E2EEStatus::sendFailed, &guard,
      [&failed](const QString& id, const QString& code) { failed.emplace_back(id, code); });
  // The client reports refusals as the program's does, with encryption on.
  app::KandroClient::installDefaultServices(
      {keychain_, {}, [keys = std::make_shared<app::E2EEKeyStore>()](app::KandroClient& client) {
         client.enableE2EE(*keys, app::testing_support::processE2EEEvents());
       }});
  signIn();
  vm_->setTarget("nobody_here");
  vm_->composer()->setInput("is anyone there", {});
  vm_->composer()->sendComposedMessage();
  auto rows = rowsWith("nobody_here");
  ASSERT_EQ(rows.size(), 1u);
  const QString wireId = QString::fromStdString(*rows[0]->messageId());
  ASSERT_TRUE(pumpUntil([&] { return !failed.empty(); })) << activity();
  EXPECT_EQ(failed, (std::vector<std::pair<QString, QString>>{{wireId, "failed"}}));
  EXPECT_TRUE(service_->core().storedMessages("nobody_here").empty());
}

// A message deleted for me goes at the service and on alice's side only; one
// deleted for everyone, and a chat deleted for both, go at bob's too.
TEST_F(ChatViewModelE2eMessagingTest, DeletesAndClearsReachThePeerOnlyWhenTheirScopeSaysSo) {
  signIn();
  connectBob();
  vm_->setTarget("bob");
  for (const char* text : {"first", "second", "third"}) {
    vm_->composer()->setInput(text, {});
    vm_->composer()->sendComposedMessage();
  }
  ASSERT_TRUE(pumpUntil([&] { return bobHeard_.size() == 3; }));

  struct Case {
    const char* scope;
    const char* body;
  };
  std::string deletedForMe;
  for (const Case& c : {Case{"for_me", "first"}, Case{"for_everyone", "second"}}) {
    SCOPED_TRACE(c.scope);
    store::MessagePtr row;
    for (const auto& r : rowsWith("bob")) {
      if (r->body() == c.body) row = r;
    }
    ASSERT_NE(row, nullptr);
    const std::string wireId = *row->messageId();
    const size_t before = sentBy("alice", kDeleteFrame).size();
    EXPECT_TRUE(vm_->actions().deleteMessage(row, c.scope, "bob"));
    EXPECT_EQ(storage_.messages().message(row->chatId(), wireId), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return sentBy("alice", kDeleteFrame).size() > before; }));
    const auto sent = sentBy("alice", kDeleteFrame);
    ASSERT_FALSE(sent.empty());
    const auto request = nlohmann::json::parse(sent.back(), nullptr, false);
    EXPECT_EQ(request.value("message_id", ""), wireId);
    EXPECT_EQ(request.value("peer_id", ""), "bob");
    EXPECT_EQ(request.value("scope", ""), c.scope);
    if (std::string(c.scope) == "for_me") {
      deletedForMe = wireId;
      continue;
    }
    ASSERT_TRUE(pumpUntil([&] {
      for (const auto& p : bobDeleted_) {
        if (p.messageId == wireId) return true;
      }
      return false;
    }));
    EXPECT_EQ(bobDeleted_.back().scope, c.scope);
    EXPECT_EQ(bobDeleted_.back().actor, "alice");
  }
  // The service answers in order: the delete for everyone reached bob after
  // the one for alice alone would have.
  for (const auto& p : bobDeleted_) EXPECT_NE(p.messageId, deletedForMe);
  EXPECT_EQ(rowsWith("bob").size(), 1u);

  vm_->actions().clearChat(storage_.chats().chat("bob"), "delete_for_both");
  EXPECT_EQ(storage_.chats().chat("bob"), nullptr);
  ASSERT_TRUE(pumpUntil([&] { return !bobCleared_.empty(); }));
  EXPECT_EQ(bobCleared_[0].scope, "delete_for_both");
  EXPECT_EQ(bobCleared_[0].actor, "alice");
  const auto cleared = sentBy("alice", kClearFrame);
  ASSERT_EQ(cleared.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(cleared[0]).value("peer_id", ""), "bob");
}

TEST_F(ChatViewModelE2eMessagingTest, ReportIsRefusedWithoutEndToEndEncryptionAndForwardsNothing) {
  // This build's C interface has no end-to-end encryption, and a report never
  // leaves in the clear: the SDK refuses it and no context goes out.
  signIn();
  vm_->setTarget("bob");
  vm_->composer()->setInput("spam spam", {});
  vm_->composer()->sendComposedMessage();
  const auto rows = rowsWith("bob");
  ASSERT_EQ(rows.size(), 1u);
  std::optional<bool> answer;
  ReportSubject subject;
  subject.message = rows[0];
  subject.user = "bob";
  vm_->reports().report(subject, ReportReason::spam, "unwanted", [&](bool ok) { answer = ok; });
  ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
  EXPECT_TRUE(logHas("✗ report not sent"));
  // Nothing was forwarded to the moderation account as the report's context.
  EXPECT_EQ(storage_.chats().chat("moderation"), nullptr);
  app::testing_support::drainMainThread();
  for (const auto& payload : sentBy("alice", kDataFrame)) {
    EXPECT_EQ(payload.find(R"("to":"moderation")"), std::string::npos);
  }
}

}  // namespace
}  // namespace kandro::chat::testing
