// Two call models on the loopback service, each shown by the call screens in
// a window of its own, driven by clicks: bob's incoming overlay answers,
// alice's hang-up control ends the call, bob's window shows the ended screen
// until it returns to idle, and the call history lists both sides' rows. A
// video call on the app's own devices (no camera on a machine without one)
// goes through the camera control and the hang-up, round after round.
#include <QtQml/qqmlextensionplugin.h>
#include <QApplication>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include "app/calls/call_history_model.h"
#include "app/calls/call_integration_support.h"
#include "app/calls/call_media_devices.h"
#include "app/chat/detail/chat_detail_services.h"
#include "app/chat/rows/message_rows_services.h"
#include "app/chat/settings/chat_settings_services.h"
#include "app/chat/shared/shared_content_services.h"
#include "app/client/engine_services.h"
#include "app/client/qml_services.h"
#include "app/library/library_test_support.h"
#include "app/media/audio/pulse_connection.h"
#include "app/media/video/video_capture_engine.h"
#include "app/platform/private_home.h"
#include "app/profile/profile_services.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RootPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_VideoPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_CallsPlugin)

namespace kandro::calls {
namespace {

using Case = CallState::Case;
using testing::CallIntegrationTest;
using testing::Side;

// What one side's user sees: the ringing overlay over the main window's
// place, the call window's content, and the calls column.
constexpr char kScreens[] = R"(
import QtQuick
import Kandro.Calls
import Kandro.Root
Item {
    id: root
    property CallViewModel vm
    width: 900
    height: 600
    CallWindowContent {
        objectName: "callWindow"
        x: 0; width: 520; height: 600
        callVM: root.vm
        visible: !incoming.visible
    }
    IncomingCallOverlay {
        id: incoming
        objectName: "incoming"
        x: 0; width: 520; height: 600
        callVM: root.vm
        visible: !!root.vm && root.vm.state === CallSurface.Incoming
    }
    CallHistoryView {
        objectName: "calls"
        x: 520; width: 380; height: 600
        callVM: root.vm
    }
}
)";

class CallScreensLoopbackTest : public CallIntegrationTest {
 protected:
  void SetUp() override {
    CallIntegrationTest::SetUp();
    // The screens name peers and read the history from the test's store.
    app::provideToEngine(engine_, &s());
    library::giveLibraryStandIns(engine_);
    app::giveServices(
        engine_, std::make_unique<profile::ProfileServices>(profile::ProfileServices::Parts{}));
    app::giveServices(engine_, std::make_unique<chat::ChatDetailServices>(nullptr));
    app::giveServices(engine_, std::make_unique<chat::ChatSettingsServices>(nullptr));
    app::giveServices(engine_, std::make_unique<chat::MessageRowsServices>(nullptr));
    app::giveServices(engine_, std::make_unique<chat::SharedContentServices>(nullptr));
  }

  std::unique_ptr<QQuickView> show(Side& side) {
    if (scene_.isEmpty()) {
      scene_ = folder_.filePath("Screens.qml");
      QFile file(scene_);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(kScreens);
    }
    auto view = std::make_unique<QQuickView>(&engine_, nullptr);
    view->setInitialProperties({{"vm", QVariant::fromValue(side.vm.get())}});
    view->setSource(QUrl::fromLocalFile(scene_));
    for (const QQmlError& e : view->errors()) ADD_FAILURE() << e.toString().toStdString();
    if (!view->rootObject()) return view;
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return view;
  }

  static QQuickItem* find(QQuickView& view, const char* name) {
    return view.rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
  }

  // Whether the named item is on screen (a screen taken away may linger
  // until its deferred deletion, out of its window).
  static bool shows(QQuickView& view, const char* name) {
    QQuickItem* item = find(view, name);
    return item && item->window() && item->isVisible();
  }

