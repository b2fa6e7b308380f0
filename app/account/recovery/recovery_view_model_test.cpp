// The recovery view model and the session hold against the real SDK and the
// in-process loopback service: both ways to new credentials, the refusals
// under the fields, the guards of the redemption, and outcomes that arrive
// after a reset.
#include "app/account/recovery/recovery_view_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/account/connection_settings.h"
#include "app/account/recovery/recovery_session_hold.h"
#include "app/account/session_view_model.h"
#include "app/chat/chat_e2e_fixture.h"
#include "app/chat/chat_session_test_support.h"
#include "app/client/app_notifications.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"
#include "pkg/frame/frame_types.h"

namespace kandro::account {
namespace {

using Phase = RecoveryViewModel::Phase;
using chat::testing::sessionOf;

constexpr const char* kPhrase = "lamp river cloud stone amber pilot echo frost";

class RecoveryFlowTest : public chat::testing::ChatE2eTest {
 protected:
  void SetUp() override {
    ChatE2eTest::SetUp();
    auto settings = app::openUserSettings();
    settings->setValue(app::stored::kSavedAddr.name(), QString::fromStdString(service_->wsAddr()));
    settings->setValue(app::stored::kSavedSkipTls.name(), true);
    service_->core().identity().addLegacyAccount("gina", "gina@example.org", "old-pass", kPhrase);
    vm.setPendingRestoreSink([this](const QString& phrase, const QString& user) {
      handedOver.push_back({phrase, user});
    });
  }

  bool waitFor(const std::function<bool()>& done) { return chat::testing::pumpUntil(done); }

  std::vector<std::string> mailbox(const std::string& email) {
    return service_->core().identity().mailbox(email);
  }

  // Asks for a reset link for `email`; its token, or "" when none came.
  QString mailedToken(const QString& email) {
    vm.setEmail(email);
    vm.requestEmailLink();
    if (!waitFor([&] { return !vm.isBusy(); }) || vm.phase() != Phase::WaitingForLink) return {};
    const auto mail = mailbox(email.toStdString());
    return mail.empty() ? QString() : QString::fromStdString(mail.back());
  }

