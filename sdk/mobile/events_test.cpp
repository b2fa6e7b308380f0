// The adapters' routing rules, driven directly with decoded events: which
// function gets a message, what is dropped, typing states and malformed
// payloads.
#include "sdk/mobile/events.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace kandro::mobile {
namespace {

// Records every call into the app and every log line.
struct Recorder : logger::Logger {
  std::vector<std::string> calls;
  std::vector<std::string> lines;
  void write(logger::Level, std::string_view message,
             std::span<const logger::Field> fields) override {
    std::string l(message);
    for (const auto& f : fields) l += " " + f.key + "=" + f.value;
    lines.push_back(l);
  }
  static Recorder& of(void* ctx) { return *static_cast<Recorder*>(ctx); }
};

void onMessage(char* s, char* t, char* id, char* body, long long ts, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string("plain ") + s + " " + t + " " + id + " " + body +
                                    " " + std::to_string(ts));
}
void onJson(char* doc, void* ctx) { Recorder::of(ctx).calls.push_back(std::string("json ") + doc); }
void onEvent(char* doc, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string("event ") + doc);
}
void onTyping(char* room, char* user, int state, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string("typing ") + room + " " + user + " " +
                                    std::to_string(state));
}
void onPresence(char* user, int online, long long lastSeen, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string("presence ") + user + " " + std::to_string(online) +
                                    " " + std::to_string(lastSeen));
}
void onRoomUpdate(char* room, char* status, char* actor, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string("room ") + room + " " + status + " [" + actor +
                                    "]");
}
void onDeleted(char* doc, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string("deleted ") + doc);
}
void onOperationError(int code, char* message, void* ctx) {
  Recorder::of(ctx).calls.push_back("operror " + std::to_string(code) + " " + message);
}

frame::Frame frameOf(frame::FrameType type, std::string_view payload) {
  frame::Frame f;
  f.Type = type;
  f.Payload = frame::PayloadBytes::copyOf(payload);
  return f;
}

void deliver(Entry& e, Recorder& r, std::string_view payload) {
  frame::Frame f = frameOf(frame::FrameData, payload);
  auto m = client::ParseMessage(f);
  ASSERT_TRUE(m.ok());
  onMessageAdapter(e, r, *m);
}

constexpr std::string_view kPlain =
    "{\"message_id\":\"m-1\",\"ts\":5,\"from\":\"alice\",\"to\":\"bob\"}\x1Ehi";
constexpr std::string_view kReaction =
    "{\"message_id\":\"m-2\",\"ts\":6,\"from\":\"alice\",\"to\":\"bob\",\"kind\":\"reaction\"}"
    "\x1E{\"reaction\":{\"message_id\":\"m-1\",\"emoji\":\"+1\"}}";

TEST(MessageAdapter, RoutesByKindAndRegistration) {
  Recorder r;
  auto e = std::make_shared<Entry>();
  setPair(*e, &ClientCallbacks::onMessage, &ClientCallbacks::onMsgUD, &onMessage,
          static_cast<void*>(&r));

  deliver(*e, r, kPlain);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0], "plain alice bob m-1 hi 5");

  // A message with a kind never reaches the plain or JSON function.
  deliver(*e, r, kReaction);
  EXPECT_EQ(r.calls.size(), 1u);

  // With the JSON function too, only it gets plain messages.
  setPair(*e, &ClientCallbacks::onMessageJSON, &ClientCallbacks::onMessageJSONUD, &onJson,
          static_cast<void*>(&r));
  deliver(*e, r, kPlain);
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[1],
            R"(json {"sender":"alice","target":"bob","message_id":"m-1","ts":5,"body":"hi",)"
            R"("security":"clear"})");

  setPair(*e, &ClientCallbacks::onMessageEvent, &ClientCallbacks::onMessageEventUD, &onEvent,
          static_cast<void*>(&r));
  deliver(*e, r, kReaction);
  ASSERT_EQ(r.calls.size(), 3u);
  EXPECT_EQ(r.calls[2],
            R"(event {"sender":"alice","target":"bob","message_id":"m-2","ts":6,)"
            R"("kind":"reaction","body":{"reaction":{"message_id":"m-1","emoji":"+1"}},)"
            R"("security":"clear"})");
  EXPECT_EQ(e->security.lookup("m-2"), "clear");
}

TEST(MessageAdapter, DropsAndTheirLogLines) {
  Recorder r;
  auto e = std::make_shared<Entry>();
  deliver(*e, r, kPlain);
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(r.lines.back(), "mobile: onMessage callback is nil");

  // A kind without an event function: silent.
  r.lines.clear();
  deliver(*e, r, kReaction);
  ASSERT_EQ(r.lines.size(), 1u);  // only the opening debug line
  EXPECT_EQ(r.lines[0].rfind("mobile: AddOnMessage handler called sender=alice", 0), 0u);

  setPair(*e, &ClientCallbacks::onMessageEvent, &ClientCallbacks::onMessageEventUD, &onEvent,
          static_cast<void*>(&r));
  deliver(*e, r,
          "{\"message_id\":\"m-3\",\"from\":\"alice\",\"to\":\"bob\",\"kind\":\"edit\"}\x1Enot "
          "json");
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(r.lines.back().rfind("mobile: message event dropped message_id=m-3 err=", 0), 0u);
  // Its label is noted all the same.
  EXPECT_EQ(e->security.lookup("m-3"), "clear");

  // Without a header the whole payload is the body.
  setPair(*e, &ClientCallbacks::onMessage, &ClientCallbacks::onMsgUD, &onMessage,
          static_cast<void*>(&r));
  deliver(*e, r, "just text");
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0], "plain    just text 0");
}

