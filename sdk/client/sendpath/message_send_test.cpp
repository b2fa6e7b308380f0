// The send paths against a recording transport: headers and payloads, event
// bodies, receipts and the single-frame chat requests.
#include <gtest/gtest.h>

#include <array>
#include <future>
#include <regex>

#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/core/recording_transport_for_test.h"
#include "sdk/client/keys/key_manager.h"

namespace kandro::client {
namespace {

using testsupport::RecordingTransport;

struct SendFixture {
  explicit SendFixture(std::vector<Option> extra = {}) {
    std::vector<Option> opts = {
        WithToken("tok"), WithLogger(std::make_shared<logger::SilentLogger>()), [this](Options& o) {
          o.clock = &clock;
          o.AutoResync = false;
        }};
    opts.insert(opts.end(), extra.begin(), extra.end());
    auto c = newClientWith(opts, [this](const transport::Options&) {
      auto t = std::make_unique<RecordingTransport>();
      rec = t.get();
      return Result<std::unique_ptr<transport::Transport>>(std::move(t));
    });
    client = *c;
    client->Start();
  }
  ~SendFixture() { (void)client->Close(); }

  // Opens the session with a ROUTE naming `peer` as the own id.
  void route(const std::string& peer) {
    {
      std::lock_guard lk(rec->mu);
      rec->routeOnAuth = "{\"peerId\":\"" + peer + "\"}";
    }
    ASSERT_TRUE(client->Connect().ok());
  }
  // The n-th written frame (1-based), after waiting for it.
  testsupport::Written nth(size_t n) {
    EXPECT_TRUE(rec->waitWritten(n));
    auto all = rec->snapshot();
    return all.size() >= n ? all[n - 1] : testsupport::Written{};
  }
  // Written frames of one type.
  std::vector<testsupport::Written> ofType(frame::FrameType t) {
    std::vector<testsupport::Written> out;
    for (auto& w : rec->snapshot()) {
      if (w.type == t) out.push_back(w);
    }
    return out;
  }

