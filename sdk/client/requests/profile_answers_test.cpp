// Answers of the profile and contacts frames: which callback each reaches,
// the one ordered queue they share, and what happens to answers nobody
// listens to, that do not decode, or whose callback throws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "sdk/client/requests/profile_fixture_for_test.h"

namespace kandro::client {
namespace {

using testsupport::EventLog;
using testsupport::ProfileFixture;

// Keeps every logged line's level, message and "handler" field.
class LineLog final : public logger::Logger {
 public:
  void write(logger::Level level, std::string_view message,
             std::span<const logger::Field> fields) override {
    std::string line = std::string(logger::levelName(level)) + " " + std::string(message);
    for (const auto& f : fields) {
      if (f.key == "handler") line += " " + f.value;
    }
    std::lock_guard lk(mu_);
    lines_.push_back(line);
  }
  size_t count(const std::string& line) const {
    std::lock_guard lk(mu_);
    return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

void listenAll(Client& c, EventLog& log) {
  c.requests().OnProfileResponse(
      [&](const frame::ProfileResponse& r) { log.add("profile:" + r.ReqID); });
  c.requests().OnAvatarResponse(
      [&](const frame::ProfileResponse& r) { log.add("avatar:" + r.ReqID); });
  c.requests().OnProfileMediaResponse(
      [&](const frame::ProfileResponse& r) { log.add("media:" + r.ReqID); });
  c.requests().OnContactsResponse(
      [&](const frame::ContactsResponse& r) { log.add("contacts:" + r.ReqID); });
}

TEST(ProfileDispatch, AnswersReachTheCallbackOfTheirKind) {
  struct Case {
    const char* name;
    std::string payload;
    std::string want;
  };
  const std::array cases = {
      Case{"profile answer", R"({"op":"result","req_id":"p1"})", "profile:p1"},
      Case{"avatar answer", R"({"op":"avatar","req_id":"a2","avatar":"AQID"})", "avatar:a2"},
      Case{"avatar pushed without a request id", R"({"op":"avatar"})", "avatar:"},
      Case{"error for an avatar request", R"({"op":"error","req_id":"a3","error":"x"})",
           "avatar:a3"},
      Case{"media answer", R"({"op":"media","req_id":"m4"})", "media:m4"},
      Case{"thumbs answer", R"({"op":"media_thumbs","req_id":"m5"})", "media:m5"},
      Case{"error for a media request", R"({"op":"error","req_id":"m6"})", "media:m6"},
      Case{"error without a request id", R"({"op":"error","error":"x"})", "profile:"},
      Case{"error for a contacts id", R"({"op":"error","req_id":"c7"})", "profile:c7"},
      Case{"profile pushed without a request id",
           R"({"op":"result","profile":{"username":"u",)"
           R"("rev":1,"updated_at":2}})",
           "profile:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventLog log;
    ProfileFixture fx;
    listenAll(*fx.client, log);
    fx.deliver(frame::FrameProfile, c.payload);
    EXPECT_EQ(log.exactlyAfterClose(1, *fx.client), std::vector<std::string>{c.want});
  }
}

TEST(ProfileDispatch, AnswerWithoutRequestIdIsHandedOverUnchanged) {
  ProfileFixture fx;
  std::promise<frame::ProfileResponse> got;
  fx.client->requests().OnProfileResponse(
      [&](const frame::ProfileResponse& r) { got.set_value(r); });
  fx.deliver(frame::FrameProfile,
             R"({"op":"result","profile":{"username":"eve","rev":9,"updated_at":1}})");
  auto f = got.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto r = f.get();
  EXPECT_EQ(r.ReqID, "");
  ASSERT_TRUE(r.Profile.has_value());
  EXPECT_EQ(r.Profile->Username, "eve");
  EXPECT_EQ(r.Profile->Rev, 9u);
}

TEST(ProfileDispatch, AnswerForAnEmptySlotIsDroppedNotRedirected) {
  EventLog log;
  ProfileFixture fx;
  fx.client->requests().OnProfileResponse(
      [&](const frame::ProfileResponse& r) { log.add("profile:" + r.ReqID); });
  fx.deliver(frame::FrameProfile, R"({"op":"avatar","req_id":"a1"})");
  fx.deliver(frame::FrameContacts, R"({"op":"changes","req_id":"c2"})");
  fx.deliver(frame::FrameProfile, R"({"op":"result","req_id":"p3"})");
  EXPECT_EQ(log.exactlyAfterClose(1, *fx.client), std::vector<std::string>{"profile:p3"});
}

TEST(ProfileDispatch, AnswersRunOneAtATimeInArrivalOrder) {
  EventLog log;
  ProfileFixture fx;
  std::atomic<int> running{0}, most{0};
  std::promise<void> release;
  auto gate = release.get_future().share();
  auto track = [&](const std::string& e, bool wait) {
    most = std::max(most.load(), ++running);
    if (wait) gate.wait();
    log.add(e);
    --running;
  };
  fx.client->requests().OnProfileResponse(
      [&](const frame::ProfileResponse& r) { track("profile:" + r.ReqID, r.ReqID == "p1"); });
  fx.client->requests().OnContactsResponse(
      [&](const frame::ContactsResponse& r) { track("contacts:" + r.ReqID, false); });
  fx.client->requests().OnAvatarResponse(
      [&](const frame::ProfileResponse& r) { track("avatar:" + r.ReqID, false); });
  fx.deliver(frame::FrameProfile, R"({"op":"result","req_id":"p1"})");
  fx.deliver(frame::FrameContacts, R"({"op":"upsert","req_id":"c2"})");
  fx.deliver(frame::FrameProfile, R"({"op":"avatar","req_id":"a3"})");
  // The first callback holds the queue; nothing behind it has run.
  EXPECT_TRUE(log.all().empty());
  release.set_value();
  EXPECT_EQ(log.waitFor(3), (std::vector<std::string>{"profile:p1", "contacts:c2", "avatar:a3"}));
  EXPECT_EQ(most.load(), 1);
}

TEST(ProfileDispatch, MalformedAnswersAreDroppedAndFaultsDoNotStopTheQueue) {
  auto lines = std::make_shared<LineLog>();
  EventLog log;
  ProfileFixture fx(lines);
  fx.client->requests().OnProfileResponse([&](const frame::ProfileResponse& r) {
    if (r.ReqID == "p1") throw std::runtime_error("callback fault");
    log.add("profile:" + r.ReqID);
  });
  fx.client->requests().OnContactsResponse([&](const frame::ContactsResponse& r) {
    if (r.ReqID == "c2") throw std::runtime_error("callback fault");
    log.add("contacts:" + r.ReqID + ":" + std::to_string(r.Rejected.size()));
  });
  fx.deliver(frame::FrameProfile, "not json");
  fx.deliver(frame::FrameContacts, R"({"op":7})");
  fx.deliver(frame::FrameProfile, R"({"op":"result","req_id":"p1"})");
  fx.deliver(frame::FrameContacts, R"({"op":"upsert","req_id":"c2"})");
  fx.deliver(frame::FrameContacts,
             R"({"op":"upsert","req_id":"c3","rejected":[{"index":0,"kandro_id":"x",)"
             R"("error":"unknown user"},{"index":2,"kandro_id":"y","error":"bad"}]})");
  fx.deliver(frame::FrameProfile, R"({"op":"result","req_id":"p4"})");
  EXPECT_EQ(log.waitFor(2), (std::vector<std::string>{"contacts:c3:2", "profile:p4"}));
  EXPECT_EQ(lines->count("warn malformed profile frame"), 1u);
  EXPECT_EQ(lines->count("warn malformed contacts frame"), 1u);
  EXPECT_EQ(lines->count("error panic in async frame callback onProfileResponse"), 1u);
  EXPECT_EQ(lines->count("error panic in async frame callback onContactsResponse"), 1u);
}

}  // namespace
}  // namespace kandro::client
