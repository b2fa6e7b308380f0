// The group and encrypted-group exports against the loopback service: the
// group notice's encoding, request ids of group operations, the refusals of
// the post, vote and upload exports, typing, and the encrypted-group
// requests whose results arrive as notices.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/keys/keys_manager.h"
#include "sdk/client/keys/keys_store.h"
#include "sdk/mobile/connected_fixture_for_test.h"
#include "sdk/mobile/events_groups.h"
#include "sdk/mobile/handles.h"
#include "testing/service/group_routes.h"

namespace kandro::mobile {
namespace {

using namespace testsupport;
using json = nlohmann::json;

// The group notices one handle received, in order.
struct Notices {
  static void onGroup(char* doc, void* ctx) {
    auto* self = static_cast<Notices*>(ctx);
    std::lock_guard lk(self->mu);
    self->docs.emplace_back(doc);
    self->cv.notify_all();
  }
  // The first notice for which `match` holds, waiting up to 30 s ("" when
  // none came).
  std::string waitFor(const std::function<bool(const json&)>& match) {
    std::unique_lock lk(mu);
    std::string found;
    cv.wait_for(lk, std::chrono::seconds(30), [&] {
      for (const auto& d : docs) {
        if (match(json::parse(d))) {
          found = d;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::string result(const std::string& reqID) {
    return waitFor([&](const json& j) {
      return j["type"] == "result" && j["result"].value("req_id", "") == reqID;
    });
  }
  size_t count() {
    std::lock_guard lk(mu);
    return docs.size();
  }
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> docs;
};

// An object nested `depth` deep: {"a":{"a":...1...}}.
std::string nestedObject(size_t depth) {
  std::string s;
  for (size_t i = 0; i < depth; ++i) s += "{\"a\":";
  s += "1";
  s.append(depth, '}');
  return s;
}

// `text` as the inside of a JSON string.
std::string escaped(const std::string& text) {
  const std::string quoted = json(text).dump();
  return quoted.substr(1, quoted.size() - 2);
}

bool eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class GroupExports : public ConnectedClient {
 protected:
  void SetUp() override {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}};
    o.features = {"groups", "e2ee", "e2ee_group"};
    service = std::make_unique<testing::TestService>(o);
  }

  // A client with groups asked for, its notices in `notices`, encryption on
  // (keys in memory) when `user` is given.
  unsigned long long member(const std::string& token, Notices& notices, LogCapture* capture,
                            const std::string& user = "",
                            std::shared_ptr<client::E2EEStore> store = nullptr) {
    const std::string cfg = R"({"addr":")" + service->wsAddr() + R"(","token":")" + token +
                            R"(","mode":"ws","insecure":true,"groups":true})";
    unsigned long long c = Kandro_NewClient(text(cfg));
    EXPECT_NE(c, 0u);
    clients.push_back(c);
    if (capture) Kandro_SetOnLog(c, &LogCapture::onLog, capture);
    Kandro_SetOnGroup(c, &Notices::onGroup, &notices);
    auto ref = lookupClient(c);
    if (!user.empty()) {
      if (!store) store = std::make_shared<client::MemoryKeyStore>();
      EXPECT_TRUE(ref.c->keys().EnableE2EESession(user, "session-" + user, store).ok());
    }
    EXPECT_EQ(Kandro_Connect(c), 0);
    if (!user.empty()) {
      EXPECT_TRUE(eventually(
          [&] { return ref.c->keys().deviceKeys()->directory().state() == client::kStateReady; }));
    }
    return c;
  }

  // Notices and logs that outlive the test body: the clients, closed in
  // TearDown, may call into them until then.
  Notices& inbox() { return inboxes.emplace_back(); }
  LogCapture& logs() { return captures.emplace_back(); }
  std::list<Notices> inboxes;
  std::list<LogCapture> captures;