  concurrency::ManualClock clock;
  std::shared_ptr<Client> client;
  RecordingTransport* rec = nullptr;
};

std::pair<std::string, std::string> split(const std::string& payload) {
  auto sep = payload.find('\x1e');
  return {payload.substr(0, sep), sep == std::string::npos ? "" : payload.substr(sep + 1)};
}

TEST(SendText, HeaderKeysInOrderAndOwnIdAfterRoute) {
  SendFixture fx;
  ASSERT_TRUE(fx.client->messages().SendTextMessage("bob", "hi").ok());
  auto first = fx.nth(1);
  EXPECT_EQ(first.type, frame::FrameData);
  EXPECT_EQ(first.stream, 1u);
  auto [head, body] = split(first.payload);
  // "default-user" and no ROUTE yet: no "from".
  EXPECT_TRUE(std::regex_match(
      head, std::regex(R"(\{"message_id":"[0-9a-f-]{36}","ts":[0-9]+,"to":"bob"\})")))
      << head;
  EXPECT_EQ(body, "hi");

  fx.route("alice");
  auto id = fx.client->messages().SendTextMessageWithID("bob", "m-1", "again");
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(*id, "m-1");
  // The ROUTE also makes the after-connect task announce the app state.
  ASSERT_TRUE(fx.client->messages().SendTextMessageWithID("bob", "m-1", "again").ok());
  ASSERT_TRUE(fx.rec->waitWritten(4));
  auto data = fx.ofType(frame::FrameData);
  ASSERT_EQ(data.size(), 3u);
  auto head2 = split(data[1].payload).first;
  EXPECT_TRUE(std::regex_match(
      head2, std::regex(R"(\{"message_id":"m-1","ts":[0-9]+,"from":"alice","to":"bob"\})")))
      << head2;
  // The same id again while its echo has not come back: a retransmission.
  EXPECT_NE(split(data[2].payload).first.find("\"retransmit\":true"), std::string::npos);
}

TEST(SendText, EventBodiesAndKinds) {
  SendFixture fx;
  struct Case {
    const char* name;
    std::function<Result<std::string>()> send;
    std::string kind, body;
  };
  const std::array<Case, 4> cases{{
      {"edit", [&] { return fx.client->messages().SendMessageEdit("bob", "m1", "new"); }, "edit",
       R"({"edit":{"message_id":"m1","text":"new"}})"},
      {"formatted edit",
       [&] {
         return fx.client->messages().SendFormattedEdit("bob", "m1", "new", {{"bold", 0, 3, ""}});
       },
       "edit",
       R"({"edit":{"message_id":"m1","text":"new","entities":[{"type":"bold","offset":0,"length":3}]}})"},
      {"reaction",
       [&] { return fx.client->messages().SendReaction("bob", "m1", "👍", false, false); },
       "reaction", R"({"reaction":{"message_id":"m1","emoji":"👍"}})"},
      {"reaction removed on a peer message",
       [&] { return fx.client->messages().SendReaction("bob", "m1", "👍", true, true); }, "reaction",
       R"({"reaction":{"message_id":"m1","emoji":"👍","remove":true,"peer_message":true}})"},
  }};
  size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto id = c.send();
    ASSERT_TRUE(id.ok());
    auto [head, body] = split(fx.nth(++n).payload);
    EXPECT_NE(head.find("\"message_id\":\"" + *id + "\""), std::string::npos);
    EXPECT_NE(head.find("\"kind\":\"" + c.kind + "\""), std::string::npos) << head;
    EXPECT_EQ(body, c.body);
  }
}

TEST(SendReceipt, OnlyTheThreeStatusesAndNoReceiptStatusInTheClear) {
  SendFixture fx;
  auto bad = fx.client->messages().SendReceipt("bob", "m1", "READ");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "unknown receipt status \"READ\"");
  auto quoted = fx.client->messages().SendReceipt("bob", "m1", "a\"b\n");
  ASSERT_FALSE(quoted.ok());
  EXPECT_EQ(quoted.error().message(), R"(unknown receipt status "a\"b\n")");

  const std::array<const char*, 3> statuses{"delivered", "read", "played"};
  size_t n = 0;
  for (const char* status : statuses) {
    SCOPED_TRACE(status);
    auto id = fx.client->messages().SendReceipt("bob", "m1", status);
    ASSERT_TRUE(id.ok());
    auto w = fx.nth(++n);
    EXPECT_EQ(w.type, frame::FrameData);
    auto [head, body] = split(w.payload);
    EXPECT_NE(head.find("\"kind\":\"receipt\""), std::string::npos);
    EXPECT_EQ(head.find("receipt_status"), std::string::npos);
    EXPECT_EQ(body, std::string(R"({"receipt":{"message_id":"m1","status":")") + status + "\"}}");
  }
  EXPECT_EQ(fx.rec->snapshot().size(), 3u);  // the refused ones sent nothing
  ASSERT_TRUE(fx.client->messages().SendReceipt("g-team", "m1", "read").ok());
  EXPECT_EQ(fx.nth(4).type, frame::FrameGroupMessage);
}