// A NUL byte inside a message cannot cross as a C string: the JSON function
// gets the message whole, the plain function not at all (never cut short).
TEST(MessageAdapter, ANulInsideAMessageIsCarriedWholeOrNotAtAll) {
  using namespace std::string_literals;
  const std::string header = "{\"message_id\":\"m-4\",\"from\":\"alice\",\"to\":\"bob\"}\x1E";
  struct Case {
    const char* label;
    bool json;
    std::string payload;
    std::string call;  // "" when nothing reaches the app
  };
  const std::array cases{
      Case{"json", true, header + "abc\0def"s,
           R"(json {"sender":"alice","target":"bob","message_id":"m-4","ts":0,)"
           R"("body":"abc\u0000def","security":"clear"})"},
      Case{"plain", false, header + "abc\0def"s, ""},
      Case{"in the sender", false,
           "{\"message_id\":\"m-4\",\"from\":\"al\\u0000ice\",\"to\":\"bob\"}\x1Ehi", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Recorder r;
    auto e = std::make_shared<Entry>();
    setPair(*e, &ClientCallbacks::onMessage, &ClientCallbacks::onMsgUD, &onMessage,
            static_cast<void*>(&r));
    if (c.json) {
      setPair(*e, &ClientCallbacks::onMessageJSON, &ClientCallbacks::onMessageJSONUD, &onJson,
              static_cast<void*>(&r));
    }
    deliver(*e, r, c.payload);
    if (c.call.empty()) {
      EXPECT_TRUE(r.calls.empty()) << r.calls[0];
      EXPECT_EQ(r.lines.back().rfind(
                    "mobile: onMessage dropped: a NUL byte inside the message message_id=m-4 ", 0),
                0u)
          << r.lines.back();
    } else {
      ASSERT_EQ(r.calls.size(), 1u);
      EXPECT_EQ(r.calls[0], c.call);
    }
  }
}

TEST(TypingAdapter, States) {
  struct Case {
    const char* name;
    const char* payload;
    const char* want;
  };
  const std::array<Case, 5> cases{{
      {"stopped whatever the activity",
       R"({"room_id":"r","user_id":"u","typing":false,"activity":"audio"})", "typing r u 0"},
      {"typing", R"({"user_id":"u","typing":true})", "typing  u 1"},
      {"audio", R"({"user_id":"u","typing":true,"activity":"audio"})", "typing  u 2"},
      {"video", R"({"user_id":"u","typing":true,"activity":"video"})", "typing  u 3"},
      {"other activity", R"({"user_id":"u","typing":true,"activity":"drawing"})", "typing  u 1"},
  }};
  Recorder r;
  auto e = std::make_shared<Entry>();
  setPair(*e, &ClientCallbacks::onTyping, &ClientCallbacks::onTypingUD, &onTyping,
          static_cast<void*>(&r));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    r.calls.clear();
    onTypingAdapter(*e, r, frameOf(frame::FrameTyping, c.payload));
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0], c.want);
  }
  r.calls.clear();
  onTypingAdapter(*e, r, frameOf(frame::FrameTyping, "not json"));
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(r.lines.back().rfind("mobile: OnTyping malformed payload err=", 0), 0u);
}

TEST(OtherAdapters, PassTheirValues) {
  Recorder r;
  auto e = std::make_shared<Entry>();
  void* ctx = &r;
  setPair(*e, &ClientCallbacks::onPresence, &ClientCallbacks::onPresenceUD, &onPresence, ctx);
  setPair(*e, &ClientCallbacks::onRoomUpdate, &ClientCallbacks::onRoomUpdateUD, &onRoomUpdate, ctx);
  setPair(*e, &ClientCallbacks::onMessageDeleted, &ClientCallbacks::onMessageDeletedUD, &onDeleted,
          ctx);
  setPair(*e, &ClientCallbacks::onOperationError, &ClientCallbacks::onOperationErrorUD,
          &onOperationError, ctx);

  frame::PresenceStatus p;
  p.UserID = "bob";
  onPresenceAdapter(*e, p);
  onRoomUpdateAdapter(*e, r, frameOf(31, R"({"room_id":"r1","status":"joined","extra":1})"));
  frame::MessageDeletedCommand d;
  d.MessageID = "m-1";
  onMessageDeletedAdapter(*e, r, d);
  onOperationErrorAdapter(*e, 22, "not allowed");
  const std::vector<std::string> want{
      "presence bob 0 0", "room r1 joined []",
      R"(deleted {"command_id":"","sequence":0,"ts":0,"actor":"","message_id":"m-1",)"
      R"("peer_id":"","scope":""})",
      "operror 22 not allowed"};
  EXPECT_EQ(r.calls, want);

  // Cleared registrations drop the next events.
  setPair<KandroOnPresence>(*e, &ClientCallbacks::onPresence, &ClientCallbacks::onPresenceUD,
                            nullptr, nullptr);
  onPresenceAdapter(*e, p);
  EXPECT_EQ(r.calls.size(), want.size());
}

TEST(MessageSecurityMemory, KeepsTheNewest512) {
  MessageSecurity s;
  s.note("", "clear");
  EXPECT_FALSE(s.lookup("").has_value());
  for (int i = 0; i < 513; ++i) {
    std::string id = "m";
    id += std::to_string(i);
    s.note(id, "clear");
  }
  EXPECT_FALSE(s.lookup("m0").has_value());
  EXPECT_EQ(s.lookup("m1"), "clear");
  // Noting a held id replaces its label and keeps its place.
  s.note("m1", "encrypted");
  s.note("m-new", "clear");
  EXPECT_FALSE(s.lookup("m1").has_value());
  EXPECT_EQ(s.lookup("m2"), "clear");
}

}  // namespace
}  // namespace kandro::mobile
