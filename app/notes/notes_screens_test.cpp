// Qt Quick Test entry for the note screens: a real voice player on a
// hand-driven speaker, the chain, and a message recorder on a hand-driven
// microphone, a stand-in camera and a manual clock (and one without a
// camera), reachable from the tests as the `TestNotes` singleton. With KANDRO_SHOTS naming a folder
// the tests save their pictures there.
#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/media/audio/hand_audio_devices.h"
#include "app/notes/fake_video_capture.h"
#include "app/notes/media_chain.h"
#include "app/notes/message_recorder.h"
#include "app/notes/notes_test_support.h"
#include "app/notes/voice_player.h"
#include "app/platform/private_home.h"
#include "app/platform/stored_settings.h"

Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_NotesPlugin)

namespace {

using namespace kandro;

class TestNotes : public QObject {
  Q_OBJECT
  Q_PROPERTY(kandro::notes::VoicePlayer* player READ player CONSTANT)
  Q_PROPERTY(kandro::notes::MediaChain* chain READ chain CONSTANT)
  Q_PROPERTY(kandro::notes::MessageRecorder* recorder READ recorder CONSTANT)
  Q_PROPERTY(kandro::notes::MessageRecorder* voiceOnlyRecorder READ voiceOnlyRecorder CONSTANT)
  Q_PROPERTY(int mediaPlayed READ mediaPlayed NOTIFY mediaPlayedChanged)
  Q_PROPERTY(QString shots READ shots CONSTANT)
  Q_PROPERTY(int cameraSwitches READ cameraSwitches NOTIFY cameraChanged)  // read on demand

 public:
  explicit TestNotes(const QString& folder) : folder_(folder) {
    player_ = std::make_unique<notes::VoicePlayer>(
        notes::VoicePlayer::Deps{&speaker_, nullptr, folder + "/cache", &bus_});
    notes::MessageRecorder::Deps deps;
    deps.makeVoiceInput = [this] {
      auto mic = std::make_unique<media::testing::HandMicrophone>();
      mic_ = mic.get();
      return mic;
    };
    deps.player = player_.get();
    deps.chain = &chain_;
    deps.now = [this] { return clock_; };
    deps.voiceFolder = folder + "/voice";
    QDir().mkpath(deps.voiceFolder);
    voiceOnly_ = std::make_unique<notes::MessageRecorder>(deps);
    deps.video = &camera_;
    recorder_ = std::make_unique<notes::MessageRecorder>(std::move(deps));
    // The app state's acknowledgement of a played note, as the app wires it.
    connect(&bus_, &app::AppNotifications::mediaPlayed, this, [this](const QString& id) {
      ++mediaPlayed_;
      chain_.markHeard(id);
      emit mediaPlayedChanged();
    });
  }

  // The bus the player and the engine's bubbles announce on.
  app::AppNotifications& bus() { return bus_; }
  notes::VoicePlayer* player() const { return player_.get(); }
  notes::MediaChain* chain() { return &chain_; }
  notes::MessageRecorder* recorder() const { return recorder_.get(); }
  notes::MessageRecorder* voiceOnlyRecorder() const { return voiceOnly_.get(); }
  int mediaPlayed() const { return mediaPlayed_; }
  QString shots() const { return qEnvironmentVariable("KANDRO_SHOTS"); }

  Q_INVOKABLE void reset() {
    recorder_->cancel();
    voiceOnly_->cancel();
    player_->stop();
    QSettings().setValue(kandro::app::stored::kComposerRecordKind.key, QStringLiteral("voice"));
    emit recorder_->kindChanged();
  }
  int cameraSwitches() const { return camera_.switches; }
  // The kind the next hold records ("voice" or "videoNote").
  Q_INVOKABLE void useKind(const QString& kind) {
    QSettings().setValue(kandro::app::stored::kComposerRecordKind.key, kind);
    emit recorder_->kindChanged();
  }
  // A video note of `seconds` made by ffmpeg; its path, empty on failure.
  // The stand-in camera finishes its notes as copies of the last one made.
  Q_INVOKABLE QString makeVideoNote(const QString& id, double seconds) {
    const QString path = folder_ + "/" + id + ".mp4";
    if (!notes::testing::writeVideoNote(path, seconds)) return {};
    camera_.noteFile = path;
    return path;
  }
  // A voice note of `seconds` of a tone, as an Ogg Opus file; its path.
  Q_INVOKABLE QString makeNote(const QString& id, double seconds) {
    const QString path = folder_ + "/" + id + ".ogg";
    notes::testing::recordNote(path.toStdString(),
                               notes::testing::tone(440, static_cast<size_t>(seconds * 48000)));
    return path;
  }
  Q_INVOKABLE QByteArray bytes(int count, int value) const {
    return QByteArray(count, static_cast<char>(value));
  }
  // The speaker plays `frames` samples of whatever the player gives it.
  Q_INVOKABLE void play(int frames) { speaker_.play(static_cast<size_t>(frames)); }
  // The recorder's microphone hears `seconds` of a tone.
  Q_INVOKABLE void speak(double seconds) {
    if (mic_) mic_->speak(notes::testing::tone(300, static_cast<size_t>(seconds * 48000)));
  }
  Q_INVOKABLE void advance(double seconds) {
    clock_ += seconds;
    recorder_->tick();
  }

 signals:
  void mediaPlayedChanged();
  void cameraChanged();

 private:
  QString folder_;
  app::AppNotifications bus_;
  media::testing::HandSpeaker speaker_;
  media::testing::HandMicrophone* mic_ = nullptr;
  notes::MediaChain chain_;
  notes::testing::FakeVideoCapture camera_;
  std::unique_ptr<notes::VoicePlayer> player_;
  std::unique_ptr<notes::MessageRecorder> recorder_;
  std::unique_ptr<notes::MessageRecorder> voiceOnly_;
  double clock_ = 100;
  int mediaPlayed_ = 0;
};

class NotesSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    kandro::app::usePrivateHome(home_.path());
    notes_ = std::make_unique<TestNotes>(home_.path());
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    kandro::app::provideToEngine(*engine, &notes_->bus());
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestNotes", notes_.get());
  }
  void cleanupTestCase() { notes_.reset(); }

 private:
  QTemporaryDir home_;
  std::unique_ptr<TestNotes> notes_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(notes_screens, NotesSetup)
#include "notes_screens_test.moc"
