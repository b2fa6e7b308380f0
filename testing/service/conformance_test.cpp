// The service's answers, record by record, as a client reads them: each case
// drives the service core with frames and compares the answer with the JSON
// it must have. In an expected document a string "<u64>", "<i64>", "<str>"
// or "<bool>" stands for any value of that type; every other value must be
// equal, and every object must hold exactly the expected keys, so an extra,
// missing or renamed key fails as surely as a wrong value.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/client/terms_version.h"
#include "internal/digest/sha256.h"
#include "testing/service/file_routes.h"
#include "testing/service/service_core.h"
#include "testing/service/stream_sequence.h"
#include "testing/service/wall_clock.h"

namespace kandro::testing {
namespace {

using json = nlohmann::json;

struct Frame {
  uint16_t type = 0;
  std::string payload;
};

Frame decode(const std::vector<uint8_t>& b) {
  Frame f;
  f.type = static_cast<uint16_t>(b[0] << 8 | b[1]);
  f.payload.assign(b.begin() + 12, b.end());
  return f;
}

// A connection that keeps what the service sends it outside of answers.
class FakeSession : public Session {
 public:
  explicit FakeSession(uint64_t id) : id_(id) {}
  uint64_t id() const override { return id_; }
  void sendFrame(std::vector<uint8_t> encoded) override {
    std::lock_guard lk(mu_);
    pushed_.push_back(decode(encoded));
  }
  std::vector<Frame> takePushed() {
    std::lock_guard lk(mu_);
    return std::exchange(pushed_, {});
  }
  void drop() override {
    std::lock_guard lk(mu_);
    dropped_ = true;
  }
  // Whether the service cut the connection.
  bool dropped() {
    std::lock_guard lk(mu_);
    return dropped_;
  }
  void closeAfterSending() override {
    std::lock_guard lk(mu_);
    if (!closedAfter_) closedAfter_ = pushed_.size();
  }
  // How many frames had been pushed when the service closed the connection
  // after them; none while it has not.
  std::optional<size_t> closedAfter() {
    std::lock_guard lk(mu_);
    return closedAfter_;
  }

 private:
  uint64_t id_;
  std::mutex mu_;
  std::vector<Frame> pushed_;
  bool dropped_ = false;
  std::optional<size_t> closedAfter_;
};

// Where `got` differs from `want` ("" when it matches).
std::string mismatch(const json& want, const json& got, const std::string& at = "$") {
  if (want.is_string()) {
    const auto w = want.get<std::string>();
    if (w == "<u64>") return got.is_number_unsigned() ? "" : at + ": not an unsigned number";
    if (w == "<i64>") return got.is_number_integer() ? "" : at + ": not an integer";
    if (w == "<str>") return got.is_string() ? "" : at + ": not a string";
    if (w == "<bool>") return got.is_boolean() ? "" : at + ": not a boolean";
  }
  if (want.is_object()) {
    if (!got.is_object()) return at + ": not an object";
    for (const auto& [k, v] : got.items()) {
      if (!want.contains(k)) return at + ": unexpected key \"" + k + "\"";
    }
    for (const auto& [k, v] : want.items()) {
      if (!got.contains(k)) return at + ": missing key \"" + k + "\"";
      if (auto m = mismatch(v, got[k], at + "." + k); !m.empty()) return m;
    }
    return "";
  }
  if (want.is_array()) {
    if (!got.is_array() || got.size() != want.size()) return at + ": array of another length";
    for (size_t i = 0; i < want.size(); ++i) {
      if (auto m = mismatch(want[i], got[i], at + "[" + std::to_string(i) + "]"); !m.empty()) {
        return m;
      }
    }
    return "";
  }
  if (want.is_number() && got.is_number()) {
    return want.get<double>() == got.get<double>() ? "" : at + ": " + got.dump();
  }
  return want == got ? "" : at + ": " + got.dump() + " instead of " + want.dump();
}

#define EXPECT_SHAPE(want, got)                                                   \
  do {                                                                            \
    const json w_ = json::parse(want);                                            \
    const json g_ = json::parse(got, nullptr, false);                             \
    EXPECT_EQ(mismatch(w_, g_), "") << "answer: " << (got) << "\nwanted: " << w_; \
  } while (0)

using digest::sha256Hex;

class Conformance : public ::testing::Test {
 protected:
  struct Conn {
    std::shared_ptr<FakeSession> session;
    // Sends one frame; returns the service's answers to it.
    std::vector<Frame> send(ServiceCore& core, uint16_t type, const std::string& payload,
                            uint32_t stream = 0) {
      std::vector<Frame> out;
      for (const auto& b : core.onMessage(*session, encodeFrame(type, 0, stream, payload))) {
        out.push_back(decode(b));
      }
      return out;
    }
    // The one answer of `type` to a frame.
    std::string ask(ServiceCore& core, uint16_t type, const std::string& payload,
                    uint16_t answerType) {
      for (const auto& f : send(core, type, payload)) {
        if (f.type == answerType) return f.payload;
      }
      return "no answer";
    }
  };

  Conformance() {
    ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-a2", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}};
    core = std::make_unique<ServiceCore>(o);
  }

  Conn open() {
    Conn c{std::make_shared<FakeSession>(++nextId)};
    core->onOpen(c.session);
    return c;
  }
  Conn signIn(const std::string& token) {
    Conn c = open();
    c.send(*core, 8, R"({"app_state":"foreground","features":[],"version":1})");
    c.send(*core, 9, json{{"token", token}, {"user_id", ""}}.dump());
    return c;
  }
  // `owner` creates the group "Club" with bob; its room id ("" when refused).
  std::string createClub(Conn& owner) {
    const json created = json::parse(owner.ask(
        *core, 112,
        R"({"op":"create","req_id":"g","type":"group","name":"Club","members":["bob"]})", 112));
    EXPECT_TRUE(created.contains("room_id")) << created;
    return created.value("room_id", "");
  }
  Conn bootstrap() {
    Conn c = open();
    c.send(*core, 8, R"({"version":1,"features":["identity"]})");
    c.send(*core, 9, R"({"mode":"bootstrap"})");
    return c;
  }
  // `from` uploads `content` as the file `id` for `to`; the final
  // acknowledgement.
  std::string upload(Conn& from, const std::string& id, const std::string& content,
                     const std::string& to) {
    from.send(*core, 243,
              json{{"file_id", id},
                   {"filename", "a.txt"},
                   {"size", content.size()},
                   {"mime", "text/plain"},
                   {"recipient", to},
                   {"chunk_size", 65536},
                   {"total_chunks", 1},
                   {"compression", ""},
                   {"resume_from", 0}}
                  .dump(),
              7);
    from.send(*core, 244, json{{"file_id", id}, {"index", 0}}.dump() + "\x1e" + content, 7);
    for (const auto& f : from.send(
             *core, 245,
             json{{"file_id", id}, {"total_chunks", 1}, {"sha256", sha256Hex(content)}}.dump(),
             7)) {
      if (f.type == 250) return f.payload;
    }
    return "no answer";
  }
  // What a download of `id` by `by` brings: the announcement, the content
  // of the chunks, and whether it ended.
  struct Downloaded {
    std::string announcement, content;
    bool ended = false;
    bool cancelled = false;
  };
  Downloaded download(Conn& by, const std::string& id) {
    Downloaded d;
    for (const auto& f : by.send(*core, 247, json{{"file_id", id}, {"start_chunk", 0}}.dump(), 9)) {
      if (f.type == 246) d.announcement = f.payload;
      if (f.type == 248) d.content += f.payload.substr(f.payload.find('\x1e') + 1);
      if (f.type == 249) d.ended = true;
      if (f.type == 252) d.cancelled = true;
    }
    return d;
  }
  // The token of the newest mail to `email`.
  std::string lastMail(const std::string& email) {
    auto box = core->identity().mailbox(email);
    return box.empty() ? "" : box.back();
  }
  // The refusal of a new connection that signs in with `accessToken` ("no
  // answer" when it is let in).
  std::string signInRefusal(const std::string& accessToken) {
    for (const auto& f :
         open().send(*core, 9, json{{"token", accessToken}, {"user_id", ""}}.dump())) {
      if (f.type == 12) return f.payload;
    }
    return "no answer";
  }
  // The answer to a refresh of `session` (a login's or a recovery's answer).
  std::string refreshOf(const json& session) {
    return bootstrap().ask(
        *core, 264,
        json{{"session_id", session["session_id"]}, {"refresh_token", session["refresh_token"]}}
            .dump(),
        265);
  }

  std::unique_ptr<ServiceCore> core;
  uint64_t nextId = 0;
};

TEST_F(Conformance, ProfileAnswers) {
  auto alice = signIn("tok-a");
  auto bob = signIn("tok-b");
  struct Case {
    const char* name;
    Conn* from;
    std::string request;
    const char* answer;
  };
  const Case cases[] = {
      {"own profile by an empty user name", &alice, R"({"op":"get","req_id":"p1"})",
       R"({"op":"result","req_id":"p1","username":"alice",
           "profile":{"username":"alice","rev":0,"updated_at":0}})"},
      {"save keeps the avatar description", &alice,
       R"({"op":"set","req_id":"p2","profile":{"fields":{"given_name":{"value":"Al","public":true,
           "visibility":"everyone"},"notes":{"value":"n","public":false,"visibility":"only_me"}},
           "avatar":{"kind":"emoji","public":true,"visibility":"everyone","color":"#fa0",
           "emoji":"x"}}})",
       R"({"op":"result","req_id":"p2","username":"alice",
           "profile":{"username":"alice","rev":1,"updated_at":"<i64>",
             "fields":{"given_name":{"value":"Al","public":true,"visibility":"everyone"},
                       "notes":{"value":"n","public":false,"visibility":"only_me"}},
             "avatar":{"kind":"emoji","public":true,"visibility":"everyone","color":"#fa0",
                       "emoji":"x"}}})"},
      {"a peer sees the public fields", &bob, R"({"op":"get","req_id":"p3","username":"alice"})",
       R"({"op":"result","req_id":"p3","username":"alice",
           "profile":{"username":"alice","rev":1,"updated_at":"<i64>",
             "fields":{"given_name":{"value":"Al","public":true,"visibility":"everyone"}},
             "avatar":{"kind":"emoji","public":true,"visibility":"everyone","color":"#fa0",
                       "emoji":"x"}}})"},
      {"held revision", &bob, R"({"op":"get","req_id":"p4","username":"alice","rev":1})",
       R"({"op":"result","req_id":"p4","username":"alice","not_modified":true})"},
      {"batch with an unknown user", &bob,
       R"({"op":"get_batch","req_id":"p5","revs":{"alice":1,"nobody":0}})",
       R"({"op":"result","req_id":"p5","gone":["nobody"]})"},
      {"picture", &alice,
       R"({"op":"avatar_put","req_id":"p6","avatar":"AAEC","avatar_public":true})",
       R"({"op":"result","req_id":"p6","avatar_rev":1,"avatar_kind":"photo","username":"alice",
           "profile":{"username":"alice","rev":2,"updated_at":"<i64>",
             "fields":{"given_name":{"value":"Al","public":true,"visibility":"everyone"},
                       "notes":{"value":"n","public":false,"visibility":"only_me"}},
             "avatar":{"kind":"photo","rev":1,"public":true,"visibility":"everyone",
                       "color":"#fa0","emoji":"x"}}})"},
      {"picture download", &bob, R"({"op":"avatar_get","req_id":"a7","username":"alice"})",
       R"({"op":"avatar","req_id":"a7","username":"alice","avatar_rev":1,"avatar_kind":"photo",
           "avatar":"AAEC"})"},
      {"gif picture", &bob, R"({"op":"avatar_put","req_id":"p8","avatar":"R0lGODlh"})",
       R"({"op":"result","req_id":"p8","avatar_rev":1,"avatar_kind":"gif","username":"bob",
           "profile":{"username":"bob","rev":1,"updated_at":"<i64>",
             "avatar":{"kind":"gif","rev":1,"public":false}}})"},
      {"unknown avatar kind", &alice,
       R"({"op":"set","req_id":"p9","profile":{"avatar":{"kind":"image","public":true}}})",
       R"({"op":"error","req_id":"p9","error":"invalid:avatar:kind"})"},
      {"field too long", &alice,
       std::string(R"({"op":"set","req_id":"p10","profile":{"fields":{"notes":{"value":")") +
           std::string(1025, 'x') + R"(","public":false}}}})",
       R"({"op":"error","req_id":"p10","error":"invalid:notes:too_long"})"},
      {"empty picture", &alice, R"({"op":"avatar_put","req_id":"p11","avatar":""})",
       R"({"op":"error","req_id":"p11","error":"invalid:avatar"})"},
      {"gallery item", &alice, R"({"op":"media_put","req_id":"p12","media":"AAECAw=="})",
       R"({"op":"result","req_id":"p12","media_id":"<str>","username":"alice",
           "profile":"<any>"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string want = c.answer;
    const std::string got = c.from->ask(*core, 40, c.request, 40);
    if (want.find("\"<any>\"") != std::string::npos) {
      // The own profile after a gallery change is checked by the next case.
      json g = json::parse(got);
      ASSERT_TRUE(g.contains("profile"));
      g.erase("profile");
      json w = json::parse(want);
      w.erase("profile");
      EXPECT_EQ(mismatch(w, g), "") << got;
      continue;
    }
    EXPECT_SHAPE(want, got);
  }
  const std::string mediaId = json::parse(
      alice.ask(*core, 40, R"({"op":"get","req_id":"p13"})", 40))["profile"]["media"][0]["id"];
  EXPECT_SHAPE(R"({"op":"media","req_id":"m14","username":"alice","media_id":")" + mediaId +
                   R"(","media_kind":"photo","media":"AAECAw=="})",
               bob.ask(*core, 40,
                       R"({"op":"media_get","req_id":"m14","username":"alice","media_id":")" +
                           mediaId + R"("})",
                       40));
  EXPECT_SHAPE(R"({"op":"media_thumbs","req_id":"m15","username":"alice",
                   "thumbs":[{"id":")" +
                   mediaId + R"(","data":"AAECAw=="}]})",
               bob.ask(*core, 40,
                       R"({"op":"media_thumbs","req_id":"m15","username":"alice","media_ids":[")" +
                           mediaId + R"("]})",
                       40));
}