  // A plain group or channel made by `c` through Kandro_GroupOp; its id.
  std::string makeGroup(unsigned long long c, Notices& notices, const std::string& type,
                        const std::vector<std::string>& members = {}) {
    json op = {{"op", "create"}, {"type", type}, {"name", "Club"}};
    if (!members.empty()) op["members"] = members;
    const std::string id = take(Kandro_GroupOp(c, text(op.dump())));
    const std::string doc = notices.result(id);
    EXPECT_FALSE(doc.empty());
    return doc.empty() ? "" : json::parse(doc)["result"].value("room_id", "");
  }
};

TEST(GroupNoticeJSON, KeysInOrderAndTheBodyRule) {
  auto message = [](const std::string& kind, const std::string& body, const std::string& e2e) {
    client::GroupMessage m;
    m.Header.MessageID = "m-1";
    m.Header.Sequence = 7;
    m.Header.Timestamp = 1700000000123;
    m.Header.SenderID = "bob";
    m.Header.TargetID = "g-1";
    m.Header.Kind = kind;
    m.Header.E2E = e2e;
    m.Body.assign(body.begin(), body.end());
    return m;
  };
  auto withExtras = [&] {
    auto m = message("", "hi", "");
    m.Header.Retransmit = true;
    m.Header.Entities = {frame::TextEntity{"bold", 0, 2, ""}};
    return m;
  };
  frame::GroupOpPayload reply;
  reply.Op = "leave";
  reply.ReqID = "r-1";
  reply.Error = "not a member";
  GroupNotice typing;
  typing.type = "typing";
  typing.room = "g-1";
  typing.user = "bob";
  typing.state = "typing";
  GroupNotice sent;
  sent.type = "sent";
  sent.messageID = "m-2";
  sent.seq = 9;
  GroupNotice result;
  result.type = "result";
  result.result = reply;
  struct Case {
    const char* name;
    GroupNotice notice;
    std::string want;
  };
  const std::string deepest = nestedObject(kandro::json::kMaxDepth - 1);
  const std::string tooDeep = nestedObject(kandro::json::kMaxDepth);
  const Case cases[] = {
      {"JSON body without kind is text", groupEventNotice(message("", R"({"a":1})", "")),
       R"({"type":"event","room":"g-1","sender":"bob","message_id":"m-1","seq":7,)"
       R"("ts":1700000000123,"text":"{\"a\":1}"})"},
      {"post with JSON body", groupEventNotice(message("post", R"({ "text" : "x" })", "")),
       R"({"type":"event","room":"g-1","sender":"bob","message_id":"m-1","seq":7,)"
       R"("ts":1700000000123,"kind":"post","body":{"text":"x"}})"},
      {"post whose body is not JSON", groupEventNotice(message("post", "not json", "")),
       R"({"type":"event","room":"g-1","sender":"bob","message_id":"m-1","seq":7,)"
       R"("ts":1700000000123,"kind":"post","text":"not json"})"},
      {"edit body as deep as a notice can hold", groupEventNotice(message("edit", deepest, "")),
       R"({"type":"event","room":"g-1","sender":"bob","message_id":"m-1","seq":7,)"
       R"("ts":1700000000123,"kind":"edit","body":)" +
           deepest + "}"},
      {"edit body one level deeper is text", groupEventNotice(message("edit", tooDeep, "")),
       R"({"type":"event","room":"g-1","sender":"bob","message_id":"m-1","seq":7,)"
       R"("ts":1700000000123,"kind":"edit","text":")" +
           escaped(tooDeep) + "\"}"},
      {"opened encrypted message", groupEventNotice(message("", "hi", "env")),
       R"({"type":"event","room":"g-1","sender":"bob","message_id":"m-1","seq":7,)"
       R"("ts":1700000000123,"e2e":true,"text":"hi"})"},
      {"replay and entities", groupEventNotice(withExtras()),
       R"({"type":"event","room":"g-1","sender":"bob","message_id":"m-1","seq":7,)"
       R"("ts":1700000000123,"replay":true,"entities":[{"type":"bold","offset":0,"length":2}],)"
       R"("text":"hi"})"},
      {"typing", typing, R"({"type":"typing","room":"g-1","user":"bob","state":"typing"})"},
      {"sent", sent, R"({"type":"sent","message_id":"m-2","seq":9})"},
      {"refused operation", result,
       R"({"type":"result","result":{"op":"leave","req_id":"r-1","error":"not a member"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = groupNoticeJSON(c.notice);
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(*doc, c.want);
  }
}

TEST_F(GroupExports, GroupOpGetsAFreshRequestIdAndItsReplyAsAResult) {
  Notices& n = inbox();
  const auto a = member("tok-a", n, &log);
  EXPECT_EQ(Kandro_GroupsSupported(a), 1);
  const std::string sent =
      R"({"op":"create","type":"group","name":"Club","req_id":"mine","unknown_key":1})";
  const std::string id = take(Kandro_GroupOp(a, text(sent)));
  EXPECT_NE(id, "mine");
  EXPECT_NE(id, "<NULL>");
  const std::string doc = n.result(id);
  ASSERT_FALSE(doc.empty());
  const json r = json::parse(doc)["result"];
  EXPECT_EQ(r["op"], "create");
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["room_id"].get<std::string>().rfind("g-", 0), 0u);

