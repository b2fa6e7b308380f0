// A server that misbehaves on purpose, over real sockets: frames nested
// 100,000 deep, a refusal followed by a ROUTE, frames before the ROUTE, extra
// ROUTE and error frames on an open session, and a 200 KB error text. The
// client stays alive, tells the app only what the connection did, and
// carries at most a few KiB of the server's text on.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "internal/json/nested_document.h"
#include "internal/logger/outside_text.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/core/capture_logger_for_test.h"
#include "testing/service/test_service.h"

namespace kandro::client {
namespace {

using std::chrono::seconds;
using RawFrame = testing::TestControls::RawFrame;

// A JSON object whose member `key` holds an array nested `depth` deep.
std::string deepMember(const std::string& key, size_t depth) {
  return "{\"" + key + "\":" + kandro::json::nestedArray(depth) + "}";
}

std::string messageFrom(const std::string& from, const std::string& to, uint64_t seq,
                        const std::string& text) {
  return R"({"message_id":"m-)" + std::to_string(seq) + R"(","sequence":)" + std::to_string(seq) +
         R"(,"from":")" + from + R"(","to":")" + to + "\"}\x1e" + text;
}

// What one client told the app.
struct Heard {
  void add(std::string e) {
    std::lock_guard lk(mu);
    events.push_back(std::move(e));
    cv.notify_all();
  }
  bool waitFor(const std::string& e) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, seconds(20), [&] { return count(e) > 0; });
  }
  size_t countOf(const std::string& e) {
    std::lock_guard lk(mu);
    return count(e);
  }
  size_t countPrefix(const std::string& prefix) {
    std::lock_guard lk(mu);
    size_t n = 0;
    for (const auto& e : events) n += e.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  std::vector<std::string> all() {
    std::lock_guard lk(mu);
    return events;
  }
  size_t count(const std::string& e) const {
    return static_cast<size_t>(std::count(events.begin(), events.end(), e));
  }
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> events;
};

class HostileServer : public ::testing::Test {
 protected:
  HostileServer() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    service = std::make_unique<testing::TestService>(o);
  }

  std::shared_ptr<Client> make(const std::string& token, Heard& heard) {
    auto c = NewClient(
        {WithServerAddr(service->wsAddr()), WithInsecure(), WithToken(token), WithLogger(log)});
    EXPECT_TRUE(c.ok());
    auto client = *c;
    client->dispatch().AddOnMessage([&heard](const ParsedMessage& m) {
      heard.add("msg " + m.Header.SenderID + " " + std::string(m.Body.text()));
    });
    client->hooks().onConnect.set([&heard] { heard.add("connect"); });
    client->hooks().onDisconnect.set(
        [&heard](const Error& e) { heard.add("disconnect " + e.message()); });
    client->hooks().onOperationError.set([&heard](frame::FrameType t, const std::string& m) {
      heard.add("operror " + std::to_string(t) + " " + m);
    });
    return client;
  }

  // Bob's text reaches alice: the session goes on.
  void messageGetsThrough(Client& bob, Heard& aliceHeard, const std::string& text) {
    ASSERT_TRUE(bob.messages().SendTextMessageWithID("alice", "", text).ok());
    EXPECT_TRUE(aliceHeard.waitFor("msg bob " + text));
  }

  size_t logged(const std::string& message) { return log->find(message).size(); }

  std::shared_ptr<testsupport::CaptureLogger> log = std::make_shared<testsupport::CaptureLogger>();
  std::unique_ptr<testing::TestService> service;
};