TEST_F(Conformance, OwnProfileCarriesTheAccountsAddress) {
  ASSERT_TRUE(core->identity().addAccount("jana", "pw"));
  const json login = json::parse(
      bootstrap().ask(*core, 262, json{{"username", "jana"}, {"password", "pw"}}.dump(), 263));
  auto jana = signIn(login["access_token"]);
  EXPECT_SHAPE(R"({"op":"result","req_id":"p1","username":"jana",
                   "profile":{"username":"jana","rev":0,"updated_at":0,"email":"jana@localhost"}})",
               jana.ask(*core, 40, R"({"op":"get","req_id":"p1"})", 40));
  // Others never see it.
  auto bob = signIn("tok-b");
  EXPECT_SHAPE(R"({"op":"result","req_id":"p2","username":"jana",
                   "profile":{"username":"jana","rev":0,"updated_at":0}})",
               bob.ask(*core, 40, R"({"op":"get","req_id":"p2","username":"jana"})", 40));
}

TEST_F(Conformance, HelloAnnouncesTheLimits) {
  auto c = open();
  c.send(*core, 8, R"({"app_state":"foreground","features":[],"version":1})");
  std::string hello = "no hello";
  for (const auto& f : c.send(*core, 9, R"({"token":"tok-a","user_id":""})")) {
    if (f.type == 8) hello = f.payload;
  }
  EXPECT_SHAPE(R"({"features":[],"limits":{"profile_media_items":12},"moderation":""})", hello);
}

TEST_F(Conformance, ProfileChangesAreRateLimited) {
  auto alice = signIn("tok-a");
  std::string last;
  for (int i = 0; i < 61; ++i) {
    last = alice.ask(*core, 40, R"({"op":"set","req_id":"p","profile":{}})", 40);
  }
  EXPECT_SHAPE(R"({"op":"error","req_id":"p","error":"rate_limited"})", last);
  // Reading is not limited.
  EXPECT_SHAPE(R"({"op":"result","req_id":"q","username":"alice",
                   "profile":{"username":"alice","rev":60,"updated_at":"<i64>"}})",
               alice.ask(*core, 40, R"({"op":"get","req_id":"q"})", 40));
}

TEST_F(Conformance, ContactAnswers) {
  auto alice = signIn("tok-a");
  auto alice2 = signIn("tok-a2");
  const std::string cursor = R"("cursor":{"seq":<seq>,"stream_created":<created>})";
  auto withCursor = [&](std::string s, uint64_t seq) {
    std::string c = cursor;
    c.replace(c.find("<seq>"), 5, std::to_string(seq));
    c.replace(c.find("<created>"), 9, std::to_string(StreamSequence::streamCreated()));
    s.replace(s.find("CURSOR"), 6, c);
    return s;
  };
  EXPECT_SHAPE(withCursor(R"({"op":"result","req_id":"c1",
                   "contacts":[{"kandro_id":"bob","given_name":"Bob","updated_at":5,"blocked":false,
                                "rev":1}],
                   "rejected":[{"index":1,"error":"missing kandro_id"}],CURSOR})",
                          1),
               alice.ask(*core, 41,
                         R"({"op":"upsert","req_id":"c1","contacts":[{"kandro_id":"bob",
                             "given_name":"Bob","updated_at":5,"blocked":true},
                             {"kandro_id":"","updated_at":6}]})",
                         41));
  // The user's other device hears the change.
  auto pushed = alice2.session->takePushed();
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_SHAPE(withCursor(R"({"op":"changes",
                   "contacts":[{"kandro_id":"bob","given_name":"Bob","updated_at":5,"blocked":false,
                                "rev":1}],
                   CURSOR})",
                          1),
               pushed[0].payload);
  EXPECT_TRUE(alice.session->takePushed().empty());

  struct Case {
    const char* name;
    std::string request;  // empty: too many records
    std::string answer;
  };
  const Case cases[] = {
      {"sync from the start", R"({"op":"sync","req_id":"c2"})",
       withCursor(R"({"op":"changes","req_id":"c2",
           "contacts":[{"kandro_id":"bob","given_name":"Bob","updated_at":5,"blocked":false,
                                "rev":1}],CURSOR})",
                  1)},
      {"block a contact",
       R"({"op":"block","req_id":"c3","block":{"kandro_id":"bob","blocked":true}})",
       R"({"op":"result","req_id":"c3",
           "contacts":[{"kandro_id":"bob","given_name":"Bob","updated_at":5,"blocked":true,
                        "rev":2}]})"},
      {"block someone else",
       R"({"op":"block","req_id":"c4","block":{"kandro_id":"eve","blocked":true}})",
       R"({"op":"result","req_id":"c4",
           "contacts":[{"kandro_id":"eve","updated_at":"<i64>","blocked":true}]})"},
      {"block oneself",
       R"({"op":"block","req_id":"c5","block":{"kandro_id":"alice","blocked":true}})",
       R"({"op":"error","req_id":"c5","error":"cannot block this user"})"},
      {"sync after the cursor",
       R"({"op":"sync","req_id":"c6","cursor":{"seq":1,"stream_created":)" +
           std::to_string(StreamSequence::streamCreated()) + "}}",
       withCursor(R"({"op":"changes","req_id":"c6",
           "contacts":[{"kandro_id":"bob","given_name":"Bob","updated_at":5,"blocked":true,
                        "rev":2}],CURSOR})",
                  2)},
      {"too many records", "",
       R"({"op":"error","req_id":"c7","error":"upsert takes 1 to 200 contacts"})"},
      {"read privacy", R"({"op":"privacy","req_id":"c8"})",
       R"({"op":"privacy","req_id":"c8","privacy":{"hide_activity":false}})"},
      {"set privacy", R"({"op":"privacy","req_id":"c9","privacy":{"hide_activity":true}})",
       R"({"op":"privacy","req_id":"c9","privacy":{"hide_activity":true}})"},
      {"unknown op", R"({"op":"merge","req_id":"c10"})",
       R"({"op":"error","req_id":"c10","error":"unknown op"})"},
      {"unblock a contact",
       R"({"op":"block","req_id":"c11","block":{"kandro_id":"bob","blocked":false}})",
       R"({"op":"result","req_id":"c11",
           "contacts":[{"kandro_id":"bob","given_name":"Bob","updated_at":5,"blocked":false,
                        "rev":3}]})"},
      {"a deletion is kept with the stamp it was sent with",
       R"({"op":"upsert","req_id":"c12",
           "contacts":[{"kandro_id":"bob","updated_at":9,"deleted":true}]})",
       withCursor(R"({"op":"result","req_id":"c12",
           "contacts":[{"kandro_id":"bob","updated_at":9,"deleted":true,"blocked":false,
                        "rev":4}],CURSOR})",
                  4)},
      {"an edit older than the deletion is refused",
       R"({"op":"upsert","req_id":"c13","contacts":[{"kandro_id":"bob","updated_at":8}]})",
       withCursor(R"({"op":"result","req_id":"c13",
           "rejected":[{"index":0,"kandro_id":"bob","error":"older than the stored record"}],
           CURSOR})",
                  4)},
  };
  json tooMany = {{"op", "upsert"}, {"req_id", "c7"}, {"contacts", json::array()}};
  for (int i = 0; i < 201; ++i) {
    tooMany["contacts"].push_back({{"kandro_id", "u" + std::to_string(i)}, {"updated_at", 1}});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_SHAPE(c.answer,
                 alice.ask(*core, 41, c.request.empty() ? tooMany.dump() : c.request, 41));
  }
}