  // A refusal by the service is a result, not a failure of the call.
  const std::string leave =
      take(Kandro_GroupOp(a, text(R"({"op":"leave","room_id":"g-nonexistent"})")));
  ASSERT_NE(leave, "<NULL>");
  const json refused = json::parse(n.result(leave))["result"];
  EXPECT_FALSE(refused.contains("ok"));
  EXPECT_FALSE(refused.value("error", "").empty());

  for (const char* bad : {static_cast<const char*>(nullptr), "", "not json", "[1]"}) {
    SCOPED_TRACE(bad ? bad : "NULL");
    log.clear();
    EXPECT_EQ(take(Kandro_GroupOp(a, const_cast<char*>(bad))), "<NULL>");
    EXPECT_EQ(log.containing("mobile: GroupOp failed").size(), 1u);
  }
}

TEST_F(GroupExports, OperationsWithoutGroupsOnTheConnectionFailWithTheirName) {
  const auto plain = connect("tok-b", &log);  // no "groups" in its config
  EXPECT_EQ(take(Kandro_GroupOp(plain, text(R"({"op":"leave","room_id":"g-1"})"))), "<NULL>");
  auto lines = log.containing("mobile: GroupOp leave failed");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("err=groups are not supported on this connection"), std::string::npos);
  EXPECT_EQ(Kandro_SendGroupTyping(plain, text("g-1"), 1), -1);
  EXPECT_EQ(
      take(Kandro_CreateEncryptedGroup(plain, text("n"), text(""), nullptr)).rfind("e2eg-", 0), 0u);
}

