// The diagnostics screen: its derived texts and actions over a synthetic
// microphone and speaker, and the screen itself loaded offscreen.
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "app/chat/activity_log.h"
#include "app/client/launch_prompts.h"
#include "app/client/qml_services.h"
#include "app/diagnostic_screens/diagnostic_services.h"
#include "app/diagnostic_screens/diagnostic_view_model.h"
#include "app/diagnostic_screens/log_view_controller.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_DiagnosticsPlugin)

namespace kandro::diagnostics {
namespace {

void drainEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class SilentInput final : public media::AudioInput {
 public:
  explicit SilentInput(Tap* tap) : tap_(tap) {}
  media::AudioFormat inputFormat() const override { return {48000, 1}; }
  void installTap(size_t, Tap tap) override { *tap_ = std::move(tap); }
  void removeTap() override { *tap_ = nullptr; }
  bool isRunning() const override { return static_cast<bool>(*tap_); }

 private:
  Tap* tap_;
};

class QuietOutput final : public DiagnosticAudioOutput {
 public:
  std::optional<std::string> start() override { return std::nullopt; }
  void stop() override {}
  void schedule(std::vector<float>, std::function<void()>) override {}
  void discardScheduled() override {}
};

// Microphone and notifications refused.
class RefusingPlatform final : public app::DesktopLaunchPlatform {
 public:
  bool microphoneGranted() override { return false; }
  void notificationStatus(std::function<void(app::NotificationAuthorization)> answer) override {
    answer(app::NotificationAuthorization::denied);
  }
};

class DiagnosticViewTest : public ::testing::Test {
 protected:
  DiagnosticViewModel::Deps deps() {
    DiagnosticViewModel::Deps d;
    d.recorder.makeInput = [this] { return std::make_unique<SilentInput>(&tap_); };
    d.output = [] { return std::make_unique<QuietOutput>(); };
    d.camera = &camera_;
    return d;
  }
  void feed(std::size_t samples) {
    std::vector<float> data(samples, 0.25f);
    tap_(media::AudioBufferView{{48000, 1}, data.data(), samples});
    drainEvents();
  }

  media::AudioInput::Tap tap_;
  DiagnosticCameraPreview camera_{nullptr};
};

TEST_F(DiagnosticViewTest, MicrophoneCardFollowsTheRecorderThePlayerAndTheMode) {
  DiagnosticViewModel vm(deps(), nullptr);
  vm.appear();
  EXPECT_EQ(vm.microphoneStatusText(), "Record → speak 3–5s → Play to hear yourself");
  EXPECT_EQ(vm.microphoneStatusColor(), "primary");
  EXPECT_FALSE(vm.hasRecording());

  vm.record();
  EXPECT_EQ(vm.microphoneStatusText(), "Recording... 0.0s");
  EXPECT_EQ(vm.microphoneStatusColor(), "red");
  feed(960);
  EXPECT_TRUE(vm.hasRecording());  // Play shows while recording

  // Play stops the recording first.
  vm.play();
  EXPECT_FALSE(vm.audioRecorder().isRecording());
  EXPECT_EQ(vm.microphoneStatusText(), "Playing back Raw PCM…");
  EXPECT_EQ(vm.microphoneStatusColor(), "blue");
  vm.stopPlayback();
  EXPECT_EQ(vm.audioPlayer().playbackStatusText(), "Playback cancelled by user");

  // The Opus list is empty after a raw recording: no Play in Opus mode.
  vm.setEncodingMode(1);
  EXPECT_FALSE(vm.hasRecording());
  EXPECT_EQ(vm.microphoneStatusText(), "Record → speak 3–5s → Decode+Play (full pipeline)");
  vm.setEncodingMode(0);
  EXPECT_TRUE(vm.hasRecording());

  // Stopping a recording ends a playback that runs beside it.
  vm.play();
  vm.record();
  ASSERT_TRUE(vm.audioRecorder().isRecording());
  vm.stopRecording();
  EXPECT_FALSE(vm.audioPlayer().isPlaying());
  EXPECT_EQ(vm.audioPlayer().playbackStatusText(), "Playback cancelled");

  vm.audioRecorder().setStatusMessage(QStringLiteral("ERROR: something"));
  EXPECT_EQ(vm.microphoneStatusColor(), "red");
  vm.audioRecorder().setStatusMessage(QStringLiteral(
      "Microphone access denied — go to Settings → Kandro → Microphone and enable it"));
  EXPECT_EQ(vm.microphoneStatusColor(), "orange");
}

TEST_F(DiagnosticViewTest, PermissionLineListsWhatIsNotAllowed) {
  DiagnosticViewModel allowed(deps(), nullptr);
  EXPECT_EQ(allowed.permissionLine(), "Microphone, camera and notifications are allowed.");

  RefusingPlatform platform;
  auto d = deps();
  d.platform = &platform;
  DiagnosticViewModel refused(std::move(d), nullptr);
  refused.appear();
  drainEvents();
  EXPECT_EQ(refused.permissionLine(), "Not allowed: Microphone, Notifications");
}

// An engine with the diagnostics screens' services, as the app's start
// gives them.
class DiagnosticScreens : public ::testing::Test {
 protected:
  DiagnosticScreens() {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    app::giveServices(engine, std::make_unique<DiagnosticServices>(*camera, log));
  }

