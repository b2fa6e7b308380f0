// Real clients on the loopback service: A on two devices, B and C. A group
// with fan-out, echo and duplicate suppression, the catch-up of a member
// added later, typing, a channel post with a poll and its votes, an edit
// that clears the media, and "busy" answers resent by the query turn.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "internal/logger/logger.h"
#include "sdk/client/client.h"
#include "sdk/client/core/capture_logger_for_test.h"
#include "sdk/client/core/connect_for_test.h"
#include "testing/service/group_routes.h"
#include "testing/service/test_service.h"

namespace kandro::client {
namespace {

using std::chrono::seconds;
using json = nlohmann::json;

// What one device heard: group messages in arrival order and typing signals.
struct Inbox {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<GroupMessage> messages;
  std::vector<std::string> typing;  // "room/from/state"
  size_t receipts = 0;              // service receipts of sent group messages

  // Waits until `done` (called without the lock) holds.
  bool waitFor(const std::function<bool()>& done, seconds limit = seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::unique_lock lk(mu);
      cv.wait_for(lk, std::chrono::milliseconds(20));
    }
    return true;
  }
  size_t typingCount() {
    std::lock_guard lk(mu);
    return typing.size();
  }
  size_t count(const std::string& from, const std::string& kind = "") {
    std::lock_guard lk(mu);
    size_t n = 0;
    for (const auto& m : messages) n += m.Header.SenderID == from && m.Header.Kind == kind;
    return n;
  }
};

class GroupsIntegration : public ::testing::Test {
 protected:
  GroupsIntegration() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-a2", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}};
    o.features = {"groups"};
    service = std::make_unique<testing::TestService>(o);
  }

  std::shared_ptr<Client> connect(const std::string& token, Inbox& inbox) {
    auto c = NewClient({WithServerAddr(service->wsAddr()), WithInsecure(), WithToken(token),
                        WithGroups(), WithLogger(log)});
    EXPECT_TRUE(c.ok());
    (*c)->groups().OnGroupMessage([&inbox](const GroupMessage& m) {
      std::lock_guard lk(inbox.mu);
      inbox.messages.push_back(m);
      inbox.cv.notify_all();
    });
    (*c)->groups().OnGroupTyping(
        [&inbox](const std::string& room, const std::string& from, const std::string& state) {
          std::lock_guard lk(inbox.mu);
          inbox.typing.push_back(room + "/" + from + "/" + state);
          inbox.cv.notify_all();
        });
    (*c)->hooks().onGroupMessageSent.set([&inbox](const std::string&, uint64_t seq) {
      std::lock_guard lk(inbox.mu);
      inbox.receipts += seq > 0;
      inbox.cv.notify_all();
    });
    testsupport::connectAndWait(**c);
    return *c;
  }

  // The group op requests (frame 112) the service got from `user`.
  std::vector<json> requestsOf(const std::string& user) {
    return requestsIn(service->core().snapshot(), user);
  }
  static std::vector<json> requestsIn(const std::vector<testing::ConnectionRecord>& records,
                                      const std::string& user) {
    std::vector<json> out;
    for (const auto& r : records) {
      if (r.user != user) continue;
      for (const auto& f : r.frames) {
        if (f.type == frame::FrameGroupOp) out.push_back(json::parse(f.payload));
      }
    }
    return out;
  }

  std::shared_ptr<testsupport::CaptureLogger> log = std::make_shared<testsupport::CaptureLogger>();
  std::unique_ptr<testing::TestService> service;
};

