// Qt Quick Test entry for the message rows: every setting stays inside a
// temporary folder. The app's note services (the one voice player on a
// hand-driven speaker, and the chain) are reachable from the tests as the
// `RowNotes` singleton, with voice notes recorded on demand; the notes'
// transcripts go to a centre over a scripted engine. With KANDRO_SHOTS
// naming a folder the tests save their pictures there.
#include <QtQml/qqmlextensionplugin.h>
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtPlugin>
#include <QtQuickTest>

#include "app/chat/detail/chat_screen_services_test_support.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/client/qml_services.h"
#include "app/library/library_test_support.h"
#include "app/media/audio/hand_audio_devices.h"
#include "app/media/view/media_image_provider.h"
#include "app/media/view/media_view_test_support.h"
#include "app/notes/note_services.h"
#include "app/notes/notes_test_support.h"
#include "app/platform/private_home.h"
#include "app/profile/profile_services.h"
#include "app/speech/speech_test_support.h"
#include "app/speech/transcription_center.h"
#include "app/store/storage_service.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RootPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_MessageRowsPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_NotesPlugin)

namespace {

using namespace kandro;

class RowNotes : public QObject {
  Q_OBJECT
  Q_PROPERTY(kandro::notes::NoteServices* notes READ notes CONSTANT)
  Q_PROPERTY(QString shots READ shots CONSTANT)

 public:
  explicit RowNotes(const QString& folder) : folder_(folder) {
    notes::NoteServices::Deps deps;
    auto speaker = std::make_unique<media::testing::HandSpeaker>();
    speaker_ = speaker.get();
    deps.output = std::move(speaker);
    deps.cacheFolder = folder + "/cache";
    // The rows announce what they play on the bus the services hear (the
    // engine's), as in the app.
    deps.notices = &bus_;
    notes_ = std::make_unique<notes::NoteServices>(std::move(deps));
  }

  notes::NoteServices* notes() const { return notes_.get(); }
  app::AppNotifications& bus() { return bus_; }
  QString shots() const { return qEnvironmentVariable("KANDRO_SHOTS"); }

  // A voice note of `seconds` of a tone, as an Ogg Opus file; its path.
  Q_INVOKABLE QString makeNote(const QString& id, double seconds) {
    const QString path = folder_ + "/" + id + ".ogg";
    notes::testing::recordNote(path.toStdString(),
                               notes::testing::tone(440, static_cast<size_t>(seconds * 48000)));
    return path;
  }
  // A video note of `seconds` as an MPEG-4 file; its path, empty on failure.
  Q_INVOKABLE QString makeVideoNote(const QString& id, double seconds) {
    const QString path = folder_ + "/" + id + ".mp4";
    return notes::testing::writeVideoNote(path, seconds) ? path : QString();
  }
  // A still picture of one colour as the rows carry it (base64url JPEG).
  Q_INVOKABLE QString picture(const QString& colour) const {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(colour));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return QString::fromLatin1(jpeg.toBase64(QByteArray::Base64UrlEncoding));
  }
  // `count` levels rising from 0 to 255 as the rows carry them (base64url).
  Q_INVOKABLE QString levels(int count) const {
    QByteArray bytes(count, 0);
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<char>(i * 255 / std::max(1, count - 1));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
  }
  // The speaker plays `frames` samples of whatever the player gives it.
  Q_INVOKABLE void play(int frames) { speaker_->play(static_cast<size_t>(frames)); }
  Q_INVOKABLE void stop() { notes_->player()->stop(); }

 private:
  QString folder_;
  app::AppNotifications bus_;
  media::testing::HandSpeaker* speaker_ = nullptr;  // owned by notes_
  std::unique_ptr<notes::NoteServices> notes_;
};

class MessageRowsSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    kandro::app::usePrivateHome(home_.path());
    notes_ = std::make_unique<RowNotes>(home_.path());
    center_ = std::make_unique<speech::TranscriptionCenter>(
        speech::TranscriptionCenter::Deps{std::make_shared<speech::testing::ScriptedEngine>(),
                                          [] { return QStringList{"en-US"}; },
                                          home_.path() + "/audio",
                                          {}});
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The chat store the screens' models take, as the app's start gives it.
    kandro::app::provideToEngine(*engine, &storage_);
    kandro::app::provideToEngine(*engine, &notes_->bus());
    kandro::media::testing::giveMediaViewStandIns(*engine, &notes_->bus());
    kandro::library::giveLibraryStandIns(*engine);
    kandro::app::giveServices(*engine, std::make_unique<kandro::profile::ProfileServices>(
                                           kandro::profile::ProfileServices::Parts{}));
    kandro::chat::testing::giveChatScreenStandIns(*engine);
    kandro::app::lendSingleton(*engine, *center_);
    kandro::media::installMediaImageProvider(engine);
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "RowNotes", notes_.get());
  }
  void cleanupTestCase() {
    center_.reset();
    notes_.reset();
  }

 private:
  QTemporaryDir home_;
  // The chat store the screens' models take.
  kandro::store::StorageService storage_;
  std::unique_ptr<RowNotes> notes_;
  std::unique_ptr<speech::TranscriptionCenter> center_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(message_rows_screens, MessageRowsSetup)
#include "message_rows_screens_test.moc"
