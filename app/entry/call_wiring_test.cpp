// Calls as the app shows them, driven through the root window against the
// in-process loopback service: a call from a second client answered from the
// incoming-call overlay, and a missed call badging the calls tab until it is
// opened. One process per scenario, as the other scenario programs run.
#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/calls/call_view_model.h"
#include "app/chat/chat_view_model.h"
#include "app/client/kandro_client.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/root/root_view_model.h"
#include "app/state/app_view_model.h"
#include "app/store/call_history_entry.h"
#include "app/store/storage_service.h"

using Tab = kandro::root::RootViewModel::Tab;

using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;

class CallWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase() { startAppService(played_); }
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void incomingCallIsAnsweredFromTheOverlay();
  void missedCallBadgesTheCallsTabUntilItIsOpened();

 private:
  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

void CallWiringTest::incomingCallIsAnsweredFromTheOverlay() {
  const Account alice = registerUser("alice");
  const Account bob = registerUser("bob");
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);

  Launch launch;
  QVERIFY(launch.ok());
  signIn(launch, alice);
  auto* calls = qobject_cast<kandro::calls::CallViewModel*>(launch.models().call());
  QVERIFY(calls);

  QTemporaryDir downloads;
  const auto caller = connectPeer(bob, downloads.path());
  QVERIFY(caller);
  QString answeredCall;
  caller->handlers().setOnCallAnswered(
      [&answeredCall](const QString& id, const QString&) { answeredCall = id; });
  QString ackedCall;
  caller->handlers().setOnCallInviteAck([&ackedCall](const QString& id, const QString&,
                                                     const QString&,
                                                     const QString&) { ackedCall = id; });
  QCOMPARE(caller->calls().startCall(alice.user, "room-bob-alice", "audio"), 0);

  QTRY_VERIFY_WITH_TIMEOUT(calls->callState().is(kandro::calls::CallState::Case::incoming),
                           kWaitMs);
  QTRY_VERIFY(launch.find<QQuickItem>("call.incoming.overlay"));
  auto* name = launch.find<QQuickItem>("call.incoming.name");
  QVERIFY(name);
  QTRY_VERIFY(name->isVisible());
  QCOMPARE(name->property("text").toString(), bob.user);
  saveScreenshotIfAsked(launch);

  click(launch.find<QQuickItem>("call.incoming.accept"));
  QVERIFY(calls->callState().is(kandro::calls::CallState::Case::active));
  QTRY_VERIFY_WITH_TIMEOUT(!answeredCall.isEmpty(), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(!ackedCall.isEmpty(), kWaitMs);
  QCOMPARE(answeredCall, ackedCall);

  // The caller joins the media and speaks; the app counts its frames.
  const uint32_t stream = 77;
  QCOMPARE(caller->calls().joinCallMedia(answeredCall, "room-bob-alice", stream), 0);
  const std::vector<uint8_t> packet(60, 0x5a);
  QVERIFY(QTest::qWaitFor(
      [&] {
        caller->calls().sendAudioFrame(stream, 20, packet.data(), static_cast<int>(packet.size()));
        return calls->media().didReceiveAnyMediaFrame();
      },
      kWaitMs));

  // The caller hangs up: the call ends here, returns to idle and leaves one
  // completed row.
  caller->calls().hangUp(stream);
  QTRY_VERIFY_WITH_TIMEOUT(calls->callState().is(kandro::calls::CallState::Case::idle), kWaitMs);
  auto rows =
      kandro::entry::testing::scenarioStore().context().fetch<kandro::store::CallHistoryEntry>();
  QVERIFY(rows.ok());
  QCOMPARE(rows.value().size(), size_t(1));
  QCOMPARE(rows.value()[0]->statusRaw(), std::string("completed"));
  QCOMPARE(rows.value()[0]->peerKandroId(), bob.user.toStdString());

  closePeer(*caller);
}

// Bob calls and gives up while it rings: the calls tab counts the missed call
// until alice opens it, and the call history lists it.
void CallWiringTest::missedCallBadgesTheCallsTabUntilItIsOpened() {
  const Account alice = registerUser("alice");
  const Account bob = registerUser("bob");
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);

  Launch launch;
  QVERIFY(launch.ok());
  signIn(launch, alice);
  auto* calls = qobject_cast<kandro::calls::CallViewModel*>(launch.models().call());
  QVERIFY(calls);

  QTemporaryDir downloads;
  const auto caller = connectPeer(bob, downloads.path());
  QVERIFY(caller);
  QString ackedCall;
  caller->handlers().setOnCallInviteAck([&ackedCall](const QString& id, const QString&,
                                                     const QString&,
                                                     const QString&) { ackedCall = id; });
  QCOMPARE(caller->calls().startCall(alice.user, "room-missed", "audio"), 0);
  QTRY_VERIFY_WITH_TIMEOUT(calls->callState().is(kandro::calls::CallState::Case::incoming),
                           kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(!ackedCall.isEmpty(), kWaitMs);
  QCOMPARE(caller->calls().cancelCall(ackedCall, "room-missed", "cancelled_by_caller"), 0);
  QTRY_VERIFY_WITH_TIMEOUT(calls->callState().is(kandro::calls::CallState::Case::idle), kWaitMs);

  auto* badge = launch.find<QQuickItem>("tab.calls.badge");
  QVERIFY(badge);
  QTRY_VERIFY(badge->isVisible());
  QCOMPARE(launch.find<QQuickItem>("tab.calls.badgeText")->property("text").toString(),
           QString("1"));

  click(launch.find<QQuickItem>("tab.calls"));
  QTRY_VERIFY(launch.find<QQuickItem>("calls.list"));
  auto* list = launch.find<QQuickItem>("calls.list");
  QTRY_COMPARE(list->property("count").toInt(), 1);
  QTRY_VERIFY(!badge->isVisible());
  saveScreenshotIfAsked(launch);

  closePeer(*caller);
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    CallWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "call_wiring_test.moc"