TEST_F(GroupsIntegration, MessagesReachEveryOtherDeviceOnceInOrderAndLateMembersCatchUp) {
  Inbox a1, a2, b, c;
  auto alice = connect("tok-a", a1);
  auto alice2 = connect("tok-a2", a2);
  auto bob = connect("tok-b", b);
  auto carol = connect("tok-c", c);

  auto created = alice->groups().CreateGroup("group", "walks", "", {"bob"});
  ASSERT_TRUE(created.err.ok()) << created.err.message();
  const std::string g = created.value;
  ASSERT_EQ(g.rfind("g-", 0), 0u);
  // Carol, added later, catches up by pages while the others already write.
  ASSERT_TRUE(alice->groups().AddGroupMembers(g, {"carol"}).err.ok());

  constexpr size_t kEach = 200;
  auto sendAll = [&](Client& from, const std::string& tag) {
    for (size_t i = 0; i < kEach; ++i) {
      auto sent = from.groups().SendGroupMessage(g, tag + std::to_string(i));
      ASSERT_TRUE(sent.ok()) << sent.error().message();
    }
  };
  std::thread ta([&] { sendAll(*alice, "a"); });
  std::thread tb([&] { sendAll(*bob, "b"); });
  std::thread tc([&] { sendAll(*carol, "c"); });
  ta.join();
  tb.join();
  tc.join();

  auto inOrder = [&](Inbox& in, const std::string& from, const std::string& tag) {
    ASSERT_TRUE(in.waitFor([&] {
      std::lock_guard lk(in.mu);
      size_t n = 0;
      for (const auto& m : in.messages) n += m.Header.SenderID == from && m.Header.Kind.empty();
      return n >= kEach;
    }));
    std::lock_guard lk(in.mu);
    size_t next = 0;
    for (const auto& m : in.messages) {
      if (m.Header.SenderID != from || !m.Header.Kind.empty()) continue;
      EXPECT_EQ(std::string(m.Body.begin(), m.Body.end()), tag + std::to_string(next));
      ++next;
    }
    EXPECT_EQ(next, kEach) << "from " << from;
  };
  inOrder(a1, "bob", "b");
  inOrder(a1, "carol", "c");
  inOrder(a2, "alice", "a");  // the own user's other device
  inOrder(a2, "bob", "b");
  inOrder(a2, "carol", "c");
  inOrder(b, "alice", "a");
  inOrder(b, "carol", "c");
  inOrder(c, "alice", "a");
  inOrder(c, "bob", "b");
  // Each sender heard the service number every one of its messages.
  for (auto* in : {&a1, &b, &c}) {
    EXPECT_TRUE(in->waitFor([&] {
      std::lock_guard lk(in->mu);
      return in->receipts == kEach;
    }));
  }
  // Carol's catch-up asked for history pages; their copies were dropped.
  ASSERT_TRUE(service->core().waitUntil([&](const std::vector<testing::ConnectionRecord>& rs) {
    for (const auto& r : requestsIn(rs, "carol")) {
      if (r["op"] == "history") return true;
    }
    return false;
  }));
  // No device hears its own messages; each member heard of its addition once.
  EXPECT_EQ(a1.count("alice"), 0u);
  EXPECT_EQ(b.count("bob"), 0u);
  EXPECT_EQ(c.count("carol"), 0u);
  EXPECT_EQ(b.count("alice", "member_added"), 2u);  // bob, then carol
  {
    std::lock_guard lk(c.mu);
    size_t named = 0;
    for (const auto& m : c.messages) {
      named += m.Header.Kind == "member_added" &&
               std::string(m.Body.begin(), m.Body.end()).find("carol") != std::string::npos;
    }
    EXPECT_EQ(named, 1u);
  }

  // Typing reaches the other members only.
  ASSERT_TRUE(bob->groups().SendGroupTyping(g, "typing").ok());
  ASSERT_TRUE(c.waitFor([&] { return c.typingCount() > 0; }));
  EXPECT_EQ(c.typing.front(), g + "/bob/typing");
  ASSERT_TRUE(a1.waitFor([&] { return a1.typingCount() > 0; }));

  // A member cannot make the others believe the service added someone.
  frame::MessageHeader forged;
  forged.MessageID = "forged-1";
  forged.TargetID = g;
  forged.Kind = "member_added";
  EXPECT_TRUE(alice->delivery().enqueueMessage(forged, std::span<const uint8_t>()).ok());
  ASSERT_TRUE(bob->groups().SendGroupMessage(g, "after").ok());
  ASSERT_TRUE(a1.waitFor([&] { return a1.count("bob") == kEach + 1; }));
  // Carol's pages may still be coming: wait for the service to go quiet.
  ASSERT_TRUE(c.waitFor([&] { return c.count("bob") == kEach + 1; }));
  EXPECT_EQ(b.count("alice", "member_added"), 2u);  // still only the service's two

  for (auto* cl : {&alice, &alice2, &bob, &carol}) (void)(*cl)->Close();
}