TEST(ChatRequests, ExactJsonTypeAndQueue) {
  SendFixture fx;
  struct Case {
    const char* name;
    std::function<Status()> send;
    frame::FrameType type;
    uint8_t priority;
    std::string json;
  };
  const std::array<Case, 9> cases{{
      {"typing", [&] { return fx.client->requests().SendDirectTyping("bob", true); },
       frame::FrameTyping, 8, R"({"to":"bob","typing":true})"},
      {"typing stopped drops the activity",
       [&] { return fx.client->requests().SendDirectActivity("bob", false, "audio"); },
       frame::FrameTyping, 8, R"({"to":"bob","typing":false})"},
      {"recording audio",
       [&] { return fx.client->requests().SendDirectActivity("bob", true, "audio"); },
       frame::FrameTyping, 8, R"({"to":"bob","typing":true,"activity":"audio"})"},
      {"unknown activity",
       [&] { return fx.client->requests().SendDirectActivity("bob", true, "screen"); },
       frame::FrameTyping, 8, R"({"to":"bob","typing":true})"},
      {"presence query", [&] { return fx.client->requests().QueryPresence("bob"); },
       frame::FramePresence, 8, R"({"query":"bob"})"},
      {"presence query without user", [&] { return fx.client->requests().QueryPresence(""); },
       frame::FramePresence, 8, "{}"},
      {"delete with empty scope",
       [&] { return fx.client->requests().DeleteMessage("bob", "m1", ""); },
       frame::FrameDeleteMessage, 4, R"({"message_id":"m1","peer_id":"bob","scope":""})"},
      {"delete media",
       [&] {
         return fx.client->requests().DeleteMediaMessage("bob", "m1", "for_everyone", "image");
       },
       frame::FrameDeleteMessage, 4,
       R"({"message_id":"m1","peer_id":"bob","scope":"for_everyone","media_type":"image"})"},
      {"clear", [&] { return fx.client->requests().ClearChat("bob", "for_me"); },
       frame::FrameClearChat, 4, R"({"peer_id":"bob","scope":"for_me"})"},
  }};
  size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.send().ok());
    auto w = fx.nth(++n);
    EXPECT_EQ(w.type, c.type);
    EXPECT_EQ(w.flags & frame::kPriorityMask, c.priority);
    EXPECT_EQ(w.stream, 0u);
    EXPECT_EQ(w.payload, c.json);
  }
}

TEST(SendToRoom, UniqueSdkIdsOutsideTheOutbox) {
  SendFixture fx;
  ASSERT_TRUE(fx.client->messages().SendToRoom("room-1", "a").ok());
  ASSERT_TRUE(fx.client->messages().SendToRoom("room-1", "b").ok());
  std::set<std::string> ids;
  for (size_t n = 1; n <= 2; ++n) {
    auto w = fx.nth(n);
    EXPECT_EQ(w.type, frame::FrameRoomMessage);
    std::smatch m;
    auto head = split(w.payload).first;
    ASSERT_TRUE(std::regex_search(
        head, m, std::regex(R"re("message_id":"(sdk-[0-9]{6}\.[0-9]{3}-[0-9a-f]{8})")re")))
        << head;
    ids.insert(m[1]);
    EXPECT_FALSE(fx.client->messages().sentIDs().takeOwn(m[1]));
  }
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_TRUE(fx.client->PendingMessageIDs().empty());
}

// A key manager whose sealing always fails with the given error.
class FailingKeys : public KeyManager {
 public:
  explicit FailingKeys(Error err) : err_(std::move(err)) {}
  void start() override {}
  Result<Sealed> e2eeSeal(frame::MessageHeader&, std::span<const uint8_t>) override { return err_; }
  Result<bool> holdGroupSend(const frame::MessageHeader&, std::span<const uint8_t>) override {
    return false;
  }
  Result<std::vector<uint8_t>> sealGroupMessage(frame::MessageHeader&,
                                                std::span<const uint8_t> b) override {
    return std::vector<uint8_t>(b.begin(), b.end());
  }
  bool e2eeIncoming(frame::Frame&) override { return false; }

 private:
  Error err_;
};