// A presence query is answered with the user online, or last seen when the
// user's last connection closed, or with the user id alone for a user never
// seen.
TEST_F(Conformance, PresenceAnswersOnlineLastSeenOrNothing) {
  auto alice = signIn("tok-a");
  {
    auto bob = signIn("tok-b");
    EXPECT_SHAPE(R"({"user_id":"bob","online":true,"last_seen":"<i64>"})",
                 alice.ask(*core, 22, R"({"query":"bob"})", 22));
    core->onClose(*bob.session, std::nullopt);
  }
  const std::string offline = alice.ask(*core, 22, R"({"query":"bob"})", 22);
  EXPECT_SHAPE(R"({"user_id":"bob","last_seen":"<i64>"})", offline);
  EXPECT_NEAR(static_cast<double>(json::parse(offline)["last_seen"].get<int64_t>()),
              static_cast<double>(nowMillis()), 60'000.0);
  EXPECT_SHAPE(R"({"user_id":"nobody"})", alice.ask(*core, 22, R"({"query":"nobody"})", 22));
}

// The frames of `type` the service pushed to a connection since the last
// look, payloads in order.
std::vector<std::string> pushedOf(FakeSession& s, uint16_t type) {
  std::vector<std::string> out;
  for (const Frame& f : s.takePushed()) {
    if (f.type == type) out.push_back(f.payload);
  }
  return out;
}

// What `viewer` was pushed when `user` stopped showing it anything while
// typing to it: the end of the typing, then a presence of the user id alone.
void expectTypingEndedAndNothingShown(FakeSession& viewer, const std::string& user,
                                      const std::string& viewerId) {
  const std::vector<Frame> pushed = viewer.takePushed();
  ASSERT_EQ(pushed.size(), 2u);
  EXPECT_EQ(pushed[0].type, 23);
  EXPECT_SHAPE(json({{"to", viewerId}, {"typing", false}, {"user_id", user}}).dump(),
               pushed[0].payload);
  EXPECT_EQ(pushed[1].type, 22);
  EXPECT_SHAPE(json({{"user_id", user}}).dump(), pushed[1].payload);
}

// Whoever looks at a user hears at once when the user comes online and when
// the user's last connection goes, however it goes; a second device, a
// call's own connection and strangers change nothing.
TEST_F(Conformance, PresenceChangesReachThoseWhoLookAtOnce) {
  auto alice = signIn("tok-a");
  auto carol = signIn("tok-c");  // never looks at bob
  EXPECT_SHAPE(R"({"user_id":"bob"})", alice.ask(*core, 22, R"({"query":"bob"})", 22));

  auto bob = signIn("tok-b");
  std::vector<std::string> heard = pushedOf(*alice.session, 22);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_SHAPE(R"({"user_id":"bob","online":true,"last_seen":"<i64>"})", heard[0]);
  // A second device of his, and a call's own connection, are no news.
  auto bob2 = signIn("tok-b");
  auto call = open();
  call.send(*core, 8, R"({"app_state":"foreground","features":[],"version":1})");
  call.send(*core, 9, R"({"token":"tok-b","user_id":"","media_only":true})");
  core->onClose(*bob2.session, std::nullopt);
  EXPECT_TRUE(pushedOf(*alice.session, 22).empty());

  // His app quits: its connection closes.
  const int64_t before = nowMillis();
  core->onClose(*bob.session, std::nullopt);
  heard = pushedOf(*alice.session, 22);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_SHAPE(R"({"user_id":"bob","last_seen":"<i64>"})", heard[0]);
  EXPECT_GE(json::parse(heard[0])["last_seen"].get<int64_t>(), before);
  EXPECT_TRUE(pushedOf(*carol.session, 22).empty());

  // Someone he writes with hears of him without asking.
  bob = signIn("tok-b");
  bob.ask(*core, 3, json{{"message_id", "m1"}, {"to", "carol"}}.dump() + "\x1ehi", 14);
  core->onClose(*bob.session, std::nullopt);
  bob = signIn("tok-b");
  heard = pushedOf(*carol.session, 22);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_SHAPE(R"({"user_id":"bob","last_seen":"<i64>"})", heard[0]);
  EXPECT_SHAPE(R"({"user_id":"bob","online":true,"last_seen":"<i64>"})", heard[1]);

  // A connection the service ends (its session ended on another device) is
  // gone for them at once too.
  ASSERT_TRUE(core->identity().addAccount("hana", "pw"));
  const json login = json::parse(
      bootstrap().ask(*core, 262, json{{"username", "hana"}, {"password", "pw"}}.dump(), 263));
  alice.ask(*core, 22, R"({"query":"hana"})", 22);
  alice.session->takePushed();
  auto hana = signIn(login["access_token"]);
  EXPECT_EQ(pushedOf(*alice.session, 22).size(), 1u);
  core->endIdentitySessions("hana", false);
  EXPECT_TRUE(hana.session->dropped());
  heard = pushedOf(*alice.session, 22);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_SHAPE(R"({"user_id":"hana","last_seen":"<i64>"})", heard[0]);
}

// A user who hides their activity shows no presence, no last seen and no
// typing to anyone, in one-to-one chats and in groups, and those who look
// at them hear it at once; shown again, it is back at once. Hiding one's
// own activity hides nothing of the others from oneself.
TEST_F(Conformance, HiddenActivityIsHiddenAtOnceAndShownAgainAtOnce) {
  auto alice = signIn("tok-a");
  auto bob = signIn("tok-b");
  const std::string room = createClub(alice);
  ASSERT_FALSE(room.empty());
  bob.send(*core, 31, R"({"room_id":"r-1","name":"Room","type":"group"})");
  alice.send(*core, 17, R"({"room_id":"r-1"})");
  EXPECT_SHAPE(R"({"user_id":"bob","online":true,"last_seen":"<i64>"})",
               alice.ask(*core, 22, R"({"query":"bob"})", 22));
  bob.send(*core, 23, R"({"to":"alice","typing":true})");
  alice.session->takePushed();

  const std::string hide = R"({"op":"privacy","req_id":"h","privacy":{"hide_activity":true}})";
  const std::string show = R"({"op":"privacy","req_id":"s","privacy":{"hide_activity":false}})";
  bob.ask(*core, 41, hide, 41);
  // The typing he showed ends, and his presence says nothing.
  expectTypingEndedAndNothingShown(*alice.session, "bob", "alice");

  EXPECT_SHAPE(R"({"user_id":"bob"})", alice.ask(*core, 22, R"({"query":"bob"})", 22));
  struct Typing {
    const char* name;
    uint16_t type;
    std::string payload;
  };
  const Typing typings[] = {
      {"direct", 23, R"({"to":"alice","typing":true})"},
      {"group", 114, json{{"room_id", room}, {"state", "typing"}}.dump()},
      {"room", 23, R"({"room_id":"r-1","typing":true})"},
  };
  for (const auto& t : typings) {
    SCOPED_TRACE(t.name);
    bob.send(*core, t.type, t.payload);
    EXPECT_TRUE(alice.session->takePushed().empty());
  }
  // Coming and going says nothing either.
  auto bob2 = signIn("tok-b");
  core->onClose(*bob.session, std::nullopt);
  core->onClose(*bob2.session, std::nullopt);
  bob = signIn("tok-b");
  EXPECT_TRUE(pushedOf(*alice.session, 22).empty());
  // He still sees alice.
  EXPECT_SHAPE(R"({"user_id":"alice","online":true,"last_seen":"<i64>"})",
               bob.ask(*core, 22, R"({"query":"alice"})", 22));

  bob.ask(*core, 41, show, 41);
  std::vector<std::string> heard = pushedOf(*alice.session, 22);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_SHAPE(R"({"user_id":"bob","online":true,"last_seen":"<i64>"})", heard[0]);
  for (const auto& t : typings) {
    SCOPED_TRACE(t.name);
    bob.send(*core, t.type, t.payload);
    EXPECT_EQ(alice.session->takePushed().size(), 1u);
  }
  // Asking to show what is shown already tells nobody anything.
  bob.ask(*core, 41, show, 41);
  EXPECT_TRUE(alice.session->takePushed().empty());
}

// A user someone blocked sees nothing of the blocker's presence, last seen
// or typing, and the blocked user's typing reaches the blocker no more; the
// blocker still sees the blocked user, and everybody else still sees both.
// Unblocked, the presence is back at once.
TEST_F(Conformance, ABlockedUserSeesNoPresenceOrTypingOfTheBlocker) {
  auto alice = signIn("tok-a");
  auto bob = signIn("tok-b");
  auto carol = signIn("tok-c");
  const std::string room = createClub(alice);
  ASSERT_FALSE(room.empty());
  for (auto* c : {&bob, &carol}) c->ask(*core, 22, R"({"query":"alice"})", 22);
  alice.send(*core, 23, R"({"to":"bob","typing":true})");
  for (auto* c : {&alice, &bob, &carol}) c->session->takePushed();

  alice.ask(*core, 41, R"({"op":"block","req_id":"b","block":{"kandro_id":"bob","blocked":true}})",
            41);
  expectTypingEndedAndNothingShown(*bob.session, "alice", "bob");
  EXPECT_TRUE(carol.session->takePushed().empty());
  EXPECT_SHAPE(R"({"user_id":"alice"})", bob.ask(*core, 22, R"({"query":"alice"})", 22));
  EXPECT_SHAPE(R"({"user_id":"alice","online":true,"last_seen":"<i64>"})",
               carol.ask(*core, 22, R"({"query":"alice"})", 22));
  EXPECT_SHAPE(R"({"user_id":"bob","online":true,"last_seen":"<i64>"})",
               alice.ask(*core, 22, R"({"query":"bob"})", 22));

  struct Typing {
    const char* name;
    Conn* from;
    uint16_t type;
    std::string payload;
    Conn* to;
    bool reaches;
  };
  const Typing typings[] = {
      {"alice to bob", &alice, 23, R"({"to":"bob","typing":true})", &bob, false},
      {"bob to alice", &bob, 23, R"({"to":"alice","typing":true})", &alice, false},
      {"alice to carol", &alice, 23, R"({"to":"carol","typing":true})", &carol, true},
      {"alice in the group", &alice, 114, json{{"room_id", room}, {"state", "typing"}}.dump(), &bob,
       false},
  };
  for (const auto& t : typings) {
    SCOPED_TRACE(t.name);
    t.from->send(*core, t.type, t.payload);
    EXPECT_EQ(t.to->session->takePushed().size(), t.reaches ? 1u : 0u);
  }
  // Her coming and going reaches carol, not bob.
  core->onClose(*alice.session, std::nullopt);
  alice = signIn("tok-a");
  EXPECT_EQ(pushedOf(*carol.session, 22).size(), 2u);
  EXPECT_TRUE(pushedOf(*bob.session, 22).empty());

  alice.ask(*core, 41, R"({"op":"block","req_id":"u","block":{"kandro_id":"bob","blocked":false}})",
            41);
  std::vector<std::string> heard = pushedOf(*bob.session, 22);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_SHAPE(R"({"user_id":"alice","online":true,"last_seen":"<i64>"})", heard[0]);
  alice.send(*core, 23, R"({"to":"bob","typing":true})");
  EXPECT_EQ(bob.session->takePushed().size(), 1u);
}

// Someone blocked can neither message nor call the blocker and is not told:
// the message is taken as any other and the call rings at the caller's end,
// but neither reaches the blocker. Once unblocked, both reach her again.
TEST_F(Conformance, ABlockedUsersMessagesAndCallsReachNobodyAndLookAsUsual) {
  auto alice = signIn("tok-a");
  auto bob = signIn("tok-b");
  alice.ask(*core, 41, R"({"op":"block","req_id":"b","block":{"kandro_id":"bob","blocked":true}})",
            41);
  alice.session->takePushed();
  const auto message = [](const std::string& id) {
    return json{{"message_id", id}, {"to", "alice"}}.dump() + "\x1ehello";
  };
  const std::string call = R"({"callee_id":"alice","room_id":"r-ab","kind":"audio"})";

  EXPECT_SHAPE(R"({"message_id":"m1","ts":"<i64>"})", bob.ask(*core, 3, message("m1"), 14));
  EXPECT_SHAPE(R"({"call_id":"<str>","room_id":"r-ab"})", bob.ask(*core, 64, call, 65));
  EXPECT_TRUE(alice.session->takePushed().empty());

  alice.ask(*core, 41, R"({"op":"block","req_id":"u","block":{"kandro_id":"bob","blocked":false}})",
            41);
  alice.session->takePushed();
  bob.ask(*core, 3, message("m2"), 14);
  bob.ask(*core, 64, call, 65);
  const std::vector<Frame> heard = alice.session->takePushed();
  std::vector<uint16_t> types;
  for (const auto& f : heard) types.push_back(f.type);
  EXPECT_EQ(types, (std::vector<uint16_t>{3, 64}));
}

// A user's block list and hide-activity setting outlive a restart of the
// service: a device that asks after it hears the setting it made, and the
// people the user blocked still see nothing. A kept file that is no such
// list stops the start.
TEST_F(Conformance, BlocksAndHiddenActivityOutliveARestart) {
  char tmpl[] = "/tmp/kandro-privacy-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  ASSERT_EQ(core->keepIn(tmpl), "");
  {
    auto alice = signIn("tok-a");
    alice.ask(*core, 41,
              R"({"op":"block","req_id":"b","block":{"kandro_id":"bob","blocked":true}})", 41);
    alice.ask(*core, 41, R"({"op":"privacy","req_id":"h","privacy":{"hide_activity":true}})", 41);
  }

  ServiceOptions o;
  o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}};
  core = std::make_unique<ServiceCore>(o);
  ASSERT_EQ(core->keepIn(tmpl), "");
  auto alice = signIn("tok-a");
  auto bob = signIn("tok-b");
  auto carol = signIn("tok-c");
  EXPECT_SHAPE(R"({"op":"privacy","req_id":"p","privacy":{"hide_activity":true}})",
               alice.ask(*core, 41, R"({"op":"privacy","req_id":"p"})", 41));
  EXPECT_SHAPE(R"({"user_id":"alice"})", carol.ask(*core, 22, R"({"query":"alice"})", 22));
  alice.ask(*core, 41, R"({"op":"privacy","req_id":"s","privacy":{"hide_activity":false}})", 41);
  EXPECT_SHAPE(R"({"user_id":"alice","online":true,"last_seen":"<i64>"})",
               carol.ask(*core, 22, R"({"query":"alice"})", 22));
  EXPECT_SHAPE(R"({"user_id":"alice"})", bob.ask(*core, 22, R"({"query":"alice"})", 22));

  {
    std::ofstream(std::string(tmpl) + "/privacy/mallory.json") << R"({"user":"alice"})";
    core = std::make_unique<ServiceCore>(o);
    EXPECT_NE(core->keepIn(tmpl), "");
  }
  std::filesystem::remove_all(tmpl);
}

TEST_F(Conformance, UserSearchAnswer) {
  ASSERT_TRUE(core->identity().addAccount("carol", "pw"));
  ASSERT_TRUE(core->identity().addAccount("carla", "pw"));
  auto alice = signIn("tok-a");
  EXPECT_SHAPE(R"({"matches":["carla","carol"],"channels":[]})",
               alice.ask(*core, 25, R"({"prefix":"car"})", 25));
}

// The search finds public channels by the start of their name, whatever the
// case, beside the users; closed channels, groups and encrypted channels stay
// hidden.
TEST_F(Conformance, UserSearchFindsPublicChannels) {
  auto alice = signIn("tok-a");
  auto make = [&](const std::string& type, const std::string& name, const char* access, bool e2e) {
    json create = {{"op", "create"}, {"req_id", "c-" + name}, {"type", type}, {"name", name}};
    if (e2e) create["e2e"] = true;
    const std::string room = json::parse(alice.ask(*core, 112, create.dump(), 112))["room_id"];
    if (access) {
      alice.ask(*core, 112,
                json{{"op", "meta"}, {"req_id", "m-" + name}, {"room_id", room}, {"access", access}}
                    .dump(),
                112);
    }
    return room;
  };
  const std::string news = make("channel", "Newsroom", "public", false);
  make("channel", "Newsletter", "closed", false);
  make("channel", "News without access", nullptr, false);
  make("group", "News team", "public", false);
  make("channel", "News sealed", "public", true);
  const std::string later = make("channel", "NEWS at night", "public", false);
  make("channel", "Old news", "public", false);

  auto bob = signIn("tok-b");
  const json found = json::parse(bob.ask(*core, 25, R"({"prefix":"News"})", 25));
  ASSERT_TRUE(found["channels"].is_array()) << found.dump();
  std::vector<std::string> rooms;
  for (const auto& c : found["channels"]) rooms.push_back(c.value("room_id", ""));
  EXPECT_EQ(rooms, (std::vector<std::string>{news, later}));
  const json& first = found["channels"][0];
  EXPECT_EQ(first.value("name", ""), "Newsroom");
  EXPECT_EQ(first.value("type", ""), "channel");
  EXPECT_EQ(first.value("access", ""), "public");
  EXPECT_FALSE(first.contains("role")) << "bob is not in the channel";
  EXPECT_EQ(json::parse(bob.ask(*core, 25, R"({"prefix":"sports"})", 25))["channels"],
            json::array());
  EXPECT_EQ(json::parse(bob.ask(*core, 25, R"({"prefix":""})", 25))["channels"], json::array());
}

