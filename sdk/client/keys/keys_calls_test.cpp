// The key manager's waits and early questions for calls: a peer wait with fresh
// and stale answers, with and without a record, several waiters closed by one
// answer, and the questions askAboutCaller puts or spares.
#include <gtest/gtest.h>

#include "sdk/client/keys/keys_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using keystest::answer;
using keystest::TestAccount;

class KeysCalls : public keystest::KeysHarness {
 protected:
  // Answers a question about `user`: with a record, or saying nothing of them.
  void answerAbout(const std::string& user, bool withRecord) {
    km->directory().refreshPeers({user});
    const TestAccount account(user, 21);
    km->handle(answer(sender->last().ReqID, withRecord
                                                ? std::vector<std::string>{account.record(1, 1)}
                                                : std::vector<std::string>{}));
  }
  size_t asked() { return sender->sent().size(); }
  bool lastAskedFor(const std::string& user) { return sender->last().Have.count(user) != 0; }

  std::shared_ptr<DeviceKeyManager> km = ready("alice");
};

TEST_F(KeysCalls, AwaitPeerDecidesAtOnceOnAFreshAnswerOrAHeldRecord) {
  const struct {
    const char* name;
    const char* user;
    bool record;
    concurrency::Duration age;
    size_t questions;
  } cases[] = {
      {"record, answered 2 s ago", "bob", true, 2s, 0},
      {"record, answered 6 s ago: refreshed in the background", "carol", true, 6s, 1},
      {"no record, answered 1 s ago", "dave", false, 1s, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answerAbout(c.user, c.record);
    clock.advance(c.age);
    const size_t before = asked();
    EXPECT_FALSE(km->peerWaits().await(c.user, 5s));
    EXPECT_EQ(asked() - before, c.questions);
    if (c.questions != 0) {
      EXPECT_TRUE(lastAskedFor(c.user));
    }
  }
}

TEST_F(KeysCalls, WaitersForAPeerWithoutRecordShareOneQuestionAndOneAnswer) {
  const size_t before = asked();
  auto first = km->peerWaits().await("carol", 5s);
  ASSERT_TRUE(first);
  EXPECT_EQ(asked(), before + 1);
  const std::string req = sender->last().ReqID;
  auto second = km->peerWaits().await("carol", 5s);
  ASSERT_TRUE(second);
  EXPECT_EQ(asked(), before + 1);

  km->peerWaits().drop("carol", concurrency::Signal());  // not in the list
  km->handle(answer(req));
  EXPECT_TRUE(first->released());
  EXPECT_TRUE(second->released());

  // A waiter that gave up is not closed by a later answer.
  auto third = km->peerWaits().await("dave", 5s);
  ASSERT_TRUE(third);
  km->peerWaits().drop("dave", *third);
  km->handle(answer(sender->last().ReqID));
  EXPECT_FALSE(third->released());
}

TEST_F(KeysCalls, AskAboutCallerSparesNeedlessQuestions) {
  answerAbout("bob", true);
  clock.advance(3s);
  size_t before = asked();
  km->callKeys().askAboutCaller("bob");  // fresh answer and a state: nothing
  EXPECT_EQ(asked(), before);
  clock.advance(2s);
  km->callKeys().askAboutCaller("bob");  // 5 s old: asked again
  EXPECT_EQ(asked(), before + 1);

  before = asked();
  km->callKeys().askAboutCaller("erin");  // never answered
  km->callKeys().askAboutCaller("erin");  // the "peers" question is still out
  EXPECT_EQ(asked(), before + 1);
  EXPECT_TRUE(lastAskedFor("erin"));
}

}  // namespace
}  // namespace kandro::client