TEST_F(HostileServer, DeepFramesInTheHandshakeAreLoggedAndTheClientGoesOn) {
  struct Case {
    const char* name;
    std::vector<RawFrame> answer;
    bool opens;
    const char* logLine;
  };
  const std::array<Case, 3> cases{{
      {"hello",
       {{frame::FrameHello, deepMember("limits", 100000)},
        {frame::FrameRoute, R"({"peerId":"alice"})"}},
       true,
       "server HELLO does not decode"},
      {"route", {{frame::FrameRoute, deepMember("peerId", 100000)}}, true, "ROUTE does not decode"},
      {"error",
       {{frame::FrameError, deepMember("message", 100000)}},
       false,
       "error frame does not decode"},
  }};
  Heard b;
  auto bob = make("tok-b", b);
  ASSERT_TRUE(bob->Connect().ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service->core().controls().answerNextAuth(c.answer);
    const size_t before = logged(c.logLine);
    Heard a;
    auto alice = make("tok-a", a);
    Status s = alice->Connect();
    EXPECT_EQ(logged(c.logLine), before + 1);
    if (c.opens) {
      ASSERT_TRUE(s.ok()) << s.message();
      EXPECT_TRUE(a.waitFor("connect"));
      EXPECT_EQ(alice->session().server().limits().ProfileMediaItems, 0);
      messageGetsThrough(*bob, a, std::string("after the deep ") + c.name);
    } else {
      ASSERT_FALSE(s.ok());
      EXPECT_TRUE(errors::is(s, ErrHandshakeRejected)) << s.message().substr(0, 200);
      EXPECT_LE(s.message().size(), logger::kMaxOutsideText + 200);
    }
    (void)alice->Close();
  }
}

TEST_F(HostileServer, DeepFramesOnAnOpenSessionAreDroppedAndTheSessionGoesOn) {
  Heard a, b;
  auto alice = make("tok-a", a);
  auto bob = make("tok-b", b);
  ASSERT_TRUE(alice->Connect().ok());
  ASSERT_TRUE(bob->Connect().ok());
  ASSERT_TRUE(a.waitFor("connect"));

  struct Case {
    const char* name;
    frame::FrameType type;
    std::string payload;
    const char* logLine;
  };
  const std::array<Case, 5> cases{{
      {"hello limits", frame::FrameHello, deepMember("limits", 100000),
       "server HELLO does not decode"},
      {"hello whole", frame::FrameHello, kandro::json::nestedArray(100000),
       "server HELLO does not decode"},
      {"route", frame::FrameRoute, deepMember("peerId", 100000),
       "ROUTE outside a handshake ignored"},
      {"error", frame::FrameError, deepMember("message", 100000), "error frame does not decode"},
      {"call invite", frame::FrameCallInvite, deepMember("call_id", 100000), nullptr},
  }};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = c.logLine ? logged(c.logLine) : 0;
    ASSERT_EQ(service->core().sendRaw("alice", c.type, c.payload), 1u);
    messageGetsThrough(*bob, a, "still here " + std::to_string(++n));
    if (c.logLine) {
      EXPECT_EQ(logged(c.logLine), before + 1);
    }
  }
  EXPECT_EQ(alice->session().SelfID(), "alice");
  (void)alice->Close();
  EXPECT_EQ(a.countOf("connect"), 1u);
  EXPECT_EQ(a.countPrefix("disconnect"), 0u);
}

TEST_F(HostileServer, ErrorThenRouteFailsTheConnectAndNothingReachesTheApp) {
  service->core().controls().answerNextAuth({
      {frame::FrameError, R"({"original_type":9,"message":"go away"})"},
      {frame::FrameData, messageFrom("bob", "alice", 1, "between")},
      {frame::FrameRoute, R"({"peerId":"mallory","resumeToken":"r-1"})"},
      {frame::FrameData, messageFrom("bob", "alice", 2, "after the route")},
  });
  Heard a;
  auto alice = make("tok-a", a);
  Status s = alice->Connect();
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(errors::is(s, ErrHandshakeRejected)) << s.message();

  // The client let go of the connection.
  EXPECT_TRUE(service->core().waitUntil([](const std::vector<testing::ConnectionRecord>& rs) {
    return !rs.empty() && rs.back().closed;
  }));
  auto sent = alice->messages().SendTextMessageWithID("bob", "", "into the void");
  ASSERT_FALSE(sent.ok());
  EXPECT_TRUE(errors::is(sent.error(), ErrConnectionRefused)) << sent.error().message();

  (void)alice->Close();  // every background task has run
  EXPECT_EQ(a.all(), std::vector<std::string>{});
  EXPECT_NE(alice->session().SelfID(), "mallory");
}