TEST_F(Conformance, IdentityAnswers) {
  struct Case {
    const char* name;
    uint16_t type, answerType;
    const char* request;
    const char* answer;
  };
  ASSERT_TRUE(core->identity().addAccount("dave", "pw"));
  const Case cases[] = {
      {"free name", 256, 257, R"({"username":"erin_2"})", R"({"available":true})"},
      {"taken name", 256, 257, R"({"username":"dave"})", R"({"available":false,"reason":"taken"})"},
      {"reserved name", 256, 257, R"({"username":"admin"})",
       R"({"available":false,"reason":"reserved"})"},
      {"reserved prefix", 256, 257, R"({"username":"bot_helper"})",
       R"({"available":false,"reason":"reserved"})"},
      {"prefix letters only", 256, 257, R"({"username":"botany"})", R"({"available":true})"},
      {"blocked word behind repeats", 256, 257, R"({"username":"fuuuck"})",
       R"({"available":false,"reason":"not_allowed"})"},
      {"blocked stem", 256, 257, R"({"username":"t1ts_99x"})",
       R"({"available":false,"reason":"not_allowed"})"},
      {"harmless word", 256, 257, R"({"username":"scunthorpe"})", R"({"available":true})"},
      {"bad characters", 256, 257, R"({"username":"Ann Lee"})",
       R"({"available":false,"reason":"not_allowed"})"},
      {"underscore at the end", 256, 257, R"({"username":"ann_"})",
       R"({"available":false,"reason":"not_allowed"})"},
      {"registration of a reserved name", 258, 259, R"({"username":"root","email":"r@x"})",
       R"({"error":"username_reserved"})"},
      {"registration of a blocked name", 258, 259, R"({"username":"dickhead","email":"d@x"})",
       R"({"error":"username_not_allowed"})"},
      {"registration mailed", 258, 259, R"({"username":"frank","email":"frank@x"})",
       R"({"status":"confirmation_sent"})"},
      {"registration of a name another registration waits with", 258, 259,
       R"({"username":"frank","email":"frankie@x"})", R"({"error":"username_taken"})"},
      {"registration of a taken name", 258, 259, R"({"username":"dave","email":"dave2@x"})",
       R"({"error":"username_taken"})"},
      {"registration to an address without its domain", 258, 259,
       R"({"username":"carol","email":"carol@"})", R"({"error":"email_invalid"})"},
      {"recovery link mailed", 289, 290, R"({"email":"dave@localhost"})",
       R"({"status":"recovery_link_sent"})"},
      {"recovery link for an unknown address", 289, 290, R"({"email":"nobody@x"})",
       R"({"status":"recovery_link_sent"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto conn = bootstrap();
    EXPECT_SHAPE(c.answer, conn.ask(*core, c.type, c.request, c.answerType));
  }
}

TEST_F(Conformance, DeviceBoundLinksOpenOnlyOnTheirDevice) {
  const std::string secret = "device-secret-1";
  const std::string commit = sha256Hex(secret);
  {
    auto c = bootstrap();
    c.ask(*core, 258,
          json{{"username", "gina"}, {"email", "gina@x"}, {"device_commit", commit}}.dump(), 259);
  }
  const std::string token = lastMail("gina@x");
  EXPECT_SHAPE(
      R"({"error":"wrong_device"})",
      bootstrap().ask(*core, 260,
                      json{{"confirmation_token", token}, {"device_secret", "other"}}.dump(), 261));
  EXPECT_SHAPE(
      R"({"username":"gina","password":"<str>","codeword":"<str>","session_id":"<str>",
                   "access_token":"<str>","refresh_token":"<str>"})",
      bootstrap().ask(*core, 260,
                      json{{"confirmation_token", token}, {"device_secret", secret}}.dump(), 261));
  bootstrap().ask(*core, 289, json{{"email", "gina@x"}, {"device_commit", commit}}.dump(), 290);
  const std::string redeem = lastMail("gina@x");
  EXPECT_SHAPE(
      R"({"error":"wrong_device"})",
      bootstrap().ask(*core, 279, json{{"redeem_token", redeem}, {"device_secret", "other"}}.dump(),
                      280));
  EXPECT_SHAPE(
      R"({"username":"gina","password":"<str>","session_id":"<str>",
                   "access_token":"<str>","refresh_token":"<str>"})",
      bootstrap().ask(*core, 279, json{{"redeem_token", redeem}, {"device_secret", secret}}.dump(),
                      280));
}

// A password change changes nothing until its mailed link is opened on the
// device that asked: the link is a recovery link (never a registration's),
// and only its redemption sets the new password and recovery phrase.
TEST_F(Conformance, PasswordChangeWaitsForItsLinkOnTheDevice) {
  std::vector<std::string> kinds;
  core->identity().setMailListener([&kinds](const std::string&, const std::string&,
                                            const std::string& kind) { kinds.push_back(kind); });
  bootstrap().ask(*core, 258, R"({"username":"jon","email":"jon@x"})", 259);
  const json done = json::parse(
      bootstrap().ask(*core, 260, json{{"confirmation_token", lastMail("jon@x")}}.dump(), 261));
  ASSERT_TRUE(done.contains("codeword")) << done;
  const std::string oldPassword = done["password"], oldCodeword = done["codeword"];
  auto main = signIn(done["access_token"]);
  const std::string secret = "device-secret-2";

  EXPECT_SHAPE(R"({"error":"invalid_codeword"})",
               main.ask(*core, 273, R"({"codeword":"not it"})", 274));
  const size_t mails = core->identity().mailbox("jon@x").size();
  EXPECT_SHAPE(
      R"({})",
      main.ask(*core, 273,
               json{{"codeword", oldCodeword}, {"device_commit", sha256Hex(secret)}}.dump(), 274));
  ASSERT_EQ(core->identity().mailbox("jon@x").size(), mails + 1);
  EXPECT_EQ(kinds.back(), "recovery_redeem");
  // Nothing has changed yet.
  auto loginWith = [&](const std::string& password) {
    return bootstrap().ask(*core, 262, json{{"username", "jon"}, {"password", password}}.dump(),
                           263);
  };
  EXPECT_EQ(json::parse(loginWith(oldPassword)).value("error", ""), "");
  EXPECT_SHAPE(
      R"({"status":"confirmation_sent"})",
      main.ask(*core, 275, json{{"new_email", "jon2@x"}, {"codeword", oldCodeword}}.dump(), 276));

  const std::string link = core->identity().mailbox("jon@x").back();
  EXPECT_SHAPE(
      R"({"error":"wrong_device"})",
      bootstrap().ask(*core, 279, json{{"redeem_token", link}, {"device_secret", "other"}}.dump(),
                      280));
  const std::string redeemed = bootstrap().ask(
      *core, 279, json{{"redeem_token", link}, {"device_secret", secret}}.dump(), 280);
  EXPECT_SHAPE(R"({"username":"jon","password":"<str>","codeword":"<str>","session_id":"<str>",
                   "access_token":"<str>","refresh_token":"<str>"})",
               redeemed);
  const json fresh = json::parse(redeemed);
  EXPECT_NE(fresh["codeword"], oldCodeword);
  EXPECT_EQ(json::parse(loginWith(oldPassword)).value("error", ""), "invalid_credentials");
  EXPECT_EQ(json::parse(loginWith(fresh["password"])).value("error", ""), "");
  // The new phrase is the one that proves the account now.
  EXPECT_SHAPE(
      R"({"error":"invalid_codeword"})",
      main.ask(*core, 275, json{{"new_email", "jon3@x"}, {"codeword", oldCodeword}}.dump(), 276));
  EXPECT_SHAPE(
      R"({"status":"confirmation_sent"})",
      main.ask(*core, 275, json{{"new_email", "jon3@x"}, {"codeword", fresh["codeword"]}}.dump(),
               276));
  // A link works once.
  EXPECT_SHAPE(
      R"({"error":"token_expired_or_used"})",
      bootstrap().ask(*core, 279, json{{"redeem_token", link}, {"device_secret", secret}}.dump(),
                      280));
}

TEST_F(Conformance, AccountAnswersOnTheMainConnection) {
  ASSERT_TRUE(core->identity().addAccount("hana", "pw"));
  auto login = [&](const std::string& label) {
    return json::parse(bootstrap().ask(
        *core, 262, json{{"username", "hana"}, {"password", "pw"}, {"device_label", label}}.dump(),
        263));
  };
  const json first = login("one"), second = login("two"), third = login("three");
  auto main = signIn(first["access_token"]);

  EXPECT_SHAPE(R"({})", main.ask(*core, 287, R"({})", 288));
  EXPECT_SHAPE(R"({"error":"unknown_terms_version"})",
               main.ask(*core, 287, R"({"accept":"2020-01-01"})", 288));
  EXPECT_SHAPE(R"({"terms_version":")" + std::string(app::kCurrentTermsVersion) +
                   R"(","accepted_at":"<i64>"})",
               main.ask(*core, 287, json{{"accept", app::kCurrentTermsVersion}}.dump(), 288));
  EXPECT_SHAPE(R"({"terms_version":")" + std::string(app::kCurrentTermsVersion) +
                   R"(","accepted_at":"<i64>"})",
               main.ask(*core, 287, R"({})", 288));

  // Refused password and e-mail changes come as their own answers.
  EXPECT_SHAPE(R"({"error":"invalid_request"})", main.ask(*core, 273, R"([1])", 274));
  EXPECT_SHAPE(R"({"error":"invalid_codeword"})",
               main.ask(*core, 275, R"({"new_email":"h@x","codeword":"wrong"})", 276));

  EXPECT_SHAPE(R"({"error":"session_not_found"})",
               main.ask(*core, 266, R"({"session_id":"gone","confirm":"email"})", 285));
  // Ending another session with the order to erase: its next refresh says so.
  EXPECT_SHAPE(
      R"({"status":"confirmation_sent"})",
      main.ask(
          *core, 266,
          json{{"session_id", second["session_id"]}, {"confirm", "email"}, {"wipe", true}}.dump(),
          285));
  EXPECT_SHAPE(
      R"({"status":"done","ended":1})",
      bootstrap().ask(*core, 286, json{{"confirmation_token", lastMail("hana@localhost")}}.dump(),
                      285));
  EXPECT_SHAPE(R"({"error":"session_revoked","wipe":true})", refreshOf(second));
  // The own session ends without confirmation and without a wipe order; the
  // answer goes out before the service closes the connection.
  auto own = signIn(third["access_token"]);
  own.session->takePushed();
  EXPECT_TRUE(own.send(*core, 266, R"({})").empty());
  const std::vector<Frame> answered = own.session->takePushed();
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].type, 285);
  EXPECT_SHAPE(R"({"status":"done","ended":1})", answered[0].payload);
  EXPECT_EQ(own.session->closedAfter(), std::optional<size_t>(1));
  EXPECT_SHAPE(R"({"error":"session_revoked"})", refreshOf(third));
}

