// Call events passed on to the call view model, the call-back step, user
// search results and the terms check.
#include <array>

#include "app/state/app_state_test_support.h"

namespace kandro::state::testing {
namespace {

class CallsSearchTermsTest : public AppStateTest {
 protected:
  void setUp(const std::optional<std::string>& stored) {
    if (stored) setDefault("kandro_terms_accepted_me", QString::fromStdString(*stored));
  }
  QVariant storedTerms() {
    QSettings settings(settingsFile_, QSettings::IniFormat);
    return settings.value("kandro_terms_accepted_me");
  }
};

TEST_F(CallsSearchTermsTest, CallEventsReachTheCallViewModelAfterQueuedWork) {
  vm_->subscribeToCallCallbacks();
  client_->onCallInviteAck("c1", "bob", "r1", "video");
  client_->onCallStatus("c1", "ended");
  EXPECT_TRUE(calls_.inviteAcks.empty());
  drain();
  EXPECT_EQ(calls_.inviteAcks,
            (std::vector<std::vector<std::string>>{{"c1", "bob", "r1", "video"}}));
  EXPECT_EQ(calls_.callStatuses, (std::vector<std::vector<std::string>>{{"c1", "ended"}}));

  vm_->setCallVM(nullptr);
  client_->onCallStatus("c2", "busy");
  drain();
  EXPECT_EQ(calls_.callStatuses.size(), 1u) << "dropped while no call view model is attached";
}

TEST_F(CallsSearchTermsTest, PendingCallBackIsUsedOnce) {
  struct Case {
    const char* name;
    double expiresIn;
    CallState state;
    std::size_t started;
    const char* logLine;
  };
  const std::array<Case, 4> cases{{
      {"in time", 30, CallState::idle, 1, nullptr},
      {"ringing call does not stop it", 30, CallState::incoming, 1, nullptr},
      {"expired", 0, CallState::idle, 0,
       "[AppViewModel] call back to bob dropped: connection took too long"},
      {"busy", 30, CallState::active, 0,
       "[AppViewModel] call back to bob dropped: another call is in progress"},
  }};
  std::vector<std::string> lines;
  vm_->setLogHandler([&](const std::string& l) { lines.push_back(l); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls_.startedCalls.clear();
    lines.clear();
    calls_.callState = c.state;
    vm_->setPendingCallBack(
        AppViewModel::PendingCallBack{"bob", "audio", clock_->now() + store::Seconds(c.expiresIn)});
    vm_->runPendingCallBack();
    vm_->runPendingCallBack();
    EXPECT_EQ(calls_.startedCalls.size(), c.started);
    if (c.started) {
      EXPECT_EQ(calls_.startedCalls[0],
                (std::vector<std::string>{"bob", chatOf("bob")->id().toString(), "audio"}));
    }
    if (c.logLine) {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), c.logLine);
    }
  }
}

TEST_F(CallsSearchTermsTest, SearchResultsReplaceThePreviousAnswer) {
  vm_->subscribeToClientCallbacks();
  app::GroupInfoWire a;
  a.roomId = "g-a";
  app::GroupInfoWire b;
  b.roomId = "g-b";
  client_->onUserSearch({"u1", "u2"}, {a});
  EXPECT_EQ(vm_->userSearchResults(), (std::vector<std::string>{"u1", "u2"}));
  client_->onUserSearch({}, {a, b});
  EXPECT_TRUE(vm_->userSearchResults().empty());
  ASSERT_EQ(vm_->channelSearchResults().size(), 2u);
  EXPECT_EQ(vm_->channelSearchResults()[1].roomId, "g-b");
  client_->onUserSearch({}, {});
  EXPECT_TRUE(vm_->channelSearchResults().empty());
}

TEST_F(CallsSearchTermsTest, StoredTermsDecideWithoutAskingTheService) {
  struct Case {
    const char* name;
    const char* stored;
    bool pending;
  };
  const std::array<Case, 4> cases{{
      {"current", "2026-10-04", false},
      {"later", "2027-01-01", false},
      {"earlier", "2025-12-31", true},
      {"empty", "", true},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUp(std::string(c.stored));
    vm_->checkTerms();
    EXPECT_EQ(vm_->termsPending(), c.pending);
  }
  EXPECT_TRUE(client_->termsRequests.empty());
}

TEST_F(CallsSearchTermsTest, ServiceAnswerIsKeptPerUser) {
  struct Case {
    const char* name;
    std::optional<std::string> reply;
    bool stores;
    QVariant stored;
    bool pending;
  };
  const std::array<Case, 5> cases{{
      {"no reply", std::nullopt, false, {}, false},
      {"error", R"({"error":"nope","terms_version":"2026-10-04"})", false, {}, false},
      {"not an object", R"(["2026-10-04"])", false, {}, false},
      {"current", R"({"terms_version":"2026-10-04"})", true, "2026-10-04", false},
      {"no version", R"({"ok":true})", true, "", true},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      QSettings settings(settingsFile_, QSettings::IniFormat);
      settings.remove("kandro_terms_accepted_me");
    }
    client_->termsReply = c.reply;
    client_->termsRequests.clear();
    vm_->checkTerms();
    EXPECT_EQ(client_->termsRequests, std::vector<std::string>{""});
    EXPECT_EQ(storedTerms().isValid(), c.stores);
    if (c.stores) {
      EXPECT_EQ(storedTerms().toString(), c.stored.toString());
    }
    EXPECT_EQ(vm_->termsPending(), c.pending);
  }
  client_->termsRequests.clear();
  vm_->checkTerms();
  EXPECT_TRUE(client_->termsRequests.empty()) << "the stored empty version decides from now on";
  EXPECT_TRUE(vm_->termsPending());
}

TEST_F(CallsSearchTermsTest, AcceptingTheTerms) {
  setUp(std::string(""));
  vm_->checkTerms();
  ASSERT_TRUE(vm_->termsPending());

  std::optional<bool> result;
  client_->termsReply = R"({"terms_version":"2025-01-01"})";
  vm_->acceptTerms([&](bool ok) { result = ok; });
  EXPECT_EQ(result, false);
  EXPECT_TRUE(vm_->termsPending()) << "an older confirmed version changes nothing";
  EXPECT_EQ(storedTerms().toString(), "");

  client_->termsReply = R"({"terms_version":"2026-10-04"})";
  vm_->acceptTerms([&](bool ok) { result = ok; });
  EXPECT_EQ(result, true);
  EXPECT_FALSE(vm_->termsPending());
  EXPECT_EQ(storedTerms().toString(), "2026-10-04");
  EXPECT_EQ(client_->termsRequests.back(), "2026-10-04");

  host_.selfId_ = "";
  vm_->acceptTerms([&](bool ok) { result = ok; });
  EXPECT_EQ(result, false);
}

TEST_F(CallsSearchTermsTest, SignOutClosesTheGate) {
  vm_->start();
  setUp(std::string("2025-12-31"));
  vm_->checkTerms();
  ASSERT_TRUE(vm_->termsPending());
  emit bus_.userDidLogout(app::kUserLogoutReason);
  EXPECT_FALSE(vm_->termsPending());
}

}  // namespace
}  // namespace kandro::state::testing