TEST_F(GroupExports, PostsPollsVotesAndEditsAreCheckedBeforeTheySend) {
  Notices& n = inbox();
  const auto a = member("tok-a", n, &log);
  const std::string channel = makeGroup(a, n, "channel");
  ASSERT_FALSE(channel.empty());
  const std::string onePoll = R"({"question":"Q?","options":["only"]})";
  const std::string twoPoll = R"({"question":"Q?","options":["yes","no"]})";
  struct Case {
    const char* name;
    std::function<char*()> call;
    const char* failure;  // logged; nullptr when the call succeeds
  };
  const Case cases[] = {
      {"post without poll (empty pollJSON)",
       [&] {
         return Kandro_SendPollPost(a, text(channel), text("news"), nullptr, nullptr, text(""));
       },
       nullptr},
      {"poll post",
       [&] {
         return Kandro_SendPollPost(a, text(channel), text("vote"), nullptr, nullptr,
                                    text(twoPoll));
       },
       nullptr},
      {"one-option poll",
       [&] {
         return Kandro_SendPollPost(a, text(channel), text("vote"), nullptr, nullptr,
                                    text(onePoll));
       },
       "invalid poll"},
      {"channel id without g-",
       [&] { return Kandro_SendPost(a, text("news"), text("x"), nullptr, nullptr); },
       "\"news\" is not a channel id"},
      {"entities not JSON",
       [&] { return Kandro_SendPost(a, text(channel), text("x"), text("{"), nullptr); },
       "mobile: SendPost failed"},
      {"vote in a room without g-",
       [&] { return Kandro_SendVote(a, text("room"), text("m-1"), 1, 0); },
       "\"room\" is not a group id"},
      {"NULL vote document", [&] { return Kandro_SendVoteJSON(a, text(channel), nullptr); },
       "mobile: SendVoteJSON failed"},
      {"vote document",
       [&] {
         return Kandro_SendVoteJSON(a, text(channel), text(R"({"message_id":"m-1","option":1})"));
       },
       nullptr},
      {"delete in a room without g-",
       [&] { return Kandro_DeleteGroupMessage(a, text("room"), text("m-1")); },
       "mobile: DeleteGroupMessage failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    const std::string got = take(c.call());
    if (c.failure == nullptr) {
      EXPECT_NE(got, "<NULL>");
      EXPECT_TRUE(log.containing("failed").empty());
    } else {
      EXPECT_EQ(got, "<NULL>");
      EXPECT_EQ(log.containing(c.failure).size(), 1u);
    }
  }
}

TEST_F(GroupExports, PostEditAlwaysStatesTheMediaAndTypingZeroSendsTheEmptyState) {
  Notices& n = inbox();
  const auto a = member("tok-a", n, &log);
  const std::string channel = makeGroup(a, n, "channel");
  const std::string post = take(Kandro_SendPost(a, text(channel), text("v1"), nullptr, nullptr));
  ASSERT_NE(post, "<NULL>");
  ASSERT_NE(take(Kandro_SendPostEdit(a, text(channel), text(post), text("v2"), nullptr, nullptr)),
            "<NULL>");
  EXPECT_EQ(Kandro_SendGroupTyping(a, text(channel), 0), 0);
  EXPECT_EQ(Kandro_SendGroupTyping(a, text(channel), 1), 0);

  auto typing = framesFrom("alice", {114}, 2);
  ASSERT_EQ(typing.size(), 2u);
  EXPECT_EQ(json::parse(typing[0].payload)["state"], "");
  EXPECT_EQ(json::parse(typing[1].payload)["state"], "typing");
  bool sawEdit = false;
  for (const auto& f : framesFrom("alice", {113}, 2)) {
    if (f.payload.find("\"kind\":\"edit\"") == std::string::npos) continue;
    sawEdit = true;
    EXPECT_NE(f.payload.find("\"media\":[]"), std::string::npos) << f.payload;
  }
  EXPECT_TRUE(sawEdit);
}

TEST_F(GroupExports, UploadPostFileCompletesTheRecord) {
  Notices& n = inbox();
  const auto a = member("tok-a", n, &log);
  const std::string channel = makeGroup(a, n, "channel");
  const auto path = std::filesystem::temp_directory_path() / "kandro-post-file.jpg";
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string(1500, 'x');
  }
  const std::string p = path.string();
  EXPECT_EQ(take(Kandro_UploadPostFile(a, text(channel), text(p),
                                       text(R"({"file_id":"not-a-uuid","type":"photo"})"))),
            "<NULL>");
  EXPECT_EQ(log.containing("media file id must be a UUID").size(), 1u);
  for (const char* absent : {static_cast<const char*>(nullptr), ""}) {
    EXPECT_EQ(take(Kandro_UploadPostFile(a, text(channel), text(p), const_cast<char*>(absent))),
              "<NULL>");
  }
  const std::string doc = take(Kandro_UploadPostFile(
      a, text(channel), text(p),
      text(R"({"type":"photo","caption":"dropped","expires_at":5,"entities":[{"type":"bold"}]})")));
  ASSERT_NE(doc, "<NULL>");
  const json rec = json::parse(doc);
  EXPECT_EQ(rec.value("file_id", "").size(), 36u);
  EXPECT_EQ(rec["store"], "channel");
  EXPECT_EQ(rec["size"], 1500);
  EXPECT_EQ(rec["mime"], "image/jpeg");
  EXPECT_FALSE(rec.contains("caption"));
  EXPECT_FALSE(rec.contains("expires_at"));
  EXPECT_FALSE(rec.contains("entities"));
  std::filesystem::remove(path);
}

TEST_F(GroupExports, ACallbackRegisteredLaterGetsTheNoticesAfterIt) {
  Notices& alices = inbox();
  Notices& bobs = inbox();
  const auto a = member("tok-a", alices, &log);
  const auto b = member("tok-b", bobs, nullptr);
  Kandro_SetOnGroup(b, nullptr, nullptr);
  const std::string group = makeGroup(a, alices, "group", {"bob"});
  ASSERT_NE(take(Kandro_SendFormattedMessage(a, text(group), text("m-1"), text("one"), nullptr)),
            "<NULL>");
  EXPECT_FALSE(
      alices.waitFor([](const json& j) { return j.value("message_id", "") == "m-1"; }).empty());
  Kandro_SetOnGroup(b, &Notices::onGroup, &bobs);
  ASSERT_NE(take(Kandro_SendFormattedMessage(
                a, text(group), text("m-2"), text("two"),
                text(R"([{"type":"bold","offset":0,"length":3,"extra":1}])"))),
            "<NULL>");
  const std::string got =
      bobs.waitFor([](const json& j) { return j.value("message_id", "") == "m-2"; });
  ASSERT_FALSE(got.empty());
  const json e = json::parse(got);
  EXPECT_EQ(e["type"], "event");
  EXPECT_EQ(e["text"], "two");
  EXPECT_EQ(e["entities"], json::parse(R"([{"type":"bold","offset":0,"length":3}])"));
  EXPECT_FALSE(e.contains("e2e"));
}