// A session that ends takes its live connections along at once: they are
// cut, whatever they send later goes nowhere, and their token opens nothing.
TEST_F(Conformance, SignedOutSessionsEndTheirConnectionsAtOnce) {
  std::string user;
  auto login = [&](const std::string& label) {
    return json::parse(bootstrap().ask(
        *core, 262, json{{"username", user}, {"password", "pw"}, {"device_label", label}}.dump(),
        263));
  };
  struct Case {
    const char* name;
    // Ends `other`'s session from `main`'s.
    std::function<void(Conn& main, const json& other)> end;
  };
  const std::array cases{
      Case{"signed out from another device",
           [&](Conn& main, const json& other) {
             EXPECT_SHAPE(
                 R"({"status":"done","ended":1})",
                 main.ask(*core, 266, json{{"session_id", other["session_id"]}}.dump(), 285));
           }},
      Case{"signed out by a mailed link",
           [&](Conn& main, const json& other) {
             main.ask(*core, 266,
                      json{{"session_id", other["session_id"]}, {"confirm", "email"}}.dump(), 285);
             EXPECT_SHAPE(
                 R"({"status":"done","ended":1})",
                 bootstrap().ask(*core, 286,
                                 json{{"confirmation_token", lastMail(user + "@localhost")}}.dump(),
                                 285));
           }},
      Case{"every other device signed out",
           [&](Conn& main, const json&) {
             EXPECT_SHAPE(R"({"status":"done","ended":1})",
                          main.ask(*core, 266, json{{"all_others", true}}.dump(), 285));
           }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    user = "hana" + std::to_string(++n);
    ASSERT_TRUE(core->identity().addAccount(user, "pw"));
    const json first = login("one"), second = login("two");
    auto main = signIn(first["access_token"]);
    auto other = signIn(second["access_token"]);
    auto bob = signIn("tok-b");
    ASSERT_FALSE(other.session->dropped());
    c.end(main, second);
    EXPECT_TRUE(other.session->dropped());
    EXPECT_FALSE(main.session->dropped());
    // What the ended connection sends is neither answered nor delivered.
    const size_t stored = core->storedMessages("bob").size();
    EXPECT_TRUE(
        other
            .send(*core, 3,
                  json{{"message_id", std::string("late-") + c.name}, {"to", "bob"}}.dump() +
                      "\x1elate")
            .empty());
    EXPECT_TRUE(bob.session->takePushed().empty());
    EXPECT_EQ(core->storedMessages("bob").size(), stored);
    // Nor is anything sent to it.
    main.ask(*core, 3, json{{"message_id", "m"}, {"to", user}}.dump() + "\x1ehi", 14);
    EXPECT_TRUE(other.session->takePushed().empty());
    // Its token opens no new connection.
    EXPECT_SHAPE(R"({"original_type":9,"message":"authentication failed"})",
                 signInRefusal(second["access_token"]));
    // The session that asked goes on.
    EXPECT_SHAPE(
        R"({"message_id":"again","ts":"<i64>"})",
        main.ask(*core, 3, json{{"message_id", "again"}, {"to", "bob"}}.dump() + "\x1ehi", 14));
  }
}

// A new password ends every other session of the account, as a sign-out
// does: their connections are cut, what they still send goes nowhere, and
// their access and refresh tokens are refused. A change asked for on a
// signed-in device keeps that device's session, with new tokens; a
// recovery opens a session for the device that did it, and every session
// from before ends. A refused attempt ends nothing.
TEST_F(Conformance, ANewPasswordEndsEveryOtherSession) {
  const std::string phrase = "lamp 0a1b river 2c3d", secret = "device-secret-3";
  const std::string commit = sha256Hex(secret);
  std::string user;
  auto redeem = [&](const std::string& deviceSecret) {
    return json::parse(bootstrap().ask(*core, 279,
                                       json{{"redeem_token", lastMail(user + "@x")},
                                            {"device_secret", deviceSecret},
                                            {"device_label", "desk"}}
                                           .dump(),
                                       280));
  };
  auto recoverWith = [&](const std::string& codeword) {
    return json::parse(bootstrap().ask(
        *core, 281,
        json{{"username", user}, {"codeword", codeword}, {"device_label", "desk"}}.dump(), 282));
  };
  struct Case {
    const char* name;
    // A refused attempt, from `desk` (a signed-in connection of the
    // account) or elsewhere.
    std::function<void(Conn& desk)> refused;
    // The attempt that sets the new password; its answer.
    std::function<json(Conn& desk)> done;
    bool deskStays;
  };
  const std::array cases{
      Case{"password change by its mailed link",
           [&](Conn& desk) {
             EXPECT_SHAPE(R"({"error":"invalid_codeword"})",
                          desk.ask(*core, 273, R"({"codeword":"not it"})", 274));
             EXPECT_SHAPE(
                 R"({})",
                 desk.ask(*core, 273, json{{"codeword", phrase}, {"device_commit", commit}}.dump(),
                          274));
             EXPECT_EQ(redeem("other").value("error", ""), "wrong_device");
           },
           [&](Conn&) { return redeem(secret); }, true},
      Case{"recovery by its mailed link",
           [&](Conn&) {
             bootstrap().ask(*core, 289,
                             json{{"email", user + "@x"}, {"device_commit", commit}}.dump(), 290);
             EXPECT_EQ(redeem("other").value("error", ""), "wrong_device");
           },
           [&](Conn&) { return redeem(secret); }, false},
      Case{"recovery with the phrase",
           [&](Conn&) {
             EXPECT_EQ(recoverWith("not it").value("error", ""), "invalid_credentials");
           },
           [&](Conn&) { return recoverWith(phrase); }, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    user = "kim" + std::to_string(++n);
    core->identity().addLegacyAccount(user, user + "@x", "pw", phrase);
    auto login = [&](const std::string& label) {
      return json::parse(bootstrap().ask(
          *core, 262, json{{"username", user}, {"password", "pw"}, {"device_label", label}}.dump(),
          263));
    };
    const json deskSession = login("desk"), laptopSession = login("laptop");
    auto desk = signIn(deskSession["access_token"]);
    auto laptop = signIn(laptopSession["access_token"]);
    auto bob = signIn("tok-b");

    c.refused(desk);
    EXPECT_FALSE(laptop.session->dropped());
    EXPECT_FALSE(desk.session->dropped());
    const json fresh = c.done(desk);
    ASSERT_TRUE(fresh.contains("access_token")) << fresh;

    // The other device: cut, nothing it sends reaches bob, its tokens
    // refused.
    EXPECT_TRUE(laptop.session->dropped());
    bob.session->takePushed();
    const size_t stored = core->storedMessages("bob").size();
    EXPECT_TRUE(
        laptop.send(*core, 3, json{{"message_id", "late"}, {"to", "bob"}}.dump() + "\x1elate")
            .empty());
    EXPECT_TRUE(bob.session->takePushed().empty());
    EXPECT_EQ(core->storedMessages("bob").size(), stored);
    EXPECT_SHAPE(R"({"original_type":9,"message":"authentication failed"})",
                 signInRefusal(laptopSession["access_token"]));
    EXPECT_SHAPE(R"({"error":"session_revoked"})", refreshOf(laptopSession));

    // The desk: the same session, its connection going on, or ended with
    // the others. Its old tokens open nothing either way.
    EXPECT_EQ(fresh["session_id"] == deskSession["session_id"], c.deskStays);
    EXPECT_EQ(desk.session->dropped(), !c.deskStays);
    if (c.deskStays) {
      EXPECT_SHAPE(
          R"({"message_id":"on","ts":"<i64>"})",
          desk.ask(*core, 3, json{{"message_id", "on"}, {"to", "bob"}}.dump() + "\x1ehi", 14));
    }
    EXPECT_SHAPE(R"({"original_type":9,"message":"authentication failed"})",
                 signInRefusal(deskSession["access_token"]));
    EXPECT_SHAPE(R"({"error":"session_revoked"})", refreshOf(deskSession));

    // The session the answer carries is the account's only one, and it
    // works.
    auto now = signIn(fresh["access_token"]);
    EXPECT_SHAPE(R"({"sessions":[{"session_id":"<str>","device_label":"desk",
                     "created_at":"<i64>","refreshed_at":"<i64>","current":true}]})",
                 now.ask(*core, 283, R"({})", 284));
    EXPECT_SHAPE(
        R"({"message_id":"after","ts":"<i64>"})",
        now.ask(*core, 3, json{{"message_id", "after"}, {"to", "bob"}}.dump() + "\x1ehi", 14));
    EXPECT_SHAPE(R"({"access_token":"<str>","refresh_token":"<str>","expires_in":"<i64>"})",
                 refreshOf(fresh));
  }
}

// A device that signs itself out gets the answer, and then the service
// closes its connection, which is the confirmation its app waits for: it is
// offline from then on and its token opens nothing.
TEST_F(Conformance, ADeviceSignedOutByItselfIsAnsweredThenClosed) {
  ASSERT_TRUE(core->identity().addAccount("hana", "pw"));
  const json login = json::parse(bootstrap().ask(
      *core, 262, json{{"username", "hana"}, {"password", "pw"}, {"device_label", "one"}}.dump(),
      263));
  auto hana = signIn(login["access_token"]);
  auto bob = signIn("tok-b");
  hana.session->takePushed();
  EXPECT_TRUE(hana.send(*core, 266, json{{"session_id", login["session_id"]}}.dump()).empty());
  const std::optional<size_t> closedAfter = hana.session->closedAfter();
  const std::vector<Frame> pushed = hana.session->takePushed();
  ASSERT_TRUE(closedAfter.has_value());
  ASSERT_EQ(*closedAfter, 1u);
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0].type, 285);
  EXPECT_SHAPE(R"({"status":"done","ended":1})", pushed[0].payload);
  EXPECT_FALSE(hana.session->dropped());

  // Nothing it still sends is taken.
  EXPECT_TRUE(
      hana.send(*core, 3, json{{"message_id", "late"}, {"to", "bob"}}.dump() + "\x1elate").empty());
  EXPECT_TRUE(bob.session->takePushed().empty());
  EXPECT_SHAPE(R"({"user_id":"hana","last_seen":"<i64>"})",
               bob.ask(*core, 22, R"({"query":"hana"})", 22));
  EXPECT_SHAPE(R"({"original_type":9,"message":"authentication failed"})",
               signInRefusal(login["access_token"]));
}

// A deleted account: every connection of it ends, its tokens and its name
// open nothing again, messages to it are refused, its keys are gone, and
// the people it wrote with hear at once that it was deleted.
TEST_F(Conformance, DeletedAccountEndsEverywhereAndItsPeersHearOfIt) {
  auto bootstrapped = bootstrap();
  bootstrapped.ask(*core, 258, R"({"username":"ivan","email":"ivan@x"})", 259);
  const json done = json::parse(
      bootstrap().ask(*core, 260, json{{"confirmation_token", lastMail("ivan@x")}}.dump(), 261));
  ASSERT_TRUE(done.contains("password")) << done;
  const json second = json::parse(bootstrap().ask(
      *core, 262, json{{"username", "ivan"}, {"password", done["password"]}}.dump(), 263));
  auto ivan = signIn(done["access_token"]);
  auto ivan2 = signIn(second["access_token"]);
  auto bob = signIn("tok-b");
  auto stranger = signIn("tok-a");  // alice, who never wrote with ivan
  ivan.ask(*core, 40, R"({"op":"set","req_id":"p","profile":{"fields":{"given_name":
      {"value":"Ivan","public":true,"visibility":"everyone"}}}})",
           40);
  ivan.ask(*core, 3, json{{"message_id", "hello"}, {"to", "bob"}}.dump() + "\x1ehi", 14);
  for (auto* c : {&ivan2, &bob, &stranger}) c->session->takePushed();

  EXPECT_SHAPE(R"({"status":"deleted"})", ivan.ask(*core, 271, R"({"confirm":true})", 272));
  EXPECT_TRUE(ivan2.session->dropped());
  EXPECT_TRUE(
      ivan.send(*core, 3, json{{"message_id", "after"}, {"to", "bob"}}.dump() + "\x1ex").empty());

  const std::string gone = R"({"username":"ivan","rev":2,"updated_at":"<i64>","deleted":true})";
  std::vector<std::string> heard;
  for (const Frame& f : bob.session->takePushed()) {
    if (f.type == 40) heard.push_back(f.payload);
  }
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_SHAPE(R"({"op":"result","username":"ivan","profile":)" + gone + "}", heard[0]);
  EXPECT_TRUE(stranger.session->takePushed().empty());
  EXPECT_SHAPE(R"({"op":"result","req_id":"g","username":"ivan","profile":)" + gone + "}",
               bob.ask(*core, 40, R"({"op":"get","req_id":"g","username":"ivan"})", 40));
  EXPECT_SHAPE(R"({"op":"result","req_id":"b","profiles":[)" + gone + "]}",
               bob.ask(*core, 40, R"({"op":"get_batch","req_id":"b","revs":{"ivan":1}})", 40));
  EXPECT_SHAPE(
      R"({"message_id":"to-ivan","ts":"<i64>","status":128,"error":"unknown user"})",
      bob.ask(*core, 3, json{{"message_id", "to-ivan"}, {"to", "ivan"}}.dump() + "\x1ehi", 14));
  EXPECT_SHAPE(R"({"op":"result","req_id":"k","gone":["ivan"]})",
               bob.ask(*core, 42, R"({"op":"get","req_id":"k","username":"ivan"})", 42));

  for (const json& session : {done, second}) {
    EXPECT_SHAPE(R"({"original_type":9,"message":"authentication failed"})",
                 signInRefusal(session["access_token"]));
    EXPECT_SHAPE(R"({"error":"session_revoked"})", refreshOf(session));
  }
  EXPECT_SHAPE(
      R"({"error":"invalid_credentials"})",
      bootstrap().ask(*core, 262, json{{"username", "ivan"}, {"password", done["password"]}}.dump(),
                      263));
  // The name is never given to anyone else: asked for, or given with an
  // address to register it, it is taken, and nothing is mailed.
  EXPECT_SHAPE(R"({"available":false,"reason":"taken"})",
               bootstrap().ask(*core, 256, R"({"username":"ivan"})", 257));
  EXPECT_SHAPE(R"({"error":"username_taken"})",
               bootstrap().ask(*core, 258, R"({"username":"ivan","email":"new-ivan@x"})", 259));
  EXPECT_TRUE(core->identity().mailbox("new-ivan@x").empty());
}

// Messages to a user the service has no account for are refused with a
// failed receipt, and kept for nobody.
TEST_F(Conformance, MessagesToUnknownUsersAreRefused) {
  auto alice = signIn("tok-a");
  ASSERT_TRUE(core->identity().addAccount("dora", "pw"));
  struct Case {
    const char* to;
    bool known;
  };
  for (const Case& c : {Case{"nobody", false}, Case{"bob", true}, Case{"dora", true},
                        Case{"alice", true}, Case{"", false}}) {
    SCOPED_TRACE(c.to);
    const std::string id = std::string("m-") + c.to;
    const std::string receipt =
        alice.ask(*core, 3, json{{"message_id", id}, {"to", c.to}}.dump() + "\x1ehi", 14);
    if (c.known) {
      EXPECT_SHAPE(json({{"message_id", id}, {"ts", "<i64>"}}).dump(), receipt);
    } else {
      EXPECT_SHAPE(
          json({{"message_id", id}, {"ts", "<i64>"}, {"status", 128}, {"error", "unknown user"}})
              .dump(),
          receipt);
      EXPECT_TRUE(core->storedMessages(c.to).empty());
    }
  }
}

