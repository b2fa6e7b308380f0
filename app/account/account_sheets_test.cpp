// The account sheets' models: the e-mail change confirmation (the guards
// against a second exchange, the trimmed token, the reply rule and the
// failure texts; the exchange is held by the test, which answers it when it
// chooses) and the rule that enables the deletion button.
#include <QtTest>

#include <QQmlContext>
#include <QQmlEngine>

#include "app/account/account_actions.h"
#include "app/account/email_change_confirm.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/client/identity_error.h"

using kandro::Error;
using kandro::Result;
using kandro::account::AccountActions;
using kandro::account::EmailChangeConfirmViewModel;
using kandro::app::IdentityError;
using Phase = EmailChangeConfirmViewModel::Phase;

namespace {

// Records every exchange and keeps its answer for the test to give.
struct HeldExchanges {
  QStringList tokens;
  std::vector<std::function<void(Result<QJsonObject>)>> answers;

  EmailChangeConfirmViewModel::Exchange exchange() {
    return [this](const QString& token, QObject*, std::function<void(Result<QJsonObject>)> done) {
      tokens << token;
      answers.push_back(std::move(done));
    };
  }
};

QJsonObject status(const char* text) { return QJsonObject{{"status", text}}; }

}  // namespace

class AccountSheetsTest : public QObject {
  Q_OBJECT

 private slots:
  void tokenIsTrimmedAndSuccessStopsFurtherRedeems();
  void aRunningRedeemIsNotRepeated();
  void failureAllowsANewRedeem();
  void repliesAndErrorsGiveTheirPhase_data();
  void repliesAndErrorsGiveTheirPhase();
  void blankTokenFailsWithAMessage();
  void deletionNeedsTheOwnId_data();
  void deletionNeedsTheOwnId();
  void recoveryByEmailIsAskedOnTheActionsBus();
};

void AccountSheetsTest::tokenIsTrimmedAndSuccessStopsFurtherRedeems() {
  HeldExchanges held;
  EmailChangeConfirmViewModel vm(held.exchange());
  vm.redeem(" \n tok-1\t\n");
  QCOMPARE(held.tokens, QStringList{"tok-1"});
  QCOMPARE(vm.phase(), Phase::Redeeming);
  QVERIFY(vm.isRedeeming());
  held.answers[0](status("email_changed"));
  QCOMPARE(vm.phase(), Phase::Success);
  QVERIFY(vm.succeeded());

  vm.redeem("tok-2");
  QCOMPARE(held.tokens.size(), 1);
  QCOMPARE(vm.phase(), Phase::Success);

  // The owner's reset makes room for the next link.
  vm.reset();
  QCOMPARE(vm.phase(), Phase::Redeeming);
  vm.redeem("tok-2");
  QCOMPARE(held.tokens, (QStringList{"tok-1", "tok-2"}));
}

void AccountSheetsTest::aRunningRedeemIsNotRepeated() {
  HeldExchanges held;
  EmailChangeConfirmViewModel vm(held.exchange());
  vm.redeem("tok-1");
  vm.redeem("tok-1");
  vm.redeem("tok-other");
  QCOMPARE(held.tokens.size(), 1);
}

void AccountSheetsTest::failureAllowsANewRedeem() {
  HeldExchanges held;
  EmailChangeConfirmViewModel vm(held.exchange());
  vm.redeem("tok-1");
  held.answers[0](IdentityError::dialFailed("connection refused"));
  QCOMPARE(vm.phase(), Phase::Failed);
  QVERIFY(!vm.isRedeeming());
  vm.redeem("tok-1");
  QCOMPARE(held.tokens.size(), 2);
  QCOMPARE(vm.phase(), Phase::Redeeming);
  QVERIFY(vm.failureText().isEmpty());
}