// A server relaying group frames nested far deeper than any record: a frame
// whose header or typing record is too deep is dropped, a body too deep to
// embed reaches the app as text, no notice is nested past what the app's
// reader takes, and the frames after them are delivered.
TEST_F(GroupExports, DeeplyNestedGroupFramesReachTheAppOnlyAsBoundedNotices) {
  Notices& n = inbox();
  member("tok-a", n, &log);
  auto message = [](const std::string& id, const std::string& kind, const std::string& body) {
    return R"({"message_id":")" + id + R"(","from":"bob","to":"g-1","kind":")" + kind + "\"}\x1e" +
           body;
  };
  const std::string deep = nestedObject(50000);
  struct Case {
    const char* name;
    uint16_t type;
    std::string payload;
    const char* messageID;  // of the notice that arrives; nullptr: none arrives
    bool bodyEmbedded;
  };
  const std::array<Case, 8> cases{{
      {"edit", frame::FrameGroupMessage, message("d-edit", "edit", R"({"edit":)" + deep + "}"),
       "d-edit", false},
      {"post", frame::FrameGroupMessage, message("d-post", "post", R"({"post":)" + deep + "}"),
       "d-post", false},
      {"vote", frame::FrameGroupMessage, message("d-vote", "vote", R"({"vote":)" + deep + "}"),
       "d-vote", false},
      {"text", frame::FrameGroupMessage, message("d-text", "", deep), "d-text", false},
      {"header", frame::FrameGroupMessage,
       R"({"message_id":"d-head","from":"bob","to":"g-1","x":)" + deep + "}\x1ehi", nullptr, false},
      {"typing", frame::FrameGroupTyping,
       R"({"room_id":"g-1","from":"bob","state":"typing","x":)" + deep + "}", nullptr, false},
      {"the deepest body a notice holds", frame::FrameGroupMessage,
       message("d-127", "edit", nestedObject(kandro::json::kMaxDepth - 1)), "d-127", true},
      {"one level deeper", frame::FrameGroupMessage,
       message("d-128", "edit", nestedObject(kandro::json::kMaxDepth)), "d-128", false},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(service->core().sendRaw("alice", c.type, c.payload), 1u);
  }
  ASSERT_EQ(service->core().sendRaw("alice", frame::FrameGroupMessage, message("after", "", "hi")),
            1u);
  ASSERT_EQ(service->core().sendRaw("alice", frame::FrameGroupTyping,
                                    R"({"room_id":"g-1","from":"carol","state":"typing"})"),
            1u);
  EXPECT_FALSE(
      n.waitFor([](const json& j) { return j.value("message_id", "") == "after"; }).empty());
  EXPECT_FALSE(n.waitFor([](const json& j) { return j.value("user", "") == "carol"; }).empty());

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.messageID) continue;
    const std::string doc =
        n.waitFor([&](const json& j) { return j.value("message_id", "") == c.messageID; });
    ASSERT_FALSE(doc.empty());
    const auto notice = kandro::json::parse(doc);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->contains("body"), c.bodyEmbedded);
    EXPECT_EQ(notice->contains("text"), !c.bodyEmbedded);
  }
  std::lock_guard lk(n.mu);
  for (const auto& doc : n.docs) {
    SCOPED_TRACE(doc.substr(0, 80));
    EXPECT_TRUE(kandro::json::accept(doc));
    EXPECT_EQ(doc.find("d-head"), std::string::npos);
    EXPECT_EQ(doc.find("\"user\":\"bob\""), std::string::npos);
  }
}