// A connection whose peer went away without a word (a killed app, a lost
// network) is ended once it has been silent too long: its user is offline,
// last seen at its last activity, also after a restart of the service.
TEST_F(Conformance, SilentConnectionsEndAndLeaveTheLastSeen) {
  char tmpl[] = "/tmp/kandro-last-seen-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string state = std::string(tmpl) + "/accounts.json";
  ASSERT_EQ(core->identity().useStateFile(state), "");
  ASSERT_TRUE(core->identity().addAccount("hana", "pw"));
  const json login = json::parse(
      bootstrap().ask(*core, 262, json{{"username", "hana"}, {"password", "pw"}}.dump(), 263));
  auto alice = signIn("tok-a");
  auto hana = signIn(login["access_token"]);
  // A sign-up waiting for its mailed link sends nothing meanwhile, and has
  // no user to be offline.
  auto signUp = bootstrap();
  signUp.ask(*core, 258, R"({"username":"ines","email":"ines@x"})", 259);
  // A call's own connection beats only when it drains; its call ends it.
  auto call = open();
  call.send(*core, 8, R"({"app_state":"foreground","features":[],"version":1})");
  call.send(*core, 9, R"({"token":"tok-b","user_id":"","media_only":true})");
  EXPECT_SHAPE(R"({"user_id":"hana","online":true,"last_seen":"<i64>"})",
               alice.ask(*core, 22, R"({"query":"hana"})", 22));
  const int64_t before = nowMillis();
  // Nothing is silent for a minute yet.
  EXPECT_EQ(core->endSilentConnections(std::chrono::minutes(1)), 0u);
  EXPECT_FALSE(hana.session->dropped());
  // Hana's app is gone; alice keeps talking.
  EXPECT_EQ(core->endSilentConnections(std::chrono::milliseconds(-1)), 2u);
  EXPECT_TRUE(hana.session->dropped());
  EXPECT_FALSE(signUp.session->dropped());
  EXPECT_FALSE(call.session->dropped());
  EXPECT_SHAPE(R"({"available":true})", signUp.ask(*core, 256, R"({"username":"jana"})", 257));
  alice = signIn("tok-a");
  const std::string offline = alice.ask(*core, 22, R"({"query":"hana"})", 22);
  EXPECT_SHAPE(R"({"user_id":"hana","last_seen":"<i64>"})", offline);
  const int64_t lastSeen = json::parse(offline)["last_seen"];
  EXPECT_LE(lastSeen, nowMillis());
  EXPECT_GE(lastSeen, before - 60'000);

  // A new start of the service still knows when hana was last seen.
  ServiceOptions o;
  o.tokens = {{"tok-a", "alice"}};
  core = std::make_unique<ServiceCore>(o);
  ASSERT_EQ(core->identity().useStateFile(state), "");
  auto again = signIn("tok-a");
  EXPECT_SHAPE(json({{"user_id", "hana"}, {"last_seen", lastSeen}}).dump(),
               again.ask(*core, 22, R"({"query":"hana"})", 22));
  std::filesystem::remove_all(tmpl);
}

// A profile change reaches, at once, the people who write with its owner or
// hold it as a contact, as each of them may see it, and the owner's other
// devices; nobody else. The profiles outlive a restart of the service.
TEST_F(Conformance, ProfileChangesReachThePeersAndOutliveARestart) {
  char tmpl[] = "/tmp/kandro-profiles-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  ServiceOptions o;
  o.tokens = {{"tok-a", "alice"},
              {"tok-a2", "alice"},
              {"tok-b", "bob"},
              {"tok-c", "carol"},
              {"tok-d", "dan"}};
  core = std::make_unique<ServiceCore>(o);
  ASSERT_EQ(core->keepIn(tmpl), "");
  auto alice = signIn("tok-a");
  auto alice2 = signIn("tok-a2");
  auto bob = signIn("tok-b");
  auto carol = signIn("tok-c");
  auto dan = signIn("tok-d");
  bob.ask(*core, 3, json{{"message_id", "hi"}, {"to", "alice"}}.dump() + "\x1ehi", 14);
  carol.ask(*core, 41,
            R"({"op":"upsert","req_id":"c","contacts":[{"kandro_id":"alice","updated_at":1}]})",
            41);
  for (auto* c : {&alice, &alice2, &bob, &carol, &dan}) c->session->takePushed();

  alice.ask(*core, 40, R"({"op":"set","req_id":"p","profile":{"fields":{
      "given_name":{"value":"Alice","public":true,"visibility":"everyone"},
      "notes":{"value":"mine","public":false,"visibility":"only_me"}}}})",
            40);
  alice.ask(*core, 40, R"({"op":"avatar_put","req_id":"a","avatar":"AAEC","avatar_public":true})",
            40);
  const std::string seen = R"({"username":"alice","rev":2,"updated_at":"<i64>",
      "fields":{"given_name":{"value":"Alice","public":true,"visibility":"everyone"}},
      "avatar":{"kind":"photo","rev":1,"public":true}})";
  auto lastProfile = [](Conn& c) {
    std::string last = "none";
    int n = 0;
    for (const Frame& f : c.session->takePushed()) {
      if (f.type != 40) continue;
      last = f.payload;
      ++n;
    }
    return std::pair{n, last};
  };
  for (auto* c : {&bob, &carol}) {
    const auto [n, last] = lastProfile(*c);
    EXPECT_EQ(n, 2);
    EXPECT_SHAPE(R"({"op":"result","username":"alice","profile":)" + seen + "}", last);
  }
  EXPECT_EQ(lastProfile(dan).first, 0);
  const auto [n, own] = lastProfile(alice2);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(json::parse(own)["profile"]["fields"]["notes"]["value"], "mine");
  EXPECT_EQ(lastProfile(alice).first, 0);

  core = std::make_unique<ServiceCore>(o);
  ASSERT_EQ(core->keepIn(tmpl), "");
  auto later = signIn("tok-b");
  EXPECT_SHAPE(R"({"op":"result","req_id":"g","username":"alice","profile":)" + seen + "}",
               later.ask(*core, 40, R"({"op":"get","req_id":"g","username":"alice"})", 40));
  EXPECT_SHAPE(R"({"op":"avatar","req_id":"v","username":"alice","avatar_rev":1,
                   "avatar_kind":"photo","avatar":"AAEC"})",
               later.ask(*core, 40, R"({"op":"avatar_get","req_id":"v","username":"alice"})", 40));
  std::filesystem::remove_all(tmpl);
}

// Each part of a profile reaches the audience its owner gave it. A field, a
// phone or the picture with its gallery for contacts reaches the people the
// owner's contacts list, and nobody else (someone who lists the owner sees no
// more for that); a part for the owner alone reaches nobody. When the list
// names someone anew, or no more, the profile takes a new revision, which
// they hear at once as they may now see it.
TEST_F(Conformance, ProfilePartsReachTheAudienceTheirOwnerGaveThem) {
  auto alice = signIn("tok-a");
  auto bob = signIn("tok-b");
  auto carol = signIn("tok-c");
  alice.ask(*core, 41,
            R"({"op":"upsert","req_id":"c","contacts":[{"kandro_id":"bob","updated_at":1}]})", 41);
  carol.ask(*core, 41,
            R"({"op":"upsert","req_id":"c","contacts":[{"kandro_id":"alice","updated_at":1}]})",
            41);
  alice.ask(*core, 40, R"({"op":"set","req_id":"p","profile":{
      "fields":{"given_name":{"value":"Alice","public":false,"visibility":"contacts"},
                "family_name":{"value":"Walker","public":true,"visibility":"everyone"},
                "notes":{"value":"Painter","public":false,"visibility":"only_me"}},
      "phones":[{"value":"+44 20","public":false,"visibility":"contacts"}],
      "avatar":{"public":false,"visibility":"contacts"}}})",
            40);
  alice.ask(*core, 40, R"({"op":"avatar_put","req_id":"p","avatar":"AAEC"})", 40);
  const std::string item = json::parse(alice.ask(
      *core, 40, R"({"op":"media_put","req_id":"p","media":"AAECAw=="})", 40))["media_id"];

  auto forContacts = [&](int rev) {
    return json{
        {"username", "alice"},
        {"rev", rev},
        {"updated_at", "<i64>"},
        {"fields",
         {{"given_name", {{"value", "Alice"}, {"public", false}, {"visibility", "contacts"}}},
          {"family_name", {{"value", "Walker"}, {"public", true}, {"visibility", "everyone"}}}}},
        {"phones", {{{"value", "+44 20"}, {"public", false}, {"visibility", "contacts"}}}},
        {"avatar", {{"kind", "photo"}, {"rev", 1}, {"public", false}, {"visibility", "contacts"}}},
        {"media", {{{"id", item}, {"kind", "photo"}, {"size", 4}, {"w", 0}, {"h", 0}}}}};
  };
  auto forOthers = [](int rev) {
    return json{
        {"username", "alice"},
        {"rev", rev},
        {"updated_at", "<i64>"},
        {"fields",
         {{"family_name", {{"value", "Walker"}, {"public", true}, {"visibility", "everyone"}}}}},
        {"phones", json::array()}};
  };
  auto heard = [](Conn& c) {
    std::vector<std::string> profiles;
    for (const Frame& f : c.session->takePushed()) {
      if (f.type == 40) profiles.push_back(f.payload);
    }
    return profiles;
  };
  // A contact hears each change at once.
  const auto changes = heard(bob);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_SHAPE(json({{"op", "result"}, {"username", "alice"}, {"profile", forContacts(3)}}).dump(),
               changes.back());

  struct Case {
    const char* who;
    Conn* conn;
    bool contact;
  };
  for (const Case& c : {Case{"a contact", &bob, true}, Case{"someone else", &carol, false}}) {
    SCOPED_TRACE(c.who);
    EXPECT_SHAPE(json({{"op", "result"},
                       {"req_id", "g"},
                       {"username", "alice"},
                       {"profile", c.contact ? forContacts(3) : forOthers(3)}})
                     .dump(),
                 c.conn->ask(*core, 40, R"({"op":"get","req_id":"g","username":"alice"})", 40));
    EXPECT_SHAPE(
        c.contact ? R"({"op":"avatar","req_id":"a","username":"alice","avatar_rev":1,
                        "avatar_kind":"photo","avatar":"AAEC"})"
                  : R"({"op":"error","req_id":"a","error":"not_found"})",
        c.conn->ask(*core, 40, R"({"op":"avatar_get","req_id":"a","username":"alice"})", 40));
    EXPECT_SHAPE(
        c.contact ? json({{"op", "media"},
                          {"req_id", "m"},
                          {"username", "alice"},
                          {"media_id", item},
                          {"media_kind", "photo"},
                          {"media", "AAECAw=="}})
                        .dump()
                  : R"({"op":"error","req_id":"m","username":"alice","error":"not_found"})",
        c.conn->ask(
            *core, 40,
            json({{"op", "media_get"}, {"req_id", "m"}, {"username", "alice"}, {"media_id", item}})
                .dump(),
            40));
    EXPECT_SHAPE(json({{"op", "media_thumbs"},
                       {"req_id", "t"},
                       {"username", "alice"},
                       {"thumbs", c.contact ? json::array({{{"id", item}, {"data", "AAECAw=="}}})
                                            : json::array()}})
                     .dump(),
                 c.conn->ask(*core, 40,
                             json({{"op", "media_thumbs"},
                                   {"req_id", "t"},
                                   {"username", "alice"},
                                   {"media_ids", {item}}})
                                 .dump(),
                             40));
  }

  // Bob leaves alice's contacts and carol joins them.
  for (auto* c : {&bob, &carol}) c->session->takePushed();
  alice.ask(*core, 41, R"({"op":"upsert","req_id":"c","contacts":[
      {"kandro_id":"bob","updated_at":2,"deleted":true},{"kandro_id":"carol","updated_at":2}]})",
            41);
  for (const Case& c : {Case{"no contact now", &bob, false}, Case{"a contact now", &carol, true}}) {
    SCOPED_TRACE(c.who);
    const auto profiles = heard(*c.conn);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_SHAPE(json({{"op", "result"},
                       {"username", "alice"},
                       {"profile", c.contact ? forContacts(4) : forOthers(4)}})
                     .dump(),
                 profiles[0]);
  }
}

TEST_F(Conformance, EmailChangeConfirmation) {
  auto c = bootstrap();
  c.ask(*core, 258, R"({"username":"ivan","email":"ivan@x"})", 259);
  const json done = json::parse(
      bootstrap().ask(*core, 260, json{{"confirmation_token", lastMail("ivan@x")}}.dump(), 261));
  auto main = signIn(done["access_token"]);
  EXPECT_SHAPE(
      R"({"status":"confirmation_sent"})",
      main.ask(*core, 275, json{{"new_email", "ivan2@x"}, {"codeword", done["codeword"]}}.dump(),
               276));
  EXPECT_SHAPE(
      R"({"status":"email_changed"})",
      bootstrap().ask(*core, 277, json{{"confirmation_token", lastMail("ivan2@x")}}.dump(), 278));
  EXPECT_SHAPE(R"({"error":"token_expired_or_used"})",
               bootstrap().ask(*core, 277, json{{"confirmation_token", "used"}}.dump(), 278));
}

