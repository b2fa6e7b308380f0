#include "app/speech/voice_to_text_settings_model.h"

#include <QFile>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>
#include <QUuid>

#include "app/media/audio/qt_audio_input.h"
#include "app/media/prep/private_temp_folder.h"
#include "app/notes/voice_recorder.h"
#include "app/platform/app_language.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"
#include "app/speech/language_names.h"

namespace kandro::speech {

namespace {

class MicrophoneCheckRecorder final : public CheckRecorder {
 public:
  MicrophoneCheckRecorder()
      : recorder_({[] {
          return std::unique_ptr<media::AudioInput>(std::make_unique<media::QtAudioInput>());
        }}) {}
  Status start(const QString& path) override { return recorder_.start(path.toStdString()); }
  void stop() override { (void)recorder_.stop(); }

 private:
  notes::VoiceRecorder recorder_;
};

VoiceToTextSettingsModel::Deps appDeps() {
  VoiceToTextSettingsModel::Deps deps;
  deps.recorder = std::make_unique<MicrophoneCheckRecorder>();
  return deps;
}

}  // namespace

VoiceToTextSettingsModel::VoiceToTextSettingsModel(QObject* parent)
    : VoiceToTextSettingsModel(appDeps(), parent) {}

VoiceToTextSettingsModel::VoiceToTextSettingsModel(Deps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  if (!deps_.permission) deps_.permission = std::make_shared<media::GrantedMicrophonePermission>();
  if (!deps_.newPath) {
    deps_.newPath = [] {
      const QString folder = media::privateTempFolder();
      if (folder.isEmpty()) return QString();
      return folder + QStringLiteral("/check-") +
             QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".ogg");
    };
  }
  if (!deps_.languageName) deps_.languageName = TranscriptSection::languageName;
}

void VoiceToTextSettingsModel::classBegin() {
  QPointer<TranscriptionCenter> center = TranscriptionCenter::of(qmlEngine(this));
  if (!center) return;
  if (!deps_.after) {
    deps_.after = [center](int ms, std::function<void()> fire) {
      if (center) QTimer::singleShot(ms, center.data(), std::move(fire));
    };
  }
  if (!deps_.recognize) {
    deps_.recognize = [center](const QString& path,
                               std::function<void(Result<VoiceCheckResult>)> done) {
      if (center) center->checkVoice(path, std::move(done));
    };
  }
}

VoiceToTextSettingsModel::~VoiceToTextSettingsModel() {
  if (check_ == Check::recording) deps_.recorder->stop();
}

QString VoiceToTextSettingsModel::checkName() const {
  switch (check_) {
    case Check::idle:
      return QStringLiteral("idle");
    case Check::recording:
      return QStringLiteral("recording");
    case Check::working:
      return QStringLiteral("working");
    case Check::done:
      return QStringLiteral("done");
    case Check::failed:
      return QStringLiteral("failed");
  }
  return QStringLiteral("idle");
}

void VoiceToTextSettingsModel::setCheck(Check check) {
  check_ = check;
  emit checkChanged();
}

void VoiceToTextSettingsModel::fail(const char* text) {
  failureMessage_ = app::localizedString(text);
  setCheck(Check::failed);
}

void VoiceToTextSettingsModel::startCheck() {
  if (check_ == Check::recording || check_ == Check::working) return;
  QPointer<VoiceToTextSettingsModel> self(this);
  deps_.permission->request([self](bool granted) {
    QMetaObject::invokeMethod(
        self.data(),
        [self, granted] {
          if (!self) return;
          if (!granted) {
            self->fail("Allow the microphone in Settings to record voice messages.");
            return;
          }
          const QString path = self->deps_.newPath();
          if (path.isEmpty() || !self->deps_.recorder->start(path).ok()) {
            self->fail("The microphone is not available.");
            return;
          }
          self->recording_ = path;
          self->setCheck(Check::recording);
          self->deps_.after(kCheckLimitMs, [self, path] {
            if (self && self->check_ == Check::recording && self->recording_ == path) {
              self->stopCheck();
            }
          });
        },
        Qt::AutoConnection);
  });
}

void VoiceToTextSettingsModel::stopCheck() {
  if (check_ != Check::recording) return;
  setCheck(Check::working);
  deps_.recorder->stop();
  recognize();
}

void VoiceToTextSettingsModel::recognize() {
  if (!recording_) {
    setCheck(Check::idle);
    return;
  }
  setCheck(Check::working);
  const QString path = *recording_;
  QPointer<VoiceToTextSettingsModel> self(this);
  deps_.recognize(path, [self, path](Result<VoiceCheckResult> result) {
    if (!self) return;
    if (result.ok()) {
      QFile::remove(path);
      self->recording_.reset();
      if (result->text.isEmpty()) {
        self->fail("No speech was recognized.");
        return;
      }
      self->resultText_ = result->text;
      self->resultDetail_ = detailLine(self->deps_.languageName(result->language), result->seconds);
      self->setCheck(Check::done);
      return;
    }
    const SpeechFailure* f = speechFailureOf(result.error());
    if (f != nullptr && f->kind() == SpeechFailure::Kind::needsConsent) {
      self->askingConsent_ = true;
      emit self->askingConsentChanged();
      return;
    }
    if (f != nullptr && f->kind() == SpeechFailure::Kind::notAuthorized) {
      self->fail("Allow speech recognition in Settings to turn messages into text.");
      return;
    }
    self->fail("The recording could not be recognized.");
  });
}

void VoiceToTextSettingsModel::sendConsent() {
  askingConsent_ = false;
  emit askingConsentChanged();
  {
    const auto settings = app::openUserSettings();
    app::stored::write(*settings, app::stored::kTranscriptionConsent, true);
    settings->sync();
  }
  recognize();
}

void VoiceToTextSettingsModel::declineConsent() {
  askingConsent_ = false;
  emit askingConsentChanged();
  setCheck(Check::idle);
}

QStringList VoiceToTextSettingsModel::withoutIndex(const QStringList& list, int index) {
  QStringList out = list;
  if (index >= 0 && index < out.size()) out.removeAt(index);
  return out;
}

QStringList VoiceToTextSettingsModel::moved(const QStringList& list, int from, int to) {
  if (from < 0 || from >= list.size() || to < 0 || to > list.size()) return list;
  QStringList out = list;
  const QString item = out.takeAt(from);
  out.insert(to > from ? to - 1 : to, item);
  return out;
}

QString VoiceToTextSettingsModel::detailLine(const QString& languageName, double seconds) {
  // QString::asprintf formats in the C locale whatever the user's locale.
  return languageName + QStringLiteral(", ") + QString::asprintf("%.1f", seconds) +
         QStringLiteral(" s");
}

}  // namespace kandro::speech
