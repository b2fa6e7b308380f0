// The terms check: stored versions, the service's answer and accepting.
#include <array>

#include "app/state/app_state_test_support.h"

namespace kandro::state::testing {
namespace {

class TermsCheckTest : public AppStateTest {
 protected:
  void setUp(const std::optional<std::string>& stored) {
    if (stored) setDefault("kandro_terms_accepted_me", QString::fromStdString(*stored));
  }
  QVariant storedTerms() {
    QSettings settings(settingsFile_, QSettings::IniFormat);
    return settings.value("kandro_terms_accepted_me");
  }
};

TEST_F(TermsCheckTest, StoredTermsDecideWithoutAskingTheService) {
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
    vm_->terms().check();
    EXPECT_EQ(vm_->termsPending(), c.pending);
  }
  EXPECT_TRUE(client_->termsRequests.empty());
}

TEST_F(TermsCheckTest, ServiceAnswerIsKeptPerUser) {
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
    vm_->terms().check();
    EXPECT_EQ(client_->termsRequests, std::vector<std::string>{""});
    EXPECT_EQ(storedTerms().isValid(), c.stores);
    if (c.stores) {
      EXPECT_EQ(storedTerms().toString(), c.stored.toString());
    }
    EXPECT_EQ(vm_->termsPending(), c.pending);
  }
  client_->termsRequests.clear();
  vm_->terms().check();
  EXPECT_TRUE(client_->termsRequests.empty()) << "the stored empty version decides from now on";
  EXPECT_TRUE(vm_->termsPending());
}

TEST_F(TermsCheckTest, AcceptingTheTerms) {
  setUp(std::string(""));
  vm_->terms().check();
  ASSERT_TRUE(vm_->termsPending());

  std::optional<bool> result;
  client_->termsReply = R"({"terms_version":"2025-01-01"})";
  vm_->terms().accept([&](bool ok) { result = ok; });
  EXPECT_EQ(result, false);
  EXPECT_TRUE(vm_->termsPending()) << "an older confirmed version changes nothing";
  EXPECT_EQ(storedTerms().toString(), "");

  client_->termsReply = R"({"terms_version":"2026-10-04"})";
  vm_->terms().accept([&](bool ok) { result = ok; });
  EXPECT_EQ(result, true);
  EXPECT_FALSE(vm_->termsPending());
  EXPECT_EQ(storedTerms().toString(), "2026-10-04");
  EXPECT_EQ(client_->termsRequests.back(), "2026-10-04");

  host_.selfId_ = "";
  vm_->terms().accept([&](bool ok) { result = ok; });
  EXPECT_EQ(result, false);
}

TEST_F(TermsCheckTest, SignOutClosesTheGate) {
  vm_->start();
  setUp(std::string("2025-12-31"));
  vm_->terms().check();
  ASSERT_TRUE(vm_->termsPending());
  emit bus_.userDidLogout(app::kUserLogoutReason);
  EXPECT_FALSE(vm_->termsPending());
}

}  // namespace
}  // namespace kandro::state::testing