TEST_F(HostileServer, MessageBeforeTheRouteIsNotDelivered) {
  const std::string early = messageFrom("bob", "alice", 1, "too early");
  service->core().controls().answerNextAuth({
      {frame::FrameData, early},
      {frame::FrameRoute, R"({"peerId":"alice"})"},
  });
  Heard a, b;
  auto alice = make("tok-a", a);
  ASSERT_TRUE(alice->Connect().ok());
  auto bob = make("tok-b", b);
  ASSERT_TRUE(bob->Connect().ok());
  messageGetsThrough(*bob, a, "in time");
  EXPECT_EQ(a.countOf("msg bob too early"), 0u);

  auto dropped = log->find("frame before the session opened dropped");
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].level, logger::Level::Debug);
  EXPECT_EQ(dropped[0].field("frame_type"), std::to_string(frame::FrameData));
  EXPECT_EQ(dropped[0].field("length"), std::to_string(early.size()));
}

TEST_F(HostileServer, ExtraRouteAndErrorOnAnOpenSessionFireNoConnectionCallbacks) {
  Heard a, b;
  auto alice = make("tok-a", a);
  auto bob = make("tok-b", b);
  ASSERT_TRUE(alice->Connect().ok());
  ASSERT_TRUE(bob->Connect().ok());
  ASSERT_TRUE(a.waitFor("connect"));

  ASSERT_EQ(service->core().sendRaw("alice", frame::FrameRoute, R"({"peerId":"mallory"})"), 1u);
  ASSERT_EQ(service->core().sendRaw("alice", frame::FrameError, R"({"message":"bye"})"), 1u);
  messageGetsThrough(*bob, a, "still connected");
  ASSERT_TRUE(alice->messages().SendTextMessageWithID("bob", "", "and sending").ok());
  EXPECT_TRUE(b.waitFor("msg alice and sending"));
  EXPECT_EQ(alice->session().SelfID(), "alice");
  EXPECT_EQ(logged("server error"), 1u);

  (void)alice->Close();
  EXPECT_EQ(a.countOf("connect"), 1u);
  EXPECT_EQ(a.countPrefix("disconnect"), 0u);
}

TEST_F(HostileServer, HugeErrorTextIsCutAndEscaped) {
  // A raw newline between members (a forged second log line) and an escaped
  // one inside the message text, then 200 KB.
  const std::string message = "first line\\nforged: line" + std::string(200 * 1024, 'x');
  const std::string refusal = "{\"original_type\":9,\n\"message\":\"" + message + "\"}";
  const std::string operation = "{\"original_type\":26,\n\"message\":\"" + message + "\"}";
  const std::string connection = "{\n\"message\":\"" + message + "\"}";
  auto bounded = [](const std::string& text) {
    SCOPED_TRACE(text.substr(0, 80));
    EXPECT_LE(text.size(), logger::kMaxOutsideText + 200);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("\\n"), std::string::npos);
    EXPECT_NE(text.find("[cut, "), std::string::npos);
  };

  // A refused handshake: the Connect error.
  service->core().controls().answerNextAuth({{frame::FrameError, refusal}});
  Heard a, b;
  auto alice = make("tok-a", a);
  Status s = alice->Connect();
  ASSERT_FALSE(s.ok());
  bounded(s.message());
  (void)alice->Close();

  // An open session: an operation's error reaches the app, a connection
  // error the log.
  auto bob = make("tok-b", b);
  ASSERT_TRUE(bob->Connect().ok());
  ASSERT_EQ(service->core().sendRaw("bob", frame::FrameError, operation), 1u);
  ASSERT_EQ(service->core().sendRaw("bob", frame::FrameError, connection), 1u);
  Heard a2;
  auto alice2 = make("tok-a", a2);
  ASSERT_TRUE(alice2->Connect().ok());
  ASSERT_TRUE(alice2->messages().SendTextMessageWithID("bob", "", "after the errors").ok());
  ASSERT_TRUE(b.waitFor("msg alice after the errors"));
  (void)bob->Close();  // every background task has run

  const auto heard = b.all();
  auto op = std::find_if(heard.begin(), heard.end(),
                         [](const std::string& e) { return e.rfind("operror 26 ", 0) == 0; });
  ASSERT_NE(op, heard.end());
  bounded(*op);
  EXPECT_NE(op->find("first line\\nforged: line"), std::string::npos);
  EXPECT_EQ(b.countPrefix("disconnect"), 0u);
  auto lines = log->find("server error");
  ASSERT_EQ(lines.size(), 1u);
  bounded(lines[0].field("err"));
}

}  // namespace
}  // namespace kandro::client
