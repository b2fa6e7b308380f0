// Reports to the moderators over the recording client: the report's
// document, the earlier messages forwarded with it, refusals, and the limits
// of the comment and the thumbnail.
#include <array>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/chat/chat_rows_test_support.h"
#include "app/store/model_context.h"

namespace kandro::chat {
namespace {

using nlohmann::json;
using MessageKind = store::KandroChatMessage::MessageKind;
using testing::waitUntil;

using ReportsTest = testing::ChatRowsTest;

TEST_F(ReportsTest, AcceptedMessageReportForwardsItsContextToModeration) {
  add(MessageKind::text, false, "r1", 40, "one");
  add(MessageKind::fileNotif, false, "r2", 30, "file");
  add(MessageKind::text, true, "r3", 20, "");
  add(MessageKind::text, true, "r4", 15, "four");
  auto reported = add(MessageKind::text, false, std::nullopt, 10, "bad");
  reported->setMediaThumb(store::Bytes{1, 2, 3});
  (void)context_->save();
  ReportSubject subject;
  subject.message = reported;
  EXPECT_EQ(vm_->reports().reportContext(subject).size(), 3u);
  std::optional<bool> accepted;
  vm_->reports().report(subject, ReportReason::abuse, "  rude\n", [&](bool ok) { accepted = ok; });
  ASSERT_TRUE(waitUntil([&] { return accepted.has_value(); }));
  EXPECT_TRUE(*accepted);
  const auto calls = callsAfterConnect(4);
  const std::string reportCall = calls[0];
  ASSERT_EQ(reportCall.rfind("report|", 0), 0u);
  const json doc = json::parse(reportCall.substr(7));
  EXPECT_EQ(doc["target"], "message");
  EXPECT_EQ(doc["reason"], "abuse");
  EXPECT_EQ(doc["comment"], "rude");
  EXPECT_EQ(doc["forwards"], json::array({"r1", "r4"}));
  EXPECT_EQ(doc["thumb"], "AQID");
  EXPECT_FALSE(doc.contains("message_id"));
  EXPECT_EQ(calls.size(), 4u);  // the report and three forwards
  for (std::size_t i = 1; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].rfind("text|moderation|", 0), 0u);
  }
}

TEST_F(ReportsTest, RefusedOrUnroutableReportsAreNotForwarded) {
  ReportSubject user;
  user.target = ReportTarget::user;
  user.user = "eve";
  lastClient().account().reportAnswer = std::nullopt;
  std::optional<bool> accepted;
  vm_->reports().report(user, ReportReason::spam, " ", [&](bool ok) { accepted = ok; });
  ASSERT_TRUE(waitUntil([&] { return accepted.has_value(); }));
  EXPECT_FALSE(*accepted);
  EXPECT_TRUE(logHas("✗ report not sent"));
  const json doc = json::parse(actionCalls().back().substr(7));
  EXPECT_EQ(doc, json::parse(R"({"target":"user","user":"eve","reason":"spam","forwards":[],
                                 "app":"2.4.0"})"));
  lastClient().account().moderator = std::nullopt;
  accepted.reset();
  vm_->reports().report(user, ReportReason::spam, "", [&](bool ok) { accepted = ok; });
  EXPECT_EQ(accepted, false);
}

TEST_F(ReportsTest, ReportCommentIsCutByCharactersNotCodeUnits) {
  ReportSubject user;
  user.target = ReportTarget::user;
  user.user = "eve";
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  const std::string typed = "  " + std::string(499, 'a') + family + "tail\n";
  std::optional<bool> accepted;
  vm_->reports().report(user, ReportReason::abuse, QString::fromStdString(typed),
                        [&](bool ok) { accepted = ok; });
  ASSERT_TRUE(waitUntil([&] { return accepted.has_value(); }));
  const json doc = json::parse(actionCalls().back().substr(7));
  EXPECT_EQ(doc["comment"], std::string(499, 'a') + family);
}

TEST_F(ReportsTest, ReportCarriesTheThumbnailOnlyUpToItsLimit) {
  struct Case {
    const char* name;
    std::size_t bytes;
    bool sent;
  };
  // Base64 gives four characters for every three bytes.
  const std::array<Case, 2> cases{{
      {"4200 bytes make 5600 characters", 4200, true},
      {"4201 bytes make 5604 characters", 4201, false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reported = add(MessageKind::media, false, std::string("p") + c.name, 10, "");
    reported->setMediaThumb(store::Bytes(c.bytes, 0x5a));
    ReportSubject subject;
    subject.message = reported;
    std::optional<bool> accepted;
    vm_->reports().report(subject, ReportReason::sexual, "", [&](bool ok) { accepted = ok; });
    ASSERT_TRUE(waitUntil([&] { return accepted.has_value(); }));
    EXPECT_TRUE(*accepted) << "the report goes out either way";
    std::optional<json> doc;
    for (const auto& call : actionCalls()) {
      if (call.rfind("report|", 0) == 0) doc = json::parse(call.substr(7));
    }
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->contains("thumb"), c.sent);
    if (c.sent) {
      EXPECT_EQ((*doc)["thumb"].get<std::string>().size(), 5600u);
    }
  }
}

}  // namespace
}  // namespace kandro::chat