TEST_F(Conformance, UploadDownloadAndResync) {
  auto alice = signIn("tok-a");
  auto bob = signIn("tok-b");
  const std::string content = "hello, file";
  const std::string id = "0d7c2a8e-1b52-4c1e-9a55-3f1f0d6c9e11";
  alice.send(*core, 243,
             json{{"file_id", id},
                  {"filename", "a.txt"},
                  {"size", content.size()},
                  {"mime", "text/plain"},
                  {"recipient", "bob"},
                  {"chunk_size", 65536},
                  {"total_chunks", 1},
                  {"compression", ""},
                  {"resume_from", 0}}
                 .dump(),
             7);
  alice.send(*core, 244, json{{"file_id", id}, {"index", 0}}.dump() + "\x1e" + content, 7);
  std::string finalAck;
  for (const auto& f : alice.send(
           *core, 245,
           json{{"file_id", id}, {"total_chunks", 1}, {"sha256", sha256Hex(content)}}.dump(), 7)) {
    if (f.type == 250) finalAck = f.payload;
  }
  EXPECT_SHAPE(R"({"file_id":")" + id + R"(","chunk_index":0,"acked_up_to":0,"status":"ok",
                   "final":true,"expires_at":"<i64>"})",
               finalAck);
  // Milliseconds, a week ahead.
  const int64_t expires = json::parse(finalAck)["expires_at"];
  EXPECT_GT(expires, nowMillis() + 6 * 86'400'000LL);
  EXPECT_LT(expires, nowMillis() + 8 * 86'400'000LL);

  const std::string announcement = R"({"file_id":")" + id + R"(","filename":"a.txt","size":11,
      "stored_size":11,"mime":"text/plain","sender_id":"alice","sha256":")" +
                                   sha256Hex(content) + R"(","original_sha256":")" +
                                   sha256Hex(content) + R"(","compression":"","total_chunks":1,
      "chunk_size":65536,"sha256_match":true,"sequence":"<u64>","recipient_id":"bob"})";
  auto pushed = bob.session->takePushed();
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0].type, 246);
  EXPECT_SHAPE(announcement, pushed[0].payload);
  // Sequences are on the clock's scale, in microseconds.
  const uint64_t seq = json::parse(pushed[0].payload)["sequence"];
  EXPECT_NEAR(static_cast<double>(seq), static_cast<double>(nowMillis()) * 1000.0, 60e6);

  // A download is answered by the announcement first, then the chunks.
  auto answers = bob.send(*core, 247, json{{"file_id", id}, {"start_chunk", 0}}.dump(), 9);
  ASSERT_GE(answers.size(), 3u);
  EXPECT_EQ(answers[0].type, 246);
  EXPECT_SHAPE(announcement, answers[0].payload);
  EXPECT_EQ(answers[1].type, 248);
  EXPECT_EQ(answers.back().type, 249);

  // Bob's other device was away for the announcement and a delete: a resync
  // brings both, and the cursors of every stream.
  // Each side's copy names the other party of the chat as "peer_id".
  std::vector<Frame> own =
      alice.send(*core, 26, R"({"message_id":"m1","peer_id":"bob","scope":"for_everyone"})");
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(json::parse(own[0].payload).value("peer_id", ""), "bob");
  bob.session->takePushed();
  auto away = signIn("tok-b");
  std::vector<Frame> page = away.send(*core, 3, R"({"type":"history_request","cursors":{}})");
  ASSERT_EQ(page.size(), 3u);
  EXPECT_EQ(page[0].type, 27);
  EXPECT_SHAPE(R"({"command_id":"<str>","sequence":"<u64>","ts":"<i64>","actor":"alice",
                   "message_id":"m1","peer_id":"alice","scope":"for_everyone"})",
               page[0].payload);
  EXPECT_EQ(page[1].type, 246);
  EXPECT_SHAPE(announcement, page[1].payload);
  EXPECT_EQ(page[2].type, 3);
  const std::string created = std::to_string(StreamSequence::streamCreated());
  EXPECT_SHAPE(R"({"type":"history_ack","cursors":{
                   "file":{"seq":"<u64>","stream_created":)" +
                   created + R"(},"cmd":{"seq":"<u64>","stream_created":)" + created + R"(}},
                   "more":false})",
               page[2].payload);
  // Sent back, those cursors ask for nothing more.
  const json cursors = json::parse(page[2].payload)["cursors"];
  page = away.send(
      *core, 3, json{{"type", "history_request"}, {"cursors", cursors}, {"continue", true}}.dump());
  ASSERT_EQ(page.size(), 1u);
  EXPECT_SHAPE(R"({"type":"history_ack","cursors":{
                   "file":{"seq":"<u64>","stream_created":)" +
                   created + R"(},"cmd":{"seq":"<u64>","stream_created":)" + created + R"(}},
                   "more":false})",
               page[0].payload);
  // So does the command cursor the client keeps.
  page = away.send(*core, 3,
                   json{{"type", "history_request"},
                        {"last_received_cmd_seq", cursors["cmd"]["seq"]},
                        {"last_received_file_seq", cursors["file"]["seq"]},
                        {"cursors", json::object()}}
                       .dump());
  ASSERT_EQ(page.size(), 1u);
}

// An upload sent again on a new stream (the next attempt of the client) is
// the new stream's from its metadata on: the end of the earlier attempt,
// read after that metadata, is not answered and ends nothing, and the next
// attempt stores the file whole, from the start or from where the earlier
// one stopped.
TEST_F(Conformance, TheEndOfAnEarlierAttemptLeavesTheNextAttemptsUploadAlone) {
  struct Case {
    const char* name;
    int64_t chunkSize;
    int64_t firstSent;  // chunks the earlier attempt had sent
    const char* status;
    int64_t resumeFrom;
  };
  const std::array<Case, 2> cases{{{"stored again from the start", 65536, 1, "ready", 0},
                                   {"resumed where it stopped", 4, 2, "resume", 2}}};
  auto alice = signIn("tok-a");
  auto bob = signIn("tok-b");
  const std::string content = "hello, file";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "0d7c2a8e-1b52-4c1e-9a55-3f1f0d6c9e2" + std::to_string(n++);
    const int64_t total = (static_cast<int64_t>(content.size()) + c.chunkSize - 1) / c.chunkSize;
    auto metadata = [&](uint32_t stream) {
      for (const auto& f : alice.send(*core, 243,
                                      json{{"file_id", id},
                                           {"filename", "a.txt"},
                                           {"size", content.size()},
                                           {"mime", "text/plain"},
                                           {"recipient", "bob"},
                                           {"chunk_size", c.chunkSize},
                                           {"total_chunks", 0},
                                           {"compression", ""},
                                           {"resume_from", 0}}
                                          .dump(),
                                      stream)) {
        if (f.type == 243) return json::parse(f.payload);
      }
      return json();
    };
    auto chunk = [&](uint32_t stream, int64_t index) {
      const std::string part = content.substr(static_cast<size_t>(index * c.chunkSize),
                                              static_cast<size_t>(c.chunkSize));
      (void)alice.send(*core, 244, json{{"file_id", id}, {"index", index}}.dump() + "\x1e" + part,
                       stream);
    };
    auto end = [&](uint32_t stream) {
      return alice.send(
          *core, 245,
          json{{"file_id", id}, {"total_chunks", total}, {"sha256", sha256Hex(content)}}.dump(),
          stream);
    };

    ASSERT_EQ(metadata(7).value("status", ""), "ready");
    for (int64_t i = 0; i < c.firstSent; ++i) chunk(7, i);
    const json again = metadata(8);
    EXPECT_EQ(again.value("status", ""), c.status);
    EXPECT_EQ(again.value("resume_from", int64_t{-1}), c.resumeFrom);
    EXPECT_TRUE(end(7).empty());
    for (int64_t i = c.resumeFrom; i < total; ++i) chunk(8, i);
    const auto answers = end(8);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_SHAPE(R"({"file_id":")" + id + R"(","chunk_index":)" + std::to_string(total - 1) +
                     R"(,"acked_up_to":)" + std::to_string(total - 1) +
                     R"(,"status":"ok","final":true,"expires_at":"<i64>"})",
                 answers[0].payload);
    EXPECT_EQ(download(bob, id).content, content);
  }
}

// Downloads are served under the downloader's acknowledgements: one side
// by side with another download of the same file, and one asked for again
// halfway (the new request replaces it and starts over). Each brings the
// file whole, the last chunk short, and none keeps the file open once it
// ended or was replaced.
TEST_F(Conformance, DownloadsUnderAcknowledgementsBringTheFileWholeAndLeaveNoFileOpen) {
  auto openFiles = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  core->files().setDownloadChunkSize(3);
  auto alice = signIn("tok-a");
  auto bob = signIn("tok-b");
  std::string content;
  for (int i = 0; i < 200; ++i) content.push_back(static_cast<char>('a' + i % 26));
  const std::string id = "3b0e8d2c-5f41-4a7e-b1c9-6d2f0e8a4c17";
  ASSERT_EQ(json::parse(upload(alice, id, content, "bob")).value("status", ""), "ok");
  const auto openBefore = openFiles();

  struct Reader {
    Conn* by;
    uint32_t stream;
    std::string content{};
    int64_t chunks = 0;
    bool ended = false;
  };
  auto take = [](Reader& r, const std::vector<Frame>& frames) {
    for (const auto& f : frames) {
      if (f.type == 248) {
        r.content += f.payload.substr(f.payload.find('\x1e') + 1);
        ++r.chunks;
      }
      if (f.type == 249) r.ended = true;
    }
  };
  auto request = [&](Reader& r) {
    r = Reader{r.by, r.stream};
    take(r, r.by->send(*core, 247, json{{"file_id", id}, {"start_chunk", 0}}.dump(), r.stream));
  };
  auto ack = [&](Reader& r) {
    take(r, r.by->send(*core, 250,
                       json{{"file_id", id},
                            {"chunk_index", r.chunks - 1},
                            {"acked_up_to", r.chunks - 1},
                            {"status", "ok"}}
                           .dump(),
                       r.stream));
  };
  Reader bobs{&bob, 9}, alices{&alice, 11};
  request(bobs);
  request(alices);
  for (int i = 0; i < 10 && bobs.chunks < 30; ++i) ack(bobs);
  ASSERT_GE(bobs.chunks, 30);
  request(bobs);
  for (int i = 0; i < 40 && !(bobs.ended && alices.ended); ++i) {
    if (!bobs.ended) ack(bobs);
    if (!alices.ended) ack(alices);
  }
  EXPECT_TRUE(bobs.ended);
  EXPECT_TRUE(alices.ended);
  EXPECT_EQ(bobs.chunks, 67);
  EXPECT_EQ(bobs.content, content);
  EXPECT_EQ(alices.content, content);
  EXPECT_EQ(openFiles(), openBefore);
}

// A delete or clear goes to the actor's devices whatever its scope, and to
// the peer's only when the scope names both sides; a resync brings it to
// the same devices, and a message deleted for a side is no longer in that
// side's resync.
TEST_F(Conformance, DeletesAndClearsReachTheSidesTheirScopeNames) {
  struct Case {
    const char* name;
    uint16_t type;
    const char* scope;
    bool peerHearsIt;
  };
  const std::array cases{
      Case{"message deleted for me", 26, "for_me", false},
      Case{"message deleted for everyone", 26, "for_everyone", true},
      Case{"history cleared for me", 28, "for_me", false},
      Case{"history cleared for both", 28, "for_both", true},
      Case{"chat deleted for me", 28, "delete_for_me", false},
      Case{"chat deleted for both", 28, "delete_for_both", true},
      Case{"no scope", 26, "", false},
      Case{"a scope of another letter case", 28, "For_Both", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "m" + std::to_string(++n);
    auto alice = signIn("tok-a");
    auto alice2 = signIn("tok-a2");
    auto bob = signIn("tok-b");
    // Alice's own message, the one she deletes, and bob's answer.
    alice.ask(*core, 3, json{{"message_id", id}, {"to", "bob"}}.dump() + "\x1ehi", 14);
    bob.ask(*core, 3, json{{"message_id", id + "-re"}, {"to", "alice"}}.dump() + "\x1ere", 14);
    for (auto* conn : {&alice, &alice2, &bob}) conn->session->takePushed();

    json request = {{"peer_id", "bob"}, {"scope", c.scope}};
    if (c.type == 26) request["message_id"] = id;
    const uint16_t command = c.type + 1;
    const std::string answer = alice.ask(*core, c.type, request.dump(), command);
    ASSERT_NE(answer, "no answer");
    EXPECT_EQ(json::parse(answer).value("peer_id", ""), "bob");
    EXPECT_EQ(json::parse(answer).value("scope", ""), c.scope);
    auto heard = [command](Conn& conn) {
      std::vector<json> got;
      for (const Frame& f : conn.session->takePushed()) {
        if (f.type == command) got.push_back(json::parse(f.payload));
      }
      return got;
    };
    const auto onAlice2 = heard(alice2);
    ASSERT_EQ(onAlice2.size(), 1u);
    EXPECT_EQ(onAlice2[0].value("peer_id", ""), "bob");
    const auto onBob = heard(bob);
    ASSERT_EQ(onBob.size(), c.peerHearsIt ? 1u : 0u);
    if (c.peerHearsIt) {
      EXPECT_EQ(onBob[0].value("peer_id", ""), "alice");
    }

    // Devices away at the time hear it from the resync, on the same sides.
    auto resync = [&](const char* token) {
      auto away = signIn(token);
      int commands = 0;
      std::vector<std::string> texts;
      for (const Frame& f : away.send(*core, 3, R"({"type":"history_request","cursors":{}})")) {
        if (f.type != command && f.type != 3) continue;
        const json j = json::parse(f.payload.substr(0, f.payload.find('\x1e')), nullptr, false);
        if (f.type == command && j.value("command_id", "") == json::parse(answer)["command_id"]) {
          ++commands;
        }
        if (f.type == 3 && j.contains("message_id")) texts.push_back(j["message_id"]);
      }
      return std::pair{commands, texts};
    };
    const auto [aliceCommands, aliceTexts] = resync("tok-a2");
    EXPECT_EQ(aliceCommands, 1);
    const auto [bobCommands, bobTexts] = resync("tok-b");
    EXPECT_EQ(bobCommands, c.peerHearsIt ? 1 : 0);
    // Bob keeps his copy of a message alice deleted only for herself.
    if (c.type == 26) {
      EXPECT_EQ(std::count(bobTexts.begin(), bobTexts.end(), id), c.peerHearsIt ? 0 : 1);
    }
    EXPECT_EQ(std::count(aliceTexts.begin(), aliceTexts.end(), id + "-re"), 1);
  }
}

// With a folder to keep them in, stored files outlive the service: the next
// one serves and announces them as the first did. A file id is never a path.
TEST_F(Conformance, FilesKeptInAFolderAreServedAfterARestart) {
  char tmpl[] = "/tmp/kandro-kept-files-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::filesystem::path folder = tmpl;
  ASSERT_EQ(core->files().keepFilesIn(folder.string()), "");
  struct File {
    std::string id, content;
  };
  const std::array files{File{"6f1c0b9e-2d7a-4e55-8c3b-9a1d2e3f4a5b", "kept across a restart"},
                         File{"../../outside", "an id that names a path"}};
  std::string announced;
  {
    auto alice = signIn("tok-a");
    for (const auto& f : files) {
      SCOPED_TRACE(f.id);
      EXPECT_EQ(json::parse(upload(alice, f.id, f.content, "bob")).value("status", ""), "ok");
    }
    auto bob = signIn("tok-b");
    announced = download(bob, files[0].id).announcement;
    ASSERT_FALSE(announced.empty());
  }
  core.reset();
  // Both files are in the folder itself, under names of their own.
  EXPECT_FALSE(std::filesystem::exists(folder / files[1].id));
  size_t kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    kept += entry.path().extension() == ".json" ? 1 : 0;
  }
  EXPECT_EQ(kept, files.size());

  ServiceOptions o;
  o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
  core = std::make_unique<ServiceCore>(o);
  ASSERT_EQ(core->files().keepFilesIn(folder.string()), "");
  auto bob = signIn("tok-b");
  for (const auto& f : files) {
    SCOPED_TRACE(f.id);
    const Downloaded d = download(bob, f.id);
    EXPECT_FALSE(d.cancelled);
    EXPECT_TRUE(d.ended);
    EXPECT_EQ(d.content, f.content);
  }
  EXPECT_EQ(download(bob, files[0].id).announcement, announced);
  // A device that was away hears of them in its resync.
  int announcements = 0;
  for (const Frame& f : bob.send(*core, 3, R"({"type":"history_request","cursors":{}})")) {
    announcements += f.type == 246 ? 1 : 0;
  }
  EXPECT_EQ(announcements, 2);
  // The sender withdraws one: it is gone from the folder too.
  auto alice = signIn("tok-a");
  alice.send(*core, 252, json{{"file_id", files[0].id}, {"reason", "withdrawn"}}.dump());
  core.reset();
  core = std::make_unique<ServiceCore>(o);
  ASSERT_EQ(core->files().keepFilesIn(folder.string()), "");
  auto later = signIn("tok-b");
  EXPECT_TRUE(download(later, files[0].id).cancelled);
  EXPECT_EQ(download(later, files[1].id).content, files[1].content);
  std::filesystem::remove_all(folder);
}