TEST_F(GroupsIntegration, ChannelPollGetsVotesAndAnEditWithoutMediaClearsIt) {
  Inbox a, b, c;
  auto alice = connect("tok-a", a);
  auto bob = connect("tok-b", b);
  auto carol = connect("tok-c", c);
  auto created = alice->groups().CreateGroup("channel", "news", "daily", {"bob", "carol"});
  ASSERT_TRUE(created.err.ok());
  const std::string ch = created.value;

  frame::MessagePoll poll;
  poll.Question = "when?";
  poll.Options = {"mon", "tue", "wed", "thu"};
  frame::MessageMediaEvent photo;
  photo.FileID = "f-1";
  photo.Type = "photo";
  auto post = alice->groups().SendPost(ch, "vote please", {}, {photo}, poll);
  ASSERT_TRUE(post.ok());
  ASSERT_TRUE(b.waitFor([&] { return b.count("alice", "post") == 1; }));
  ASSERT_TRUE(c.waitFor([&] { return c.count("alice", "post") == 1; }));

  ASSERT_TRUE(bob->groups().SendVote(ch, *post, 1, false).ok());
  frame::MessageVoteEvent two;
  two.MessageID = *post;
  two.Option = 3;
  ASSERT_TRUE(carol->groups().SendVoteEvent(ch, two).ok());
  ASSERT_TRUE(a.waitFor([&] { return a.count("bob", "vote") + a.count("carol", "vote") == 2; }));
  auto counts = alice->groups().GroupReactions(ch, {}, {*post});
  ASSERT_TRUE(counts.err.ok());
  ASSERT_EQ(counts.value.size(), 1u);
  EXPECT_EQ(counts.value[0].Votes, (std::vector<int64_t>{0, 1, 0, 1}));

  // A member of a channel does not post; the post query knows the post.
  EXPECT_TRUE(alice->groups().GroupPost(ch, *post).ok());
  EXPECT_TRUE(errors::is(alice->groups().GroupPost(ch, "nope"), ErrPostNotFound));

  ASSERT_TRUE(alice->groups().SendPostEdit(ch, *post, "vote now", {}, std::nullopt).ok());
  ASSERT_TRUE(b.waitFor([&] { return b.count("alice", "edit") == 1; }));
  std::lock_guard lk(b.mu);
  const auto& edit = b.messages.back();
  auto body = json::parse(edit.Body);
  EXPECT_EQ(body["edit"]["media"], json::array());
  EXPECT_EQ(body["edit"]["text"], "vote now");
  (void)alice->Close();
  (void)bob->Close();
  (void)carol->Close();
}

// A channel post of text alone goes out as an ordinary message, not as a
// "post": the service counts the reactions to it as to every other post.
TEST_F(GroupsIntegration, ReactionsToAChannelsTextPostsAreCountedLikeThoseToItsPolls) {
  Inbox a, b;
  auto alice = connect("tok-a", a);
  auto bob = connect("tok-b", b);
  auto created = alice->groups().CreateGroup("channel", "garden", "", {"bob"});
  ASSERT_TRUE(created.err.ok());
  const std::string ch = created.value;

  auto text = alice->groups().SendGroupMessage(ch, "tomatoes are ripe");
  ASSERT_TRUE(text.ok());
  frame::MessagePoll poll;
  poll.Question = "which day?";
  poll.Options = {"sat", "sun"};
  auto post = alice->groups().SendPost(ch, "", {}, {}, poll);
  ASSERT_TRUE(post.ok());
  ASSERT_TRUE(b.waitFor([&] { return b.count("alice", "") + b.count("alice", "post") == 2; }));

  for (const std::string& target : {*text, *post}) {
    ASSERT_TRUE(bob->messages().SendReaction(ch, target, "👍", false, false).ok());
  }
  ASSERT_TRUE(a.waitFor([&] { return a.count("bob", "reaction") == 2; }));

  auto asked = bob->groups().GroupReactions(ch, {*text}, {*post});
  ASSERT_TRUE(asked.err.ok());
  std::map<std::string, frame::GroupReactions> byId;
  for (const auto& r : asked.value) byId[r.MessageID] = r;
  for (const std::string& target : {*text, *post}) {
    SCOPED_TRACE(target == *text ? "text post" : "poll");
    ASSERT_EQ(byId.count(target), 1u);
    EXPECT_EQ(byId[target].Counts, (std::map<std::string, int64_t>{{"👍", 1}}));
    EXPECT_EQ(byId[target].Mine, std::vector<std::string>{"👍"});
  }
  (void)alice->Close();
  (void)bob->Close();
}

TEST_F(GroupsIntegration, BusyQueriesAreSentAgainFiveTimesThenRefused) {
  Inbox a;
  auto alice = connect("tok-a", a);
  auto g = alice->groups().CreateGroup("group", "busy", "", {});
  ASSERT_TRUE(g.err.ok());

  service->core().groups().answerBusy(6);
  auto refused = alice->groups().GroupInfo({g.value});
  EXPECT_EQ(refused.err.message(), "group info refused: busy");
  auto infos = requestsOf("alice");
  ASSERT_FALSE(infos.empty());
  const std::string id = infos.back()["req_id"];
  size_t sent = 0;
  for (const auto& r : infos) sent += r["req_id"] == id;
  EXPECT_EQ(sent, 6u);  // the request and its five resends

  // The turn ended with the refusal: the next query goes at once.
  auto next = alice->groups().GroupInfo({g.value});
  ASSERT_TRUE(next.err.ok()) << next.err.message();
  ASSERT_EQ(next.value.size(), 1u);
  EXPECT_EQ(next.value[0].Name, "busy");
  (void)alice->Close();
}

}  // namespace
}  // namespace kandro::client