TEST_F(GroupExports, UnknownHandleAnswersNullWithoutALogLine) {
  Notices& n = inbox();
  member("tok-a", n, &log);
  log.clear();
  const unsigned long long h = 987654;
  char* s = text("g-1");
  const std::vector<std::function<char*()>> calls = {
      [&] { return Kandro_GroupOp(h, text(R"({"op":"list"})")); },
      [&] { return Kandro_SendFormattedMessage(h, s, s, s, nullptr); },
      [&] { return Kandro_SendFormattedEdit(h, s, s, s, nullptr); },
      [&] { return Kandro_DeleteGroupMessage(h, s, s); },
      [&] { return Kandro_UploadPostFile(h, s, s, text("{}")); },
      [&] { return Kandro_SendPost(h, s, s, nullptr, nullptr); },
      [&] { return Kandro_SendPollPost(h, s, s, nullptr, nullptr, nullptr); },
      [&] { return Kandro_SendVote(h, s, s, 1, 0); },
      [&] { return Kandro_SendVoteJSON(h, s, text("{}")); },
      [&] { return Kandro_SendPostEdit(h, s, s, s, nullptr, nullptr); },
      [&] { return Kandro_CreateEncryptedGroup(h, s, s, nullptr); },
      [&] { return Kandro_SetGroupCard(h, s, text(R"({"name":"x"})")); },
      [&] { return Kandro_OpenGroupCard(h, s, s); },
      [&] { return Kandro_OpenGroupCardWithLink(h, s, s, s); },
      [&] { return Kandro_GroupLinkKey(h, s); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(take(calls[i]()), "<NULL>");
  }
  EXPECT_EQ(Kandro_SendGroupTyping(h, s, 1), -1);
  EXPECT_EQ(Kandro_DownloadChannelMedia(h, s, s), -1);
  EXPECT_EQ(Kandro_GroupsSupported(h), 0);
  EXPECT_EQ(Kandro_EncryptedGroupsSupported(h), 0);
  EXPECT_EQ(Kandro_GroupIsEncrypted(h, s), 0);
  EXPECT_TRUE(log.containing("failed").empty());
}

// The number of an "e2eg-<n>" id.
int idNumber(const std::string& id) {
  EXPECT_EQ(id.rfind("e2eg-", 0), 0u) << id;
  return id.size() > 5 ? std::stoi(id.substr(5)) : -1;
}

TEST_F(GroupExports, EncryptedGroupRequestsAnswerWithIdsAndResultNotices) {
  Notices& na = inbox();
  Notices& nb = inbox();
  Notices& nc = inbox();
  LogCapture& logB = logs();
  const auto a = member("tok-a", na, &log, "alice");
  const auto b = member("tok-b", nb, &logB, "bob");
  const auto carol = member("tok-c", nc, nullptr, "carol");
  EXPECT_EQ(Kandro_EncryptedGroupsSupported(a), 1);

  // Ids count on across handles; a refused argument uses none.
  std::vector<std::string> many;
  for (int i = 0; i < 1024; ++i) many.push_back("user" + std::to_string(i));
  const std::string tooMany =
      take(Kandro_CreateEncryptedGroup(b, text("Big"), text(""), text(json(many).dump())));
  EXPECT_EQ(take(Kandro_CreateEncryptedGroup(a, text("x"), text(""), text(R"(["bob",1])"))),
            "<NULL>");
  EXPECT_EQ(log.containing("mobile: CreateEncryptedGroup failed").size(), 1u);
  const std::string made =
      take(Kandro_CreateEncryptedGroup(a, text("Hiking club"), text("Alps"), text(R"(["bob"])")));
  EXPECT_EQ(idNumber(made), idNumber(tooMany) + 1);

  EXPECT_EQ(nb.result(tooMany),
            R"({"type":"result","result":{"op":"create","req_id":")" + tooMany +
                R"(","error":"an encrypted group holds at most 1024 members","e2e":true}})");
  const json created = json::parse(na.result(made))["result"];
  ASSERT_EQ(created.value("ok", false), true) << created.dump();
  EXPECT_EQ(created["e2e"], true);
  EXPECT_EQ(created["members"], json::array({"bob"}));
  const std::string group = created["room_id"];
  EXPECT_EQ(Kandro_GroupIsEncrypted(a, text(group)), 1);
  const std::string plain = makeGroup(a, na, "group", {"bob"});
  EXPECT_EQ(Kandro_GroupIsEncrypted(a, text(plain)), 0);

  // The card: renamed, its other items kept; read with the group's key or
  // with the link key alone.
  const std::string card = take(Kandro_SetGroupCard(
      a, text(group), text(R"({"name":"Climbing club","desc":"Dolomites","color":"#ff0000"})")));
  EXPECT_EQ(na.result(card), R"({"type":"result","result":{"op":"meta","req_id":")" + card +
                                 R"(","room_id":")" + group + R"(","ok":true}})");
  EXPECT_EQ(take(Kandro_SetGroupCard(a, text(group), text("{"))), "<NULL>");
  const std::string info =
      take(Kandro_GroupOp(a, text(json{{"op", "info"}, {"rooms", {group}}}.dump())));
  const json listed = json::parse(na.result(info))["result"]["groups"];
  ASSERT_EQ(listed.size(), 1u);
  std::string sealed = listed[0].value("card", "");
  ASSERT_FALSE(sealed.empty());
  EXPECT_EQ(sealed.find("Climbing"), std::string::npos);
  EXPECT_EQ(take(Kandro_OpenGroupCard(a, text(group), text(sealed))),
            R"({"name":"Climbing club","desc":"Dolomites"})");
  EXPECT_EQ(take(Kandro_OpenGroupCard(carol, text(group), text(sealed))), "<NULL>");
  EXPECT_EQ(take(Kandro_GroupLinkKey(carol, text(group))), "<NULL>");
  const std::string linkKey = take(Kandro_GroupLinkKey(a, text(group)));
  ASSERT_EQ(linkKey.size(), 43u);
  auto shortKey = e2ee::base64UrlDecode(linkKey);
  shortKey->pop_back();
  const std::string key31 = e2ee::base64UrlEncode(*shortKey);
  EXPECT_EQ(take(Kandro_OpenGroupCardWithLink(carol, text(group), text(sealed), text(key31))),
            "<NULL>");
  EXPECT_EQ(take(Kandro_OpenGroupCardWithLink(carol, text(group), text(sealed), text(linkKey))),
            R"({"name":"Climbing club","desc":"Dolomites"})");

  // A member opens the sealed messages.
  ASSERT_TRUE(eventually([&] { return take(Kandro_GroupLinkKey(b, text(group))) == linkKey; }));
  EXPECT_EQ(Kandro_GroupIsEncrypted(b, text(group)), 1);
  ASSERT_NE(
      take(Kandro_SendFormattedMessage(a, text(group), text("e-1"), text("sealed hi"), nullptr)),
      "<NULL>");
  const json e =
      json::parse(nb.waitFor([](const json& j) { return j.value("message_id", "") == "e-1"; }));
  EXPECT_EQ(e["e2e"], true);
  EXPECT_EQ(e["text"], "sealed hi");
  EXPECT_EQ(e["sender"], "alice");
  // bob's app heard that the group's keys came.
  EXPECT_EQ(nb.waitFor([](const json& j) { return j.value("type", "") == "keys"; }),
            R"({"type":"keys","room":")" + group + R"("})");

  // carol joins by the link: a bad key fails in the result, the right one
  // makes the group encrypted for her; a revocation hands out a new code.
  const std::string asked =
      take(Kandro_GroupOp(a, text(json{{"op", "invite"}, {"room_id", group}}.dump())));
  const std::string invite = json::parse(na.result(asked))["result"].value("invite", "");
  ASSERT_FALSE(invite.empty());
  const std::string badJoin =
      take(Kandro_JoinEncryptedGroup(carol, text(group), text(invite), text(key31)));
  EXPECT_EQ(nc.result(badJoin), R"({"type":"result","result":{"op":"join","req_id":")" + badJoin +
                                    R"(","error":"the link has no group key"}})");
  const std::string join =
      take(Kandro_JoinEncryptedGroup(carol, text(group), text(invite), text(linkKey)));
  const json joined = json::parse(nc.result(join))["result"];
  EXPECT_EQ(joined.value("ok", false), true) << joined.dump();
  EXPECT_EQ(joined.value("room_id", ""), group);
  EXPECT_EQ(Kandro_GroupIsEncrypted(carol, text(group)), 1);
  EXPECT_EQ(take(Kandro_GroupLinkKey(carol, text(group))), linkKey);

  const std::string revoke = take(Kandro_RevokeEncryptedGroupLink(a, text(group)));
  const json revoked = json::parse(na.result(revoke))["result"];
  EXPECT_EQ(revoked.value("ok", false), true) << revoked.dump();
  EXPECT_EQ(revoked.value("room_id", ""), group);
  EXPECT_NE(revoked.value("invite", ""), invite);
  EXPECT_FALSE(revoked.value("invite", "").empty());
  const std::string newLinkKey = take(Kandro_GroupLinkKey(a, text(group)));
  EXPECT_NE(newLinkKey, linkKey);
  EXPECT_EQ(take(Kandro_RevokeEncryptedGroupLink(0, text(group))), "<NULL>");
  // The new card key reaches the members in an epoch message of its own; the
  // card is sealed under it from now on.
  ASSERT_TRUE(eventually([&] { return take(Kandro_GroupLinkKey(b, text(group))) == newLinkKey; }));

  // A picture: sealed on the service, opened with the card; a style instead
  // leaves no picture to open.
  EXPECT_EQ(take(Kandro_SetGroupPicture(a, text(group), text("not base64!"))), "<NULL>");
  EXPECT_EQ(log.containing("mobile: SetGroupPicture failed").size(), 1u);
  const std::string pictureB64 = "iVBORw0KGgo=";
  const std::string pic = take(Kandro_SetGroupPicture(a, text(group), text(pictureB64)));
  EXPECT_EQ(na.result(pic), R"({"type":"result","result":{"op":"avatar","req_id":")" + pic +
                                R"(","room_id":")" + group + R"(","ok":true}})");
  const std::string stored = service->core().groups().avatarOf(group);
  ASSERT_FALSE(stored.empty());
  auto cardNow = [&] {
    const std::string q =
        take(Kandro_GroupOp(b, text(json{{"op", "info"}, {"rooms", {group}}}.dump())));
    return json::parse(nb.result(q))["result"]["groups"][0].value("card", "");
  };
  EXPECT_EQ(take(Kandro_OpenGroupPicture(b, text(group), text(cardNow()), text(stored))),
            pictureB64);
  EXPECT_EQ(take(Kandro_OpenGroupPicture(b, text(group), text(cardNow()), text("%%"))), "<NULL>");
  const std::string style =
      take(Kandro_SetGroupPictureStyle(a, text(group), text("#3366ff"), text("x")));
  EXPECT_EQ(json::parse(na.result(style))["result"].value("ok", false), true);
  EXPECT_EQ(take(Kandro_OpenGroupPicture(b, text(group), text(cardNow()), text(stored))), "<NULL>");
}