TEST_F(Conformance, HistoryPagesCarryTheTextCursor) {
  core->setHistoryPageSize(1);
  auto alice = signIn("tok-a");
  for (const char* text : {"one", "two"}) {
    alice.send(*core, 3, json{{"message_id", text}, {"to", "bob"}}.dump() + "\x1e" + text);
  }
  auto bob = signIn("tok-b");
  auto page = bob.send(*core, 3, R"({"type":"history_request","cursors":{}})");
  ASSERT_EQ(page.size(), 2u);
  EXPECT_NE(page[0].payload.find("one"), std::string::npos);
  const std::string created = std::to_string(StreamSequence::streamCreated());
  EXPECT_SHAPE(R"({"type":"history_ack","cursors":{"text":{"seq":"<u64>","stream_created":)" +
                   created + R"(}},"more":true})",
               page[1].payload);
  const json cursors = json::parse(page[1].payload)["cursors"];
  page = bob.send(
      *core, 3, json{{"type", "history_request"}, {"cursors", cursors}, {"continue", true}}.dump());
  ASSERT_EQ(page.size(), 2u);
  EXPECT_NE(page[0].payload.find("two"), std::string::npos);
  EXPECT_SHAPE(R"({"type":"history_ack","cursors":{"text":{"seq":"<u64>","stream_created":)" +
                   created + R"(}},"more":false})",
               page[1].payload);
}

// A hold on alice's key packets: they are receipted to her, reach nobody
// until released and then arrive in the order she sent them; her other
// messages pass meanwhile.
TEST_F(Conformance, HeldBackMessagesPassOnRelease) {
  auto alice = signIn("tok-a");
  auto bob = signIn("tok-b");
  bob.session->takePushed();
  core->controls().holdBack("alice", "e2e_key");
  const auto send = [&](const char* id, const char* kind) {
    json header = {{"message_id", id}, {"to", "bob"}};
    if (kind[0] != '\0') header["kind"] = kind;
    return alice.ask(*core, 3, header.dump() + "\x1e" + "body", 14);
  };
  const auto idsPushedToBob = [&] {
    std::vector<std::string> ids;
    for (const Frame& f : bob.session->takePushed()) {
      if (f.type != 3) continue;
      ids.push_back(
          json::parse(f.payload.substr(0, f.payload.find('\x1e'))).value("message_id", ""));
    }
    return ids;
  };
  for (const auto& [id, kind] :
       {std::pair{"k-1", "e2e_key"}, std::pair{"m-1", ""}, std::pair{"k-2", "e2e_key"}}) {
    SCOPED_TRACE(id);
    EXPECT_SHAPE(json({{"message_id", id}, {"ts", "<i64>"}}).dump(), send(id, kind));
  }
  EXPECT_EQ(idsPushedToBob(), std::vector<std::string>{"m-1"});
  EXPECT_EQ(core->storedMessages("bob").size(), 1u);

  EXPECT_EQ(core->releaseHeld("alice", "e2e_key"), 2u);
  EXPECT_EQ(idsPushedToBob(), (std::vector<std::string>{"k-1", "k-2"}));
  EXPECT_EQ(core->storedMessages("bob").size(), 3u);
  // Released: later ones pass at once, and nothing is left to release.
  send("k-3", "e2e_key");
  EXPECT_EQ(idsPushedToBob(), std::vector<std::string>{"k-3"});
  EXPECT_EQ(core->releaseHeld("alice", "e2e_key"), 0u);
}

// A group's picture, stored by its owner: a member, and one holding the
// group's invite, get it with its avatar; anyone else is refused; one who
// names the current revision gets no bytes again.
TEST_F(Conformance, AGroupPictureIsHandedToMembersAndInvitees) {
  auto alice = signIn("tok-a");
  auto bob = signIn("tok-b");
  auto carol = signIn("tok-c");
  const std::string room = createClub(alice);
  ASSERT_FALSE(room.empty());
  const std::string picture = "iVBORw0KGgoAAAANSUhEUg==";
  EXPECT_SHAPE(
      R"({"op":"avatar","req_id":"a1","ok":true,"avatar":{"rev":1,"kind":"photo"}})",
      alice.ask(
          *core, 112,
          json{{"op", "avatar"}, {"req_id", "a1"}, {"room_id", room}, {"avatar_data", picture}}
              .dump(),
          112));
  const json invite = json::parse(alice.ask(
      *core, 112, json{{"op", "invite"}, {"req_id", "i"}, {"room_id", room}}.dump(), 112));
  ASSERT_TRUE(invite.contains("invite")) << invite;
  auto get = [&](Conn& who, json extra) {
    json req = {{"op", "avatar_get"}, {"req_id", "g"}, {"room_id", room}};
    req.update(extra);
    return who.ask(*core, 112, req.dump(), 112);
  };
  const std::string full = R"({"op":"avatar_get","req_id":"g","ok":true,)"
                           R"("avatar":{"rev":1,"kind":"photo"},"avatar_data":")" +
                           picture + R"("})";
  EXPECT_SHAPE(full, get(bob, json::object()));
  EXPECT_SHAPE(full, get(carol, {{"invite", invite["invite"]}}));
  EXPECT_SHAPE(R"({"op":"avatar_get","req_id":"g","error":"not a member"})",
               get(carol, json::object()));
  EXPECT_SHAPE(R"({"op":"avatar_get","req_id":"g","error":"not a member"})",
               get(carol, {{"invite", "wrong"}}));
  EXPECT_SHAPE(R"({"op":"avatar_get","req_id":"g","ok":true,)"
               R"("avatar":{"rev":1,"kind":"photo"},"not_modified":true})",
               get(bob, {{"avatar_rev", 1}}));
}

// A client that nests a frame far deeper than any record: the service drops
// it as it drops a frame that is not JSON, stays up and answers the next one.
TEST_F(Conformance, DeeplyNestedFramesAreDroppedAndTheServiceGoesOn) {
  auto alice = signIn("tok-a");
  auto bob = signIn("tok-b");
  const std::string room = createClub(alice);
  ASSERT_FALSE(room.empty());
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    const char* name;
    uint16_t type;
    std::string payload;
  };
  const std::array cases{
      Case{"direct message header", 3, R"({"message_id":"d1","to":"bob","x":)" + deep + "}\x1ehi"},
      Case{"group message header", 113,
           R"({"message_id":"d2","to":")" + room + R"(","x":)" + deep + "}\x1ehi"},
      Case{"group message body", 113,
           R"({"message_id":"d3","to":")" + room + R"(","kind":"post"})" + "\x1e" + R"({"post":)" +
               deep + "}"},
      Case{"group operation", 112, R"({"op":"info","req_id":"d4","rooms":)" + deep + "}"},
      Case{"key record", 42, R"({"op":"put","req_id":"d5","record":)" + deep + "}"},
      Case{"profile", 40, R"({"op":"set","req_id":"d6","profile":)" + deep + "}"},
      Case{"call invite", 64, R"({"call_id":"d7","callee_id":"bob","x":)" + deep + "}"},
      Case{"group typing", 114, R"({"room_id":")" + room + R"(","x":)" + deep + "}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Frame& f : alice.send(*core, c.type, c.payload)) {
      EXPECT_LE(f.payload.size(), 4096u) << f.payload.substr(0, 200);
    }
  }
  EXPECT_SHAPE(R"({"message_id":"after","ts":"<i64>"})",
               alice.ask(*core, 3,
                         R"({"message_id":"after","to":"bob"})"
                         "\x1ehi",
                         14));
  // A group body is the members' business: it is relayed as it came, and only
  // the frames whose own records were too deep are gone.
  for (const Frame& f : bob.session->takePushed()) {
    EXPECT_EQ(f.payload.find("\"d1\""), std::string::npos);
    EXPECT_EQ(f.payload.find("\"d2\""), std::string::npos);
    EXPECT_EQ(f.payload.find("\"d7\""), std::string::npos);
  }
}

// A client whose members have the wrong type (a number where a name goes):
// the service drops the frame as malformed, stays up and answers the next one.
TEST_F(Conformance, MembersOfTheWrongTypeAreDroppedAndTheServiceGoesOn) {
  auto alice = signIn("tok-a");
  auto bob = signIn("tok-b");
  const std::string room = createClub(alice);
  ASSERT_FALSE(room.empty());
  struct Case {
    const char* name;
    uint16_t type;
    std::string payload;
  };
  const std::array cases{
      Case{"direct message to a number", 3, "{\"message_id\":\"w1\",\"to\":5}\x1ehi"},
      Case{"direct message id an object", 3, "{\"message_id\":{},\"to\":\"bob\"}\x1ehi"},
      Case{"group message to a list", 113, "{\"message_id\":\"w2\",\"to\":[1]}\x1ehi"},
      Case{"group operation named by a number", 112, R"({"op":7,"req_id":"w3"})"},
      Case{"group typing state a number", 114, R"({"room_id":")" + room + R"(","state":5})"},
      Case{"group typing room a number", 114, R"({"room_id":5,"state":"typing"})"},
      Case{"key record op a list", 42, R"({"op":[],"req_id":"w4"})"},
      Case{"profile op a number", 40, R"({"op":1,"req_id":"w5"})"},
      Case{"call invite callee a number", 64, R"({"call_id":"w6","callee_id":9})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NO_THROW(alice.send(*core, c.type, c.payload));
  }
  EXPECT_SHAPE(R"({"message_id":"after","ts":"<i64>"})",
               alice.ask(*core, 3,
                         R"({"message_id":"after","to":"bob"})"
                         "\x1ehi",
                         14));
}

TEST_F(Conformance, ResumeTokenResumesTheSession) {
  auto routeOf = [](const std::vector<Frame>& frames) {
    for (const auto& f : frames) {
      if (f.type == 11) return json::parse(f.payload);
    }
    return json();
  };
  auto c = open();
  const json route = routeOf(c.send(*core, 9, R"({"token":"tok-a","user_id":""})"));
  ASSERT_TRUE(route.is_object());
  const std::string resume = route["resumeToken"];
  auto again = open();
  const json resumed = routeOf(again.send(
      *core, 9, json{{"token", "tok-a"}, {"resume_token", resume}, {"user_id", ""}}.dump()));
  EXPECT_EQ(resumed["resumeToken"], resume);
  // Another user's token does not resume it.
  auto other = open();
  const json fresh = routeOf(other.send(
      *core, 9, json{{"token", "tok-b"}, {"resume_token", resume}, {"user_id", ""}}.dump()));
  EXPECT_NE(fresh["resumeToken"], resume);
}

}  // namespace
}  // namespace kandro::testing
