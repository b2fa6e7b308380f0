// Reports (checks, summary, the refusals before anything is sent) and
// moderation operations (reply matching, refusal, time limit) against a
// recording transport; the sealed report itself travels in the integration
// test.
#include <gtest/gtest.h>

#include <array>
#include <future>

#include <nlohmann/json.hpp>

#include "pkg/frame/checks.h"
#include "sdk/client/requests/moderation_errors.h"
#include "sdk/client/requests/moderation_keys_for_test.h"
#include "sdk/client/requests/moderation_report.h"
#include "sdk/client/requests/profile_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using testsupport::MarkerKeys;
using testsupport::ProfileFixture;

frame::MessageReport userReport() {
  frame::MessageReport r;
  r.Target = "user";
  r.User = "mallory";
  r.Reason = "abuse";
  return r;
}

TEST(ReportSummary, NamesTheObjectAndAddsTheComment) {
  struct Case {
    const char* name;
    frame::MessageReport report;
    std::string want;
  };
  const std::array cases = {
      Case{"user", userReport(), "Report (abuse): user mallory"},
      Case{"room", {"room", "", "g-1", "", 0, "spam"}, "Report (spam): room g-1"},
      Case{"message with sender and room, commented",
           {"message", "U", "G", "M", 0, "spam", "C"},
           "Report (spam): message M by U in G\nC"},
      Case{"post without sender",
           {"post", "", "ch", "P", 0, "other"},
           "Report (other): post P in ch"},
      Case{"unknown target", {"thing", "", "", "", 0, "other"}, "Report (other): thing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reportSummary(c.report), c.want);
  }
}

TEST(SendReport, RefusalsBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::string moderation;
    std::string features;
    std::shared_ptr<KeyManager> keys;
    frame::MessageReport report;
    Error want;
  };
  frame::MessageReport invalid;  // no target at all
  frame::MessageReport postNoRoom{"post", "", "", "M", 0, "spam"};
  frame::MessageReport roomNoRoom{"room", "", "", "", 0, "spam"};
  frame::MessageReport longComment = userReport();
  for (int i = 0; i < 501; ++i) longComment.Comment += "\xc3\xa9";  // 501 code points
  frame::MessageReport sevenForwards = userReport();
  sevenForwards.Forwards.assign(7, "f");
  frame::MessageReport bigThumb = userReport();
  bigThumb.Thumb.assign(5601, 'a');
  frame::MessageReport badReason = userReport();
  badReason.Reason = "boring";
  auto keys = std::make_shared<MarkerKeys>();
  const std::array cases = {
      Case{"no moderation account comes before the checks", "", R"(["e2ee"])", keys, invalid,
           ErrReportNoModeration},
      Case{"post without a room", "mod", R"(["e2ee"])", keys, postNoRoom,
           frame::ErrReportNoChannel},
      Case{"room without a room", "mod", R"(["e2ee"])", keys, roomNoRoom, frame::ErrReportNoRoom},
      Case{"501 characters of comment", "mod", R"(["e2ee"])", keys, longComment,
           frame::ErrReportCommentTooLong},
      Case{"seven forwards", "mod", R"(["e2ee"])", keys, sevenForwards,
           frame::ErrReportTooManyForwards},
      Case{"thumb too large", "mod", R"(["e2ee"])", keys, bigThumb, frame::ErrReportThumbTooLarge},
      Case{"unknown reason", "mod", R"(["e2ee"])", keys, badReason, frame::ErrReportUnknownReason},
      Case{"no key manager", "mod", R"(["e2ee"])", nullptr, userReport(), ErrReportNotSealed},
      Case{"server without end-to-end encryption", "mod", "[]", keys, userReport(),
           ErrReportNotSealed},
      Case{"the account's messages would go in the clear", "mod", R"(["e2ee"])",
           std::make_shared<MarkerKeys>(true), userReport(), ErrReportNotSealed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileFixture fx;
    fx.hello(c.features, c.moderation);
    fx.client->keys().setKeyManager(c.keys);
    auto out = fx.client->messages().SendReport(c.report);
    EXPECT_TRUE(errors::is(out.status, c.want)) << out.status.message();
    EXPECT_EQ(out.id, "");
    // Nothing reached the send queue or the outbox.
    EXPECT_TRUE(fx.client->PendingMessageIDs().empty());
  }
}

// Runs one moderation operation on its own thread and hands back the request
// id it sent.
struct PendingOp {
  PendingOp(ProfileFixture& fx, frame::ModerationOp op) {
    result = std::async(std::launch::async,
                        [&fx, op] { return fx.client->requests().ModerationOp(op); });
    auto w = fx.written({frame::FrameModerationOp}, 1);
    if (!w.empty()) {
      raw = w.back().payload;
      sent = nlohmann::json::parse(raw);
    }
  }
  ModerationOutcome get() {
    EXPECT_EQ(result.wait_for(20s), std::future_status::ready);
    return result.get();
  }
  std::future<ModerationOutcome> result;
  std::string raw;
  nlohmann::json sent;
};

frame::ModerationOp ban() {
  frame::ModerationOp op;
  op.ReqID = "caller's id is replaced";
  op.Op = "ban";
  op.User = "mallory";
  op.Reason = "spam";
  return op;
}

TEST(ModerationOp, ReplyWithTheSameIdEndsTheWait) {
  ProfileFixture fx;
  PendingOp p(fx, ban());
  const std::string id = p.sent["req_id"];
  EXPECT_EQ(p.raw, R"({"req_id":")" + id + R"(","op":"ban","user":"mallory","reason":"spam"})");
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  fx.deliver(frame::FrameModerationOp, "not json");
  fx.deliver(frame::FrameModerationOp, R"({"req_id":"","op":"ban","ok":true})");
  fx.deliver(frame::FrameModerationOp, R"({"req_id":"other","op":"ban","ok":true})");
  fx.deliver(frame::FrameModerationOp,
             R"({"req_id":")" + id + R"(","op":"ban","user":"first","ok":true})");
  fx.deliver(frame::FrameModerationOp,
             R"({"req_id":")" + id + R"(","op":"ban","user":"second","ok":true})");
  auto out = p.get();
  ASSERT_TRUE(out.status.ok()) << out.status.message();
  EXPECT_EQ(out.op.User, "first");
  EXPECT_TRUE(out.op.OK);
}

TEST(ModerationOp, NegativeReplyIsARefusalCarryingTheReply) {
  ProfileFixture fx;
  PendingOp p(fx, ban());
  const std::string id = p.sent["req_id"];
  fx.deliver(frame::FrameModerationOp,
             R"({"req_id":")" + id + R"(","op":"ban","error":"not a moderator"})");
  auto out = p.get();
  EXPECT_EQ(out.status.message(), "moderation ban refused: not a moderator");
  EXPECT_TRUE(errors::is(out.status, ErrModerationRefused));
  EXPECT_EQ(out.op.Error, "not a moderator");
  EXPECT_EQ(out.op.ReqID, id);
}

TEST(ModerationOp, NoReplyEndsAtTheTimeLimitAndLateRepliesAreDropped) {
  ProfileFixture fx;
  const auto start = fx.clock.now();
  PendingOp p(fx, ban());
  const std::string id = p.sent["req_id"];
  ASSERT_TRUE(fx.clock.waitForSleeperUntil(start + kModerationTimeout));
  fx.clock.advance(kModerationTimeout - 1s);
  EXPECT_EQ(p.result.wait_for(0s), std::future_status::timeout);
  fx.clock.advance(1s);
  auto out = p.get();
  EXPECT_EQ(out.status.message(), "moderation ban: no answer from the server");
  EXPECT_TRUE(errors::is(out.status, ErrNoAnswer));
  EXPECT_EQ(out.op.ReqID, id);
  EXPECT_EQ(out.op.User, "mallory");
  // A reply after the limit finds no waiter.
  fx.deliver(frame::FrameModerationOp, R"({"req_id":")" + id + R"(","op":"ban","ok":true})");
}

TEST(ModerationOp, CloseEndsTheWait) {
  ProfileFixture fx;
  PendingOp p(fx, ban());
  ASSERT_TRUE(fx.client->Close().ok());
  auto out = p.get();
  EXPECT_TRUE(errors::is(out.status, errors::ErrClosed)) << out.status.message();
}

TEST(ModerationOp, FullQueueFailsAtOnceWithTheRequest) {
  ProfileFixture fx;
  (void)fx.client->Close();  // the queues refuse once closed
  auto out = fx.client->requests().ModerationOp(ban());
  EXPECT_FALSE(out.status.ok());
  EXPECT_EQ(out.op.Op, "ban");
  EXPECT_EQ(out.op.ReqID.size(), 36u);
}

}  // namespace
}  // namespace kandro::client
