// Qt Quick Test entry for the transcript views and the voice-to-text page: a
// centre over a scripted engine stands in for the shared one, and voice
// notes recorded through the app's recorder. With KANDRO_SHOTS naming a
// folder the tests save their pictures there.
#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "app/client/qml_services.h"
#include "app/platform/private_home.h"
#include "app/speech/speech_test_support.h"
#include "app/speech/transcript_file.h"
#include "app/speech/transcription_center.h"
#include "app/speech/transcription_preferences.h"

Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_SpeechPlugin)

namespace {

using namespace kandro;

class TestSpeech : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString shots READ shots CONSTANT)

 public:
  TestSpeech(const QString& folder, speech::testing::ScriptedEngine* engine)
      : folder_(folder), engine_(engine) {}
  QString shots() const { return qEnvironmentVariable("KANDRO_SHOTS"); }

  // A voice note of half a second as an Ogg Opus file: its record.
  Q_INVOKABLE QVariantMap makeNote(const QString& id) {
    const QString path = folder_ + "/" + id + ".ogg";
    speech::testing::recordVoiceNote(path.toStdString(), std::vector<float>(24000, 0.1f));
    return {{"fileId", id}, {"type", "voice"}, {"localPath", path}, {"isOutgoing", false}};
  }
  // A transcript of the voice note `id` left on disk by an earlier run.
  Q_INVOKABLE void saveTranscript(const QString& id, const QString& text, const QString& language) {
    speech::saveTranscript({text, language}, QStringLiteral("voice"), id);
  }
  // What the engine answers in `language`: a text, or a failure when empty.
  Q_INVOKABLE void answer(const QString& language, const QString& text) {
    engine_->answers.erase(language.toStdString());
    if (text.isEmpty()) {
      engine_->answers.emplace(
          language.toStdString(),
          speech::SpeechFailure::make(speech::SpeechFailure::Kind::failed, "broke"));
    } else {
      engine_->answers.emplace(language.toStdString(), speech::Recognized{text.toStdString(), 0.8});
    }
  }
  // Recognition in `language` needs the user's consent until it is given.
  Q_INVOKABLE void needConsent(const QString& language) {
    engine_->answers.erase(language.toStdString());
    engine_->answers.emplace(
        language.toStdString(),
        speech::SpeechFailure::make(speech::SpeechFailure::Kind::needsConsent));
  }
  // Recognitions wait at a gate until `release`. Called while none runs.
  // `progress` is reported before the wait (1: recognizing, below: fetching).
  Q_INVOKABLE void hold(double progress = 1.0) {
    gates_.push_back(std::make_unique<speech::testing::Gate>());
    gate_ = gates_.back().get();
    engine_->stepsBeforeAnswer = {{progress, gate_}};
  }
  // Opens the gate; later recognitions pass it at once.
  Q_INVOKABLE void release() {
    if (gate_) gate_->open();
  }

 private:
  QString folder_;
  speech::testing::ScriptedEngine* engine_;
  std::vector<std::unique_ptr<speech::testing::Gate>> gates_;
  speech::testing::Gate* gate_ = nullptr;
};

class SpeechSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    kandro::app::usePrivateHome(home_.path());
    auto engine = std::make_shared<speech::testing::ScriptedEngine>();
    engine->locales = {"en-US", "de-DE", "fr-FR", "is-IS", "es-ES", "en-GB"};
    engine->readinessOf["de-DE"] = speech::LanguageReadiness::needsDownload;
    engine->downloadError = errors::make("no model");
    speech::TranscriptionPreferences::storeLanguages({"en-US", "de-DE"});
    center_ = std::make_unique<speech::TranscriptionCenter>(speech::TranscriptionCenter::Deps{
        engine, [] { return QStringList{"en-US"}; }, home_.path() + "/audio", {}});
    speech_ = std::make_unique<TestSpeech>(home_.path(), engine.get());
    engine_ = std::move(engine);
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    kandro::app::lendSingleton(*engine, *center_);
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestSpeech", speech_.get());
  }
  void cleanupTestCase() {
    speech_->release();
    center_.reset();
  }

 private:
  QTemporaryDir home_;
  std::shared_ptr<speech::testing::ScriptedEngine> engine_;
  std::unique_ptr<speech::TranscriptionCenter> center_;
  std::unique_ptr<TestSpeech> speech_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(speech_screens, SpeechSetup)
#include "speech_screens_test.moc"
