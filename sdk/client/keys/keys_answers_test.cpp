// Directory answers matched to their requests, and the limits of the keys
// frame's requests.
#include "sdk/client/keys/keys_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using keystest::answer;
using keystest::KeysHarness;
using keystest::TestAccount;

using AnswersTest = KeysHarness;

TEST_F(AnswersTest, OwnAnswerWithARecordAndAGoneNameUsesTheRecord) {
  TestAccount other("alice", 33);
  auto km = make();
  km->start();
  km->handle(answer(sender->last().ReqID, {other.record(1, 1)}, {"alice"}));
  EXPECT_EQ(km->directory().state(), kStateNeedsLink);
  EXPECT_EQ(sender->sent().size(), 1u);  // needs_link publishes nothing
}

TEST_F(AnswersTest, ConflictOnAPublication) {
  TestAccount other("alice", 33);
  struct Case {
    const char* name;
    std::vector<std::string> records;
    uint32_t minEpoch;
    std::string wantState;
    uint32_t wantPutEpoch;  // 0: nothing published
  };
  const Case cases[] = {
      {"with the current record: adopted", {other.record(2, 3)}, 0, "needs_link", 0},
      {"without records: published at the minimum epoch", {}, 6, "starting", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store = std::make_shared<MemoryKeyStore>();
    events.created = 0;
    auto km = make();
    km->start();
    km->handle(answer(sender->last().ReqID, {}, {"alice"}));
    const auto put = sender->last();
    auto conflict = answer(put.ReqID, c.records);
    conflict.Op = "error";
    conflict.Error = "conflict";
    conflict.MinEpoch = c.minEpoch;
    const size_t before = sender->sent().size();
    km->handle(conflict);
    EXPECT_EQ(km->directory().state(), c.wantState);
    if (c.wantPutEpoch == 0) {
      EXPECT_EQ(sender->sent().size(), before);
    } else {
      ASSERT_EQ(sender->sent().size(), before + 1);
      auto rec = nlohmann::json::parse(sender->last().Record.text).get<e2ee::Record>();
      EXPECT_EQ(rec.Epoch, c.wantPutEpoch);
    }
    EXPECT_EQ(events.created, 0);
  }
}

TEST_F(AnswersTest, FailedOwnAskRestartsAfterFiveSecondsOnlyWhileStarting) {
  for (bool isReady : {false, true}) {
    SCOPED_TRACE(isReady ? "ready" : "starting");
    sender = std::make_shared<keystest::RecordingSender>();
    store = std::make_shared<MemoryKeyStore>();
    auto km = isReady ? ready() : make();
    const auto t0 = clock.now();
    km->start();
    auto err = answer(sender->last().ReqID);
    err.Op = "error";
    err.Error = "unavailable";
    const size_t before = sender->sent().size();
    km->handle(err);
    if (isReady) {
      EXPECT_EQ(km->directory().outstanding("own"), 0u);
      clock.advance(30s);
      EXPECT_EQ(sender->sent().size(), before);
    } else {
      advanceTo(t0 + 5s);
      ASSERT_TRUE(sender->waitSent(before + 1));
      EXPECT_EQ(sender->last().Op, "get");
    }
    km->stop();
  }
}

TEST_F(AnswersTest, PushedOwnRecordsAreTakenOnlyWithoutARequestId) {
  TestAccount other("alice", 33);
  auto km = ready();
  km->handle(answer("k999", {other.record(5, 1)}));
  EXPECT_EQ(km->directory().state(), kStateReady);
  km->handle(answer("", {other.record(5, 1)}));
  EXPECT_EQ(km->directory().state(), kStateNeedsLink);
}

TEST_F(AnswersTest, NamesLeftInMoreAreAskedAgain) {
  auto km = make();
  const auto t0 = clock.now();
  km->directory().refreshPeers({"bob", "carol", "dave"});
  auto part = answer(sender->last().ReqID, {}, {});
  part.More = {"carol", "dave"};
  km->handle(part);
  auto again = sender->last();
  ASSERT_EQ(sender->sent().size(), 2u);
  EXPECT_EQ(again.Have.size(), 2u);
  EXPECT_EQ(again.Have.count("bob"), 0u);
  EXPECT_EQ(events.peerEvents("bob"), std::vector<std::string>{"known"});
  EXPECT_TRUE(events.peerEvents("carol").empty());

  // Every name left out: asked again after a pause.
  auto all = answer(again.ReqID);
  all.More = {"carol", "dave"};
  km->handle(all);
  EXPECT_EQ(sender->sent().size(), 2u);
  advanceTo(t0 + 5s);
  ASSERT_TRUE(sender->waitSent(3));
  EXPECT_EQ(sender->last().Have.size(), 2u);
}

// A "peers" question the directory answers with an error is asked again
// after five seconds when a task waits for one of its users (a call's
// set-up), and then only; the answer to the second question ends the wait.
TEST_F(AnswersTest, AFailedPeersAskIsAskedAgainForThoseWhoWait) {
  auto km = ready();
  auto failed = [&] {
    auto err = answer(sender->last().ReqID);
    err.Op = "error";
    err.Error = "unavailable";
    km->handle(err);
  };
  km->directory().refreshPeers({"bob"});
  size_t sent = sender->sent().size();
  failed();
  clock.advance(6s);
  EXPECT_EQ(sender->sent().size(), sent);  // nobody waits: left to the watch

  auto wait = km->peerWaits().await("carol", 5s);
  ASSERT_TRUE(wait);
  sent = sender->sent().size();
  failed();
  EXPECT_FALSE(wait->released());
  clock.advance(5s);
  ASSERT_TRUE(sender->waitSent(sent + 1));
  EXPECT_EQ(sender->last().Have.count("carol"), 1u);
  km->handle(answer(sender->last().ReqID));
  EXPECT_TRUE(wait->released());
  km->stop();
}

TEST_F(AnswersTest, KnownOnceAndGoneKeepsTheRollbackGuard) {
  TestAccount bob("bob", 21);
  auto km = make();
  km->directory().refreshPeers({"bob"});
  km->handle(answer(sender->last().ReqID, {bob.record(3, 1)}));
  km->directory().refreshPeers({"bob"});
  km->handle(answer(sender->last().ReqID));
  EXPECT_EQ(events.peerEvents("bob"), std::vector<std::string>{"known"});

  km->directory().refreshPeers({"bob"});
  km->handle(answer(sender->last().ReqID, {}, {"bob"}));
  auto p = decodePeer(store->text("alice/peer.bob"));
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(p->Record.empty());
  EXPECT_EQ(p->Seen.Epoch, 3u);

  km->directory().refreshPeers({"bob"});
  EXPECT_EQ(sender->last().Have.at("bob"), (frame::KeyVersion{0, 0}));
  km->handle(answer(sender->last().ReqID, {bob.record(2, 9)}));
  EXPECT_EQ(events.peerEvents("bob"), (std::vector<std::string>{"known", "gone", "rollback"}));
  EXPECT_TRUE(decodePeer(store->text("alice/peer.bob"))->Record.empty());
}

TEST(KeysFrameLimits, RequestSizesAndBatchSizes) {
  // Pads a request's password (or backup) to an exact encoded length.
  auto sized = [](const std::string& op, size_t length) {
    frame::KeysRequest r;
    r.Op = op;
    r.ReqID = "k1";
    if (op == "put") {
      r.Password = "x";
      const size_t base = frame::encodeJson(r)->size();
      r.Password.assign(length - base + 1, 'x');
    } else {
      r.Backup.text = "\"\"";
      const size_t base = frame::encodeJson(r)->size();
      r.Backup.text = "\"" + std::string(length - base, 'x') + "\"";
    }
    EXPECT_EQ(frame::encodeJson(r)->size(), length);
    return r;
  };
  struct Case {
    std::string op;
    size_t length;
    bool ok;
  };
  const Case cases[] = {
      {"put", 131072, true},
      {"put", 131073, false},
      {"backup_put", 790528, true},
      {"backup_put", 790529, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op + " " + std::to_string(c.length));
    auto out = encodeKeysRequest(sized(c.op, c.length));
    EXPECT_EQ(out.ok(), c.ok);
    if (!c.ok) {
      EXPECT_TRUE(errors::is(out.error(), ErrKeysRequestTooLarge));
    }
  }

  for (size_t n : {0, 1, 200, 201}) {
    SCOPED_TRACE(n);
    std::map<std::string, frame::KeyVersion> have;
    for (size_t i = 0; i < n; ++i) have["u" + std::to_string(i)] = {};
    auto req = getKeysBatchRequest(have);
    EXPECT_EQ(req.ok(), n >= 1 && n <= 200);
    if (!req.ok()) {
      EXPECT_EQ(req.error().message(), "a keys batch holds 1 to 200 accounts");
    }
  }

  const auto get = nlohmann::json::parse(*encodeKeysRequest(getKeysRequest("")));
  EXPECT_FALSE(get.contains("username"));
}

}  // namespace
}  // namespace kandro::client