// The app hears of a sealing failure only for the key errors it can act on,
// recognised by identity (also wrapped), never by their text.
TEST(SendText, KeyFailuresReachTheAppByIdentity) {
  struct Case {
    const char* name;
    Error err;
    bool reported;
  };
  const std::array<Case, 5> cases{{
      {"peer keys gone", ErrPeerKeysGone, true},
      {"no account key, wrapped", errors::wrap(ErrNoAccountKey, "seal"), true},
      {"too many held", ErrTooManyHeldForKeys, true},
      {"same text, other error", errors::make(ErrPeerKeysGone.message()), false},
      {"another failure", errors::make("e2ee: seal failed"), false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendFixture fx;
    fx.client->keys().setKeyManager(std::make_shared<FailingKeys>(c.err));
    std::promise<std::string> failed;
    fx.client->hooks().onE2EESendFailed.set(
        [&](const std::string& id, const Error& e) { failed.set_value(id + " " + e.message()); });
    auto id = fx.client->messages().SendTextMessageWithID("bob", "m1", "x");
    ASSERT_FALSE(id.ok());
    EXPECT_TRUE(errors::is(id.error(), c.err));
    // The callback runs on a background task: Close joins it.
    (void)fx.client->Close();
    auto got = failed.get_future();
    if (c.reported) {
      ASSERT_EQ(got.wait_for(std::chrono::seconds(0)), std::future_status::ready);
      EXPECT_EQ(got.get(), "m1 " + c.err.message());
    } else {
      EXPECT_EQ(got.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    }
  }
}

// A message travels in one frame: one whose payload (header, separator and
// body) would be larger than a frame carries is refused at once and never
// queued, since the service would refuse it after every reconnect; the
// largest that fits goes.
TEST(SendText, AMessageNoFrameCarriesIsRefusedAndNeverQueued) {
  SendFixture fx;
  ASSERT_TRUE(fx.client->messages().SendTextMessageWithID("bob", "m0", "x").ok());
  const size_t head = split(fx.nth(1).payload).first.size();
  const size_t most = static_cast<size_t>(frame::MaxPayloadSize());
  struct Case {
    const char* name;
    size_t bytes;
  };
  const std::array<Case, 3> refused{{
      {"15 MiB", size_t(15) << 20},
      {"over the frame on its own", most + 1},
      {"over it with its header", most - head},
  }};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    auto id = fx.client->messages().SendTextMessageWithID("bob", "m1", std::string(c.bytes, 'a'));
    ASSERT_FALSE(id.ok());
    EXPECT_TRUE(errors::is(id.error(), frame::ErrPayloadTooLarge)) << id.error().message();
  }
  EXPECT_EQ(fx.client->PendingMessageIDs(), std::vector<std::string>{"m0"});
  auto fits =
      fx.client->messages().SendTextMessageWithID("bob", "m2", std::string(most - head - 1, 'b'));
  ASSERT_TRUE(fits.ok()) << fits.error().message();
  EXPECT_EQ(fx.nth(2).payload.size(), most);
  EXPECT_EQ(fx.rec->snapshot().size(), 2u);
}

TEST(OwnIDMemory, RecognisedOnceAndForgottenAfterFiveMinutes) {
  SendFixture fx;
  fx.client->messages().sentIDs().mark("a");
  fx.client->messages().sentIDs().mark("b");
  EXPECT_TRUE(fx.client->messages().sentIDs().takeOwn("a"));
  EXPECT_FALSE(fx.client->messages().sentIDs().takeOwn("a"));
  EXPECT_FALSE(fx.client->messages().sentIDs().takeOwn(""));
  fx.clock.advance(std::chrono::minutes(5));
  EXPECT_FALSE(fx.client->messages().sentIDs().takeOwn("b"));
  // The sweep on every 256th id removes entries older than 5 minutes.
  fx.client->messages().sentIDs().mark("old");
  fx.clock.advance(std::chrono::minutes(6));
  for (int i = 0; i < 256; ++i) fx.client->messages().sentIDs().mark("n" + std::to_string(i));
  fx.client->messages().sentIDs().mark("x");
  EXPECT_FALSE(fx.client->messages().sentIDs().takeOwn("old"));
  EXPECT_TRUE(fx.client->messages().sentIDs().takeOwn("n1"));
}

}  // namespace
}  // namespace kandro::client