TEST_F(GroupExports, EncryptedGroupsNeedEncryptionOn) {
  Notices& n = inbox();
  const auto a = member("tok-a", n, &log);  // groups, no key manager
  EXPECT_EQ(Kandro_EncryptedGroupsSupported(a), 0);
  const std::string id = take(Kandro_CreateEncryptedGroup(a, text("x"), nullptr, nullptr));
  EXPECT_EQ(n.result(id),
            R"({"type":"result","result":{"op":"create","req_id":")" + id +
                R"(","error":"e2ee: encrypted groups are not available","e2e":true}})");
  EXPECT_EQ(take(Kandro_GroupLinkKey(a, text("g-1"))), "<NULL>");
  EXPECT_EQ(Kandro_GroupIsEncrypted(a, text("g-1")), 0);
}

// A key store that throws (a fault, not an error) when a new group's keys
// are stored.
class ThrowingStore final : public client::E2EEStore {
 public:
  Result<std::vector<uint8_t>> Load(const std::string& key) override { return inner_.Load(key); }
  Status Save(const std::string& key, std::span<const uint8_t> bytes) override {
    if (key.find("egroup-new") != std::string::npos) throw std::runtime_error("store fault");
    return inner_.Save(key, bytes);
  }

 private:
  client::MemoryKeyStore inner_;
};

TEST_F(GroupExports, AFaultInTheWorkIsLoggedAndAnswersInternalError) {
  Notices& n = inbox();
  const auto a = member("tok-a", n, &log, "alice", std::make_shared<ThrowingStore>());
  const std::string id = take(Kandro_CreateEncryptedGroup(a, text("x"), nullptr, nullptr));
  EXPECT_EQ(n.result(id), R"({"type":"result","result":{"op":"create","req_id":")" + id +
                              R"(","error":"internal error"}})");
  ASSERT_TRUE(log.waitFor("recovered panic"));
  const auto lines = log.containing("recovered panic");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("ERROR recovered panic tag=mobile.create err=store fault", 0), 0u)
      << lines[0];
  // The client goes on.
  EXPECT_EQ(Kandro_EncryptedGroupsSupported(a), 1);
}

}  // namespace
}  // namespace kandro::mobile