  RecoveryViewModel vm;
  std::vector<std::pair<QString, QString>> handedOver;
};

TEST_F(RecoveryFlowTest, PhraseRecoveryGivesNewCredentialsAndKeepsThePhraseForTheRestore) {
  vm.reset("", false);
  vm.choose(Phase::EnterCodewordDirect);
  vm.recoverWithPhrase();
  EXPECT_EQ(vm.inlineError(), "Enter your username");  // checked first
  vm.setUsername(" gina ");
  vm.recoverWithPhrase();
  EXPECT_EQ(vm.inlineError(), "Enter your recovery phrase");
  EXPECT_FALSE(vm.isBusy());

  vm.setDirectCodeword("lamp river cloud stone amber pilot echo dust");
  vm.recoverWithPhrase();
  ASSERT_TRUE(waitFor([&] { return !vm.isBusy(); }));
  EXPECT_EQ(vm.inlineError(), "Unknown username or wrong recovery phrase");
  EXPECT_EQ(vm.phase(), Phase::EnterCodewordDirect);

  vm.setDirectCodeword(QString("  ") + kPhrase + "\n");
  vm.recoverWithPhrase();
  EXPECT_TRUE(vm.isBusy());
  EXPECT_FALSE(vm.hasInlineError());
  EXPECT_TRUE(vm.holdsSession());
  ASSERT_TRUE(waitFor([&] { return !vm.isBusy(); }));
  ASSERT_EQ(vm.phase(), Phase::Credentials) << vm.inlineError().toStdString();
  EXPECT_EQ(vm.credentials()->credential(RecoveredCredentials::Credential::Username), "gina");
  EXPECT_FALSE(vm.credentials()->result()->password.isEmpty());
  EXPECT_EQ(vm.credentials()->result()->codeword, kPhrase);  // the service kept it
  EXPECT_FALSE(vm.credentials()->phraseUnchanged());
  EXPECT_TRUE(vm.credentials()->checkPhrase(QString(kPhrase).toUpper()));
  EXPECT_TRUE(vm.holdsSession());
  ASSERT_EQ(handedOver.size(), 1u);
  EXPECT_EQ(handedOver[0], std::make_pair(QString(kPhrase), QString("gina")));
  EXPECT_TRUE(service_->core().identity().passwordMatches(
      "gina", vm.credentials()->result()->password.toStdString()));

  // Finishing signs the chat view model in with the new session.
  SessionViewModel session(sessionOf(*vm_), *vm_, sessionStores<SessionViewModel::Deps>());
  vm.setSession(&session);
  QSignalSpy completed(&vm, &RecoveryViewModel::completed);
  vm.finish();
  EXPECT_EQ(completed.count(), 1);
  ASSERT_TRUE(waitFor([&] { return vm_->session().connected(); }))
      << vm_->session().connectError().toStdString();
  EXPECT_EQ(vm_->session().selfId(), "gina");
}

TEST_F(RecoveryFlowTest, TheMailedLinkIsRedeemedOnceAndOnlyOneTokenAtATime) {
  vm.reset("alice", true);
  EXPECT_EQ(vm.phase(), Phase::EnterEmail);
  EXPECT_EQ(vm.username(), "alice");
  vm.setEmail("  ");
  vm.requestEmailLink();
  EXPECT_EQ(vm.inlineError(), "Enter your account's email address");
  EXPECT_FALSE(vm.isBusy());
  EXPECT_EQ(vm.phase(), Phase::EnterEmail);

  const QString token = mailedToken("alice@example.org");
  ASSERT_FALSE(token.isEmpty()) << vm.inlineError().toStdString();
  EXPECT_FALSE(vm.hasInlineError());

  vm.redeem(" \n ");  // blank: ignored
  EXPECT_EQ(vm.phase(), Phase::WaitingForLink);
  vm.setManualLinkOrToken(QString(" https://kandro.org/confirm?token=%1 ").arg(token));
  vm.redeemManualEntry();
  EXPECT_EQ(vm.phase(), Phase::Redeeming);
  EXPECT_TRUE(vm.holdsSession());
  vm.redeem("some-other-token");  // ignored while the first runs
  ASSERT_TRUE(waitFor([&] { return vm.phase() != Phase::Redeeming; }));
  ASSERT_EQ(vm.phase(), Phase::Credentials) << vm.failureMessage().toStdString();
  EXPECT_EQ(vm.credentials()->result()->username, "alice");
  EXPECT_TRUE(vm.credentials()->phraseUnchanged());  // a link resets only the password
  EXPECT_FALSE(vm.credentials()->checkPhrase(""));
  EXPECT_TRUE(handedOver.empty());

  // Once a result is held, further tokens change nothing.
  vm.redeem("late-token");
  EXPECT_EQ(vm.phase(), Phase::Credentials);
}

TEST_F(RecoveryFlowTest, FailedRedemptionsOfferTryAgainToWhereTheUserCameFrom) {
  // A link opened without an e-mail request: back to the method choice.
  vm.redeem("\tno-such-token\n");
  EXPECT_EQ(vm.phase(), Phase::Redeeming);
  ASSERT_TRUE(waitFor([&] { return vm.phase() != Phase::Redeeming; }));
  ASSERT_EQ(vm.phase(), Phase::Failed);
  EXPECT_EQ(vm.failureMessage(), "This recovery link has expired or was already used");
  EXPECT_FALSE(vm.holdsSession());
  vm.tryAgain();
  EXPECT_EQ(vm.phase(), Phase::ChooseMethod);

  // With an address on record (blanks count): back to the link wait.
  vm.setEmail(" ");
  vm.setManualLinkOrToken("used-up");
  vm.redeemManualEntry();  // a second token is taken after a failure
  ASSERT_TRUE(waitFor([&] { return vm.phase() == Phase::Failed; }));
  vm.tryAgain();
  EXPECT_EQ(vm.phase(), Phase::WaitingForLink);
  EXPECT_EQ(vm.manualLinkOrToken(), "");
}

TEST_F(RecoveryFlowTest, ServiceRefusalsAndOddRepliesLandUnderTheForm) {
  auto& identity = service_->core().identity();
  identity.answerNext(
      frame::RecoverByCodeword,
      {frame::RecoverByCodewordResult, R"({"error":"too_many_attempts","retry_after":30})"});
  vm.reset("gina", false);
  vm.choose(Phase::EnterCodewordDirect);
  vm.setDirectCodeword(kPhrase);
  vm.recoverWithPhrase();
  ASSERT_TRUE(waitFor([&] { return !vm.isBusy(); }));
  EXPECT_EQ(vm.inlineError(), "Too many attempts — try again in 30s");
  EXPECT_EQ(vm.phase(), Phase::EnterCodewordDirect);
  EXPECT_TRUE(handedOver.empty());

  identity.answerNext(frame::RecoverByEmail,
                      {frame::RecoverByEmailResult, R"({"status":"queued"})"});
  vm.choose(Phase::EnterEmail);
  EXPECT_FALSE(vm.hasInlineError());  // choosing clears it
  vm.setEmail("gina@example.org");
  vm.requestEmailLink();
  ASSERT_TRUE(waitFor([&] { return !vm.isBusy(); }));
  EXPECT_EQ(vm.inlineError(), "Unexpected response from the server");
  EXPECT_EQ(vm.phase(), Phase::EnterEmail);
}

TEST_F(RecoveryFlowTest, AnOutcomeThatArrivesAfterAResetIsDropped) {
  vm.choose(Phase::EnterCodewordDirect);
  vm.setUsername("gina");
  vm.setDirectCodeword(kPhrase);
  vm.recoverWithPhrase();
  ASSERT_TRUE(vm.isBusy());
  vm.reset("gina", false);  // the sheet was closed and opened again
  EXPECT_FALSE(vm.isBusy());

  // The identity queue is serial: once this wrong guess is answered, the
  // first exchange's outcome has been delivered too.
  vm.choose(Phase::EnterCodewordDirect);
  vm.setDirectCodeword("not the phrase");
  vm.recoverWithPhrase();
  ASSERT_TRUE(waitFor([&] { return !vm.isBusy(); }));
  EXPECT_EQ(vm.inlineError(), "Unknown username or wrong recovery phrase");
  EXPECT_EQ(vm.phase(), Phase::EnterCodewordDirect);
  EXPECT_FALSE(vm.credentials()->hasResult());
  EXPECT_TRUE(handedOver.empty());

  // The same for a redemption: the reset leaves the method choice on
  // screen, and a new token is taken at once.
  vm.redeem("no-such-token");
  vm.reset("", false);
  vm.setEmail("alice@example.org");
  vm.requestEmailLink();
  ASSERT_TRUE(waitFor([&] { return !vm.isBusy(); }));
  EXPECT_EQ(vm.phase(), Phase::WaitingForLink) << vm.inlineError().toStdString();
  EXPECT_FALSE(vm.credentials()->hasResult());
}

TEST_F(RecoveryFlowTest, TheHoldKeepsTheSignInPanelAwayUntilTheRecoveryEnds) {
  SessionViewModel session(sessionOf(*vm_), *vm_, sessionStores<SessionViewModel::Deps>());
  app::AppNotifications bus;
  RecoverySessionHold hold(bus);
  hold.setRecoveryVM(&vm);
  hold.setSession(&session);
  ASSERT_FALSE(vm_->session().connected());
  sessionOf(*vm_).alerts().setOpenConnectRequested(false);

  // A shown sheet holds while a phrase recovery runs; a refusal ends it.
  hold.setShown(true);
  vm.choose(Phase::EnterCodewordDirect);
  vm.setUsername("gina");
  vm.setDirectCodeword("not the phrase");
  vm.recoverWithPhrase();
  EXPECT_TRUE(hold.holding());
  EXPECT_TRUE(sessionOf(*vm_).signIn().recoveryInProgress());
  ASSERT_TRUE(waitFor([&] { return !vm.isBusy(); }));
  EXPECT_FALSE(sessionOf(*vm_).signIn().recoveryInProgress());
  EXPECT_TRUE(sessionOf(*vm_).alerts().openConnectRequested());  // no session left: sign in

  // A closed sheet never holds.
  sessionOf(*vm_).alerts().setOpenConnectRequested(false);
  hold.setShown(false);
  vm.redeem("no-such-token");
  EXPECT_FALSE(sessionOf(*vm_).signIn().recoveryInProgress());
  ASSERT_TRUE(waitFor([&] { return vm.phase() == Phase::Failed; }));
  EXPECT_FALSE(sessionOf(*vm_).alerts().openConnectRequested());

  // The app's request for recovery by e-mail opens the e-mail step with the
  // own user id.
  sessionOf(*vm_).setSelfId("gina");
  QSignalSpy opened(&hold, &RecoverySessionHold::openRequested);
  emit bus.recoveryByEmailRequested();
  EXPECT_EQ(opened.count(), 1);
  EXPECT_EQ(vm.phase(), Phase::EnterEmail);
  EXPECT_EQ(vm.username(), "gina");
  EXPECT_EQ(vm.email(), "");
}

}  // namespace
}  // namespace kandro::account