void AccountSheetsTest::repliesAndErrorsGiveTheirPhase_data() {
  QTest::addColumn<int>("which");
  QTest::addColumn<int>("phase");
  QTest::addColumn<QString>("text");
  QTest::newRow("changed") << 0 << int(Phase::Success) << "";
  QTest::newRow("another status") << 1 << int(Phase::Failed)
                                  << "Unexpected response from the server";
  QTest::newRow("no status") << 2 << int(Phase::Failed) << "Unexpected response from the server";
  QTest::newRow("used link") << 3 << int(Phase::Failed)
                             << "This link has expired or was already used.";
  QTest::newRow("unreachable") << 4 << int(Phase::Failed)
                               << "Could not reach the server: Nothing answers at that address — "
                                  "check the server address and port";
}

void AccountSheetsTest::repliesAndErrorsGiveTheirPhase() {
  QFETCH(int, which);
  QFETCH(int, phase);
  QFETCH(QString, text);
  const std::array<Result<QJsonObject>, 5> replies = {
      Result<QJsonObject>(status("email_changed")),
      Result<QJsonObject>(status("confirmation_sent")),
      Result<QJsonObject>(QJsonObject{{"ended", 1}}),
      Result<QJsonObject>(IdentityError::server("token_expired_or_used")),
      Result<QJsonObject>(IdentityError::dialFailed("connection refused")),
  };
  HeldExchanges held;
  EmailChangeConfirmViewModel vm(held.exchange());
  vm.redeem("tok");
  held.answers[0](replies[which]);
  QCOMPARE(int(vm.phase()), phase);
  QCOMPARE(vm.failureText(), text);
}

void AccountSheetsTest::blankTokenFailsWithAMessage() {
  HeldExchanges held;
  EmailChangeConfirmViewModel vm(held.exchange());
  vm.redeem(" \n\t");
  QVERIFY(held.tokens.isEmpty());
  QCOMPARE(vm.phase(), Phase::Failed);
  QVERIFY(!vm.failureText().isEmpty());
  QVERIFY(!vm.isRedeeming());
}

void AccountSheetsTest::deletionNeedsTheOwnId_data() {
  QTest::addColumn<QString>("selfId");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("enabled");
  QTest::newRow("as stored") << "alice_77"
                             << "alice_77" << true;
  QTest::newRow("in capitals") << "alice_77"
                               << "ALICE_77" << true;
  QTest::newRow("blanks around it") << "alice_77"
                                    << " \talice_77\t " << true;
  QTest::newRow("a part of it") << "alice_77"
                                << "alice" << false;
  QTest::newRow("a character more") << "alice_77"
                                    << "alice_778" << false;
  QTest::newRow("a blank inside") << "alice_77"
                                  << "alice _77" << false;
  QTest::newRow("a line break is not a blank") << "alice_77"
                                               << "alice_77\n"
                                               << false;
  QTest::newRow("nothing typed") << "alice_77"
                                 << "" << false;
  QTest::newRow("no own id") << ""
                             << "" << false;
  QTest::newRow("no own id, something typed") << ""
                                              << "alice" << false;
  // The stored id is compared as it is: capitals in it never match.
  QTest::newRow("capitals in the stored id") << "Alice"
                                             << "Alice" << false;
}

void AccountSheetsTest::deletionNeedsTheOwnId() {
  QFETCH(QString, selfId);
  QFETCH(QString, typed);
  QFETCH(bool, enabled);
  QCOMPARE(AccountActions::canConfirmDeletion(typed, selfId), enabled);
}

void AccountSheetsTest::recoveryByEmailIsAskedOnTheActionsBus() {
  kandro::app::AppNotifications bus;
  QSignalSpy asked(&bus, &kandro::app::AppNotifications::recoveryByEmailRequested);
  AccountActions given(bus);
  given.requestRecoveryByEmail();
  QCOMPARE(asked.count(), 1);

  // One the QML engine makes asks on the bus that engine was given, or none.
  for (const bool provided : {true, false}) {
    QQmlEngine engine;
    if (provided) kandro::app::provideToEngine(engine, &bus);
    AccountActions made;
    QQmlEngine::setContextForObject(&made, engine.rootContext());
    made.classBegin();
    asked.clear();
    made.requestRecoveryByEmail();
    QCOMPARE(asked.count(), provided ? 1 : 0);
  }
}

QTEST_GUILESS_MAIN(AccountSheetsTest)
#include "account_sheets_test.moc"