  // A click in the middle of the named item, once it shows.
  bool click(QQuickView& view, const char* name) {
    if (!waitFor([&] {
          QQuickItem* item = find(view, name);
          return item && item->isVisible() && item->width() > 0;
        })) {
      ADD_FAILURE() << "no visible " << name;
      return false;
    }
    QQuickItem* item = find(view, name);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
    return true;
  }

  // `waitFor` with the screens' deferred deletions done between events, as
  // the app's event loop does them: a screen taken away is gone, and
  // `find` sees only the one that replaced it.
  bool waitWithDeletions(const std::function<bool()>& done) {
    return waitFor([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return done();
    });
  }

  QTemporaryDir folder_;
  QString scene_;
  QQmlEngine engine_;
};

TEST_F(CallScreensLoopbackTest, AnsweredThroughTheOverlayAndHungUpWithTheControl) {
  engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
  auto aliceView = show(alice_);
  auto bobView = show(bob_);
  ASSERT_TRUE(aliceView->rootObject() && bobView->rootObject());

  alice_.vm->startCall("bob", "room-ab", "audio");
  ASSERT_TRUE(waitFor([&] { return bob_.vm->callState().is(Case::incoming); }));
  ASSERT_TRUE(waitFor([&] { return find(*aliceView, "call.outgoing.overlay") != nullptr; }));
  ASSERT_TRUE(click(*bobView, "call.incoming.accept"));
  EXPECT_TRUE(bob_.vm->callState().is(Case::active));
  ASSERT_TRUE(waitFor([&] { return alice_.vm->callState().is(Case::active); }));
  ASSERT_TRUE(waitFor([&] { return find(*aliceView, "call.active.view.voice") != nullptr; }));

  alice_.clock->advance(3);
  bob_.clock->advance(3);
  ASSERT_TRUE(click(*aliceView, "call.controls.hangup"));
  EXPECT_TRUE(alice_.vm->callState().is(Case::idle));

  // Bob's window shows why the call ended, then goes back to nothing.
  ASSERT_TRUE(waitFor([&] {
    QQuickItem* title = find(*bobView, "call.ended.title");
    return title && title->property("text").toString() == "Call ended";
  }));
  bob_.clock->advance(2);
  EXPECT_TRUE(bob_.vm->callState().is(Case::idle));
  EXPECT_TRUE(waitFor([&] { return !shows(*bobView, "call.ended.title"); }));

  // Each side's calls column lists the call: alice's going out, bob's in.
  for (auto* view : {aliceView.get(), bobView.get()}) {
    auto* history = find(*view, "calls")->property("history").value<CallHistoryModel*>();
    ASSERT_TRUE(history);
    history->reload();
    ASSERT_EQ(history->rowCount(), 2);
    QStringList icons;
    for (int i = 0; i < 2; ++i) {
      const QModelIndex index = history->index(i);
      EXPECT_EQ(history->data(index, CallHistoryModel::IconColorRole).toString() == "red", false);
      icons << history->data(index, CallHistoryModel::IconNameRole).toString();
    }
    icons.sort();
    EXPECT_EQ(icons, QStringList({"phone.arrow.down.left", "phone.arrow.up.right"}));
  }
  const auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  for (const auto& row : r) EXPECT_EQ(row->statusRaw(), "completed");
}

TEST_F(CallScreensLoopbackTest, VideoCallShowsThePeersPicturesWithTheSelfView) {
  engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
  make(alice_, "tok-a", std::make_shared<testing::FakeCallMediaDevices>(std::vector<float>{}));
  make(bob_, "tok-b", std::make_shared<testing::FakeCallMediaDevices>(std::vector<float>{}));
  auto aliceView = show(alice_);
  auto bobView = show(bob_);
  ASSERT_TRUE(aliceView->rootObject() && bobView->rootObject());

  alice_.vm->startCall("bob", "room-video", "video");
  ASSERT_TRUE(click(*bobView, "call.incoming.accept"));
  ASSERT_TRUE(waitFor([&] { return alice_.vm->callState().is(Case::active); }));
  // Alice's window shows bob's moving bars once they are decoded.
  ASSERT_TRUE(waitFor([&] {
    QQuickItem* remote = find(*aliceView, "call.active.remoteVideo");
    return remote && remote->isVisible() && remote->property("framesShown").toInt() > 5;
  }));
  EXPECT_TRUE(shows(*aliceView, "call.active.pip"));
  EXPECT_FALSE(shows(*aliceView, "call.active.voice"));
  if (const QString shots = qEnvironmentVariable("KANDRO_SHOTS"); !shots.isEmpty()) {
    aliceView->grabWindow().save(shots + "/active-video-loopback.png");
  }
  ASSERT_TRUE(click(*aliceView, "call.controls.hangup"));
  EXPECT_TRUE(alice_.vm->callState().is(Case::idle));
}

// Alice calls on the app's own devices: the Qt camera, which finds nothing
// on a machine without one, and the system's microphone and speaker, whose
// teardown can run the events waiting on the main thread (the PulseAudio
// sink does), the end of this same call among them. She presses the camera
// control in her call window, then the call is hung up by bob or by her: in
// some rounds while the camera control's work may still run, in others once
// it has run.
TEST_F(CallScreensLoopbackTest, VideoCallWithoutACameraHangsUpAfterTheCameraControl) {
  engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
  // The test program's own; it outlives alice's devices, which the fixture
  // keeps past the test.
  static media::PulseConnector pulse;
  make(alice_, "tok-a", makeQtCallMediaDevices(pulse));
  make(bob_, "tok-b", std::make_shared<testing::FakeCallMediaDevices>(std::vector<float>{}));
  auto aliceView = show(alice_);
  auto bobView = show(bob_);
  ASSERT_TRUE(aliceView->rootObject() && bobView->rootObject());

  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    alice_.vm->startCall("bob", QStringLiteral("room-video-%1").arg(round), "video");
    ASSERT_TRUE(click(*bobView, "call.incoming.accept"));
    ASSERT_TRUE(waitWithDeletions([&] { return alice_.vm->callState().is(Case::active); }));
    ASSERT_TRUE(waitWithDeletions([&] { return shows(*aliceView, "call.active.pip"); }));
    // One to three presses: front → back → off → front.
    const int presses = round % 3 + 1;
    for (int i = 0; i < presses; ++i) {
      ASSERT_TRUE(click(*aliceView, "call.controls.camera"));
      alice_.clock->advance(1);
      bob_.clock->advance(1);
    }
    EXPECT_EQ(alice_.vm->media().video().mode(), static_cast<LocalVideoMode>(presses % 3));
    if (round % 4 >= 2) alice_.vm->media().video().capture()->waitIdle();
    if (round % 2 == 0) {
      ASSERT_TRUE(click(*bobView, "call.controls.hangup"));
      ASSERT_TRUE(waitWithDeletions([&] { return alice_.vm->callState().is(Case::ended); }));
      EXPECT_EQ(alice_.vm->callState().reason(), "hangup");
      ASSERT_TRUE(waitWithDeletions([&] { return shows(*aliceView, "call.ended.title"); }));
    } else {
      ASSERT_TRUE(click(*aliceView, "call.controls.hangup"));
      EXPECT_TRUE(alice_.vm->callState().is(Case::idle));
      ASSERT_TRUE(waitWithDeletions([&] { return bob_.vm->callState().is(Case::ended); }));
    }
    alice_.clock->advance(2);
    bob_.clock->advance(2);
    ASSERT_TRUE(alice_.vm->callState().is(Case::idle));
    ASSERT_TRUE(bob_.vm->callState().is(Case::idle));
  }
  const auto r = rows();
  ASSERT_EQ(r.size(), 16u);
  for (const auto& row : r) EXPECT_EQ(row->statusRaw(), "completed");
}

}  // namespace
}  // namespace kandro::calls

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  kandro::app::usePrivateHome(home.path());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
  // The screens' libraries bring Qt Widgets (the file preview), and with them
  // Qt Test's mouse events expect a QApplication.
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