  std::unique_ptr<QObject> make(const char* screen) {
    QQmlComponent component(
        &engine, QUrl(QStringLiteral("qrc:/qt/qml/Kandro/Diagnostics/%1.qml").arg(screen)));
    std::unique_ptr<QObject> view(component.create());
    EXPECT_TRUE(view) << component.errorString().toStdString();
    return view;
  }

  const std::unique_ptr<DiagnosticCameraPreview> camera =
      DiagnosticCameraPreview::overQtMultimedia();
  chat::ActivityLog log;
  QQmlEngine engine;
};

TEST_F(DiagnosticScreens, LoadAndShowTheirStartingFaces) {
  for (const char* screen : {"DiagnosticView", "LogView"}) {
    SCOPED_TRACE(screen);
    std::unique_ptr<QObject> view = make(screen);
    ASSERT_TRUE(view);
    drainEvents();
    if (QString(screen) == "DiagnosticView") {
      auto* status = view->findChild<QObject*>("diagnostics.micStatus");
      ASSERT_TRUE(status);
      EXPECT_EQ(status->property("text").toString(), "Record → speak 3–5s → Play to hear yourself");
      EXPECT_TRUE(view->findChild<QQuickItem*>("diagnostics.record")->isVisible());
      EXPECT_FALSE(view->findChild<QQuickItem*>("diagnostics.play")->isVisible());
      EXPECT_TRUE(view->findChild<QQuickItem*>("diagnostics.startCamera")->isVisible());
    } else {
      EXPECT_FALSE(view->findChild<QQuickItem*>("logs.sendToServer")->isEnabled());
    }
  }
}

// The screens an engine makes work with the camera preview and the activity
// log that engine was given.
TEST_F(DiagnosticScreens, TakeTheCameraAndTheLogTheEngineWasGiven) {
  std::unique_ptr<QObject> view = make("DiagnosticView");
  ASSERT_TRUE(view);
  auto* model = view->findChild<DiagnosticViewModel*>();
  ASSERT_TRUE(model);
  EXPECT_EQ(model->camera(), camera.get());

  std::unique_ptr<QObject> logView = make("LogView");
  ASSERT_TRUE(logView);
  auto* controller = logView->findChild<LogViewController*>();
  ASSERT_TRUE(controller);
  EXPECT_EQ(controller->panel(), &log.panel());
}

// A screen made by an engine that was never given the services stops the
// process, naming what is missing, instead of working without them.
TEST(DiagnosticScreensWithoutServices, StopNamingTheMissingServices) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* screen : {"DiagnosticView", "LogView"}) {
    SCOPED_TRACE(screen);
    EXPECT_DEATH(
        {
          QQmlEngine engine;
          engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
          QQmlComponent component(
              &engine, QUrl(QStringLiteral("qrc:/qt/qml/Kandro/Diagnostics/%1.qml").arg(screen)));
          std::unique_ptr<QObject> view(component.create());
        },
        "given no kandro::diagnostics::DiagnosticServices");
  }
}

}  // namespace
}  // namespace kandro::diagnostics
