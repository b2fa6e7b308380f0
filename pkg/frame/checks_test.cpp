#include "pkg/frame/checks.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/frame/records_account.h"
#include "pkg/frame/records_call.h"

namespace kandro::frame {
namespace {

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

MessagePoll poll(std::string question, size_t options, size_t optionBytes = 1) {
  return MessagePoll{.Question = std::move(question),
                     .Options = std::vector<std::string>(options, std::string(optionBytes, 'o'))};
}

MessagePoll quiz(size_t options, PollAnswers correct, std::string explanation = "",
                 bool multiple = false) {
  MessagePoll p = poll("q", options);
  p.Multiple = multiple;
  p.Quiz = PollQuiz{.Correct = std::move(correct), .Explanation = std::move(explanation)};
  return p;
}

TEST(CheckPollTest, Table) {
  struct Case {
    const char* name;
    MessagePoll poll;
    Error want;  // empty: valid
  };
  MessagePoll emptyOptionAndBadQuiz = quiz(3, {1, 1});
  emptyOptionAndBadQuiz.Options[1].clear();
  const std::vector<Case> cases = {
      {"largest valid poll", poll(std::string(300, 'q'), 10, 100), {}},
      {"question of 301 bytes", poll(std::string(301, 'q'), 2), ErrInvalidPoll},
      {"empty question", poll("", 2), ErrInvalidPoll},
      {"11 options", poll("q", 11), ErrInvalidPoll},
      {"1 option", poll("q", 1), ErrInvalidPoll},
      {"100 three-byte characters", poll(repeat("€", 100), 2), {}},
      {"101 three-byte characters", poll(repeat("€", 101), 2), ErrInvalidPoll},
      {"option of 101 bytes", poll("q", 2, 101), ErrInvalidPollOption},
      {"empty option", poll("q", 2, 0), ErrInvalidPollOption},
      {"option checked before the quiz", emptyOptionAndBadQuiz, ErrInvalidPollOption},
      {"valid quiz", quiz(3, {0, 2}, std::string(500, 'e')), {}},
      {"repeated answer", quiz(3, {1, 1}), ErrInvalidQuiz},
      {"answer equal to the option count", quiz(3, {3}), ErrInvalidQuiz},
      {"negative answer", quiz(3, {-1}), ErrInvalidQuiz},
      {"no answers", quiz(3, {}), ErrInvalidQuiz},
      {"quiz allowing multiple answers", quiz(3, {0}, "", true), ErrInvalidQuiz},
      {"explanation of 501 bytes", quiz(3, {0}, std::string(501, 'e')), ErrInvalidQuiz},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status st = CheckPoll(c.poll);
    if (c.want.ok()) {
      EXPECT_TRUE(st.ok()) << st.message();
    } else {
      EXPECT_TRUE(errors::is(st, c.want)) << st.message();
      EXPECT_EQ(st.message(), c.want.message());
    }
  }
  EXPECT_EQ(ErrInvalidPoll.message(), "invalid poll");
  EXPECT_EQ(ErrInvalidPollOption.message(), "invalid poll option");
  EXPECT_EQ(ErrInvalidQuiz.message(), "invalid quiz");
}

TEST(ReportCheckTest, Table) {
  struct Case {
    const char* name;
    MessageReport report;
    const char* want;  // nullptr: valid
  };
  const MessageReport ok{.Target = "message", .MessageID = "m", .Reason = "spam"};
  auto with = [&](auto change) {
    MessageReport r = ok;
    change(r);
    return r;
  };
  const std::vector<Case> cases = {
      {"message without a room", ok, nullptr},
      {"user", {.Target = "user", .User = "u", .Reason = "abuse"}, nullptr},
      {"room", {.Target = "room", .Room = "g", .Reason = "other"}, nullptr},
      {"post", {.Target = "post", .Room = "c", .MessageID = "m", .Reason = "minor"}, nullptr},
      {"unknown target", with([](auto& r) { r.Target = "chat"; }), "report: unknown target"},
      {"empty target", with([](auto& r) { r.Target.clear(); }), "report: unknown target"},
      {"user without user", {.Target = "user", .Reason = "spam"}, "report: no user"},
      {"room without room", {.Target = "room", .Reason = "spam"}, "report: no group or channel"},
      {"message without id", with([](auto& r) { r.MessageID.clear(); }), "report: no message"},
      {"post without id", {.Target = "post", .Room = "c", .Reason = "spam"}, "report: no message"},
      {"post without room",
       {.Target = "post", .MessageID = "m", .Reason = "spam"},
       "report: no channel"},
      {"reason match is exact", with([](auto& r) { r.Reason = "Spam"; }), "report: unknown reason"},
      {"target checked before reason", {.Target = "user", .Reason = "x"}, "report: no user"},
      {"500 two-byte characters", with([](auto& r) { r.Comment = repeat("é", 500); }), nullptr},
      {"501 ASCII characters", with([](auto& r) { r.Comment = std::string(501, 'c'); }),
       "report: comment too long"},
      {"500 invalid bytes", with([](auto& r) { r.Comment = std::string(500, '\xff'); }), nullptr},
      {"501 invalid bytes", with([](auto& r) { r.Comment = std::string(501, '\xff'); }),
       "report: comment too long"},
      {"6 forwards", with([](auto& r) { r.Forwards.assign(6, "f"); }), nullptr},
      {"7 forwards", with([](auto& r) { r.Forwards.assign(7, "f"); }), "report: too many forwards"},
      {"thumbnail of 5600 bytes", with([](auto& r) { r.Thumb.assign(5600, 'A'); }), nullptr},
      {"thumbnail of 5601 bytes", with([](auto& r) { r.Thumb.assign(5601, 'A'); }),
       "report: thumbnail too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status st = c.report.Check();
    if (c.want == nullptr) {
      EXPECT_TRUE(st.ok()) << st.message();
    } else {
      EXPECT_EQ(st.message(), c.want);
    }
  }
  for (std::string_view reason : kReportReasons) {
    SCOPED_TRACE(reason);
    EXPECT_TRUE(with([&](auto& r) { r.Reason = std::string(reason); }).Check().ok());
  }
  EXPECT_TRUE(errors::is(MessageReport{}.Check(), ErrReportUnknownTarget));
}

TEST(HelloFeaturesTest, Table) {
  struct Case {
    const char* name;
    std::string payload;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"empty payload", "", {}},
      {"features in order with repeats",
       R"({"features":["e2e","calls","e2e"],"limits":{"blocked_users":5},"moderation":"m"})",
       {"e2e", "calls", "e2e"}},
      {"no features key", R"({"limits":{}})", {}},
      {"features not a list", R"({"features":"e2e"})", {}},
      {"a feature not a string", R"({"features":["a",1]})", {}},
      {"features null", R"({"features":null})", {}},
      {"not json", "hello", {}},
      {"not an object", R"(["a"])", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(c.payload.begin(), c.payload.end());
    EXPECT_EQ(HelloFeatures(bytes), c.want);
  }
}

TEST(PortForModeTest, Table) {
  const CallServerEndpoints ep{
      .Host = "h", .WSPort = 8443, .GRPCPort = 9443, .QUICPort = 0, .HTTP3Port = 443};
  struct Case {
    const char* mode;
    ModePort want;
  };
  const std::array<Case, 7> cases = {{
      {"ws", {8443, true}},
      {"h2", {8443, true}},
      {"h3", {443, true}},
      {"grpc", {9443, true}},
      {"quic", {0, false}},
      {"http2", {0, false}},
      {"", {0, false}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(ep.PortForMode(c.mode), c.want);
  }
}

}  // namespace
}  // namespace kandro::frame
