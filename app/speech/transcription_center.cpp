#include "app/speech/transcription_center.h"

#include <chrono>
#include <cmath>
#include <limits>

#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QQmlEngine>
#include <QSettings>
#include <QUuid>

#include "app/client/app_notifications.h"
#include "app/client/qml_services.h"
#include "app/media/prep/media_folders.h"
#include "app/media/prep/private_temp_folder.h"
#include "app/platform/app_language.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"
#include "app/speech/pocket_sphinx_speech_engine.h"
#include "app/speech/progress_percent.h"
#include "app/speech/speech_audio.h"
#include "app/speech/transcription_preferences.h"

namespace kandro::speech {

namespace {

QString failureText(const Error& err) {
  if (const SpeechFailure* f = speechFailureOf(err)) {
    switch (f->kind()) {
      case SpeechFailure::Kind::notAuthorized:
        return app::localizedString(
            "Allow speech recognition in Settings to turn messages into text.");
      case SpeechFailure::Kind::unsupported:
        return app::localizedString("This language is not recognized on this device.");
      default:
        break;
    }
  }
  return app::localizedString("The recording could not be recognized.");
}

QVariantMap noteMap(const PendingTranscription& p) {
  QVariantMap m{
      {QStringLiteral("fileId"), QString::fromStdString(p.info.fileId)},
      {QStringLiteral("type"), QString::fromStdString(p.info.type)},
      {QStringLiteral("localPath"), QString::fromStdString(p.info.localPath.value_or(""))},
      {QStringLiteral("isOutgoing"), p.info.isOutgoing},
      {QStringLiteral("chat"), p.chat}};
  if (p.language) m.insert(QStringLiteral("language"), *p.language);
  return m;
}

// Announces on `bus`; nothing without one.
std::function<void(const MediaInfo&)> announceOn(app::AppNotifications* bus) {
  return [bus](const MediaInfo& info) {
    if (bus == nullptr) return;
    info.postMediaPlayed([bus](const std::string& fileId) {
      bus->post([id = QString::fromStdString(fileId)](app::AppNotifications& b) {
        emit b.mediaPlayed(id);
      });
    });
  };
}

}  // namespace

TranscriptionCenter::TranscriptionCenter(Deps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  if (!deps_.engine) deps_.engine = std::make_shared<PocketSphinxSpeechEngine>();
  if (!deps_.preferredLanguages) {
    deps_.preferredLanguages = [] { return QLocale::system().uiLanguages(); };
  }
  if (!deps_.announcePlayed) deps_.announcePlayed = announceOn(deps_.notices);
  languages_ =
      std::make_unique<TranscriptionLanguages>(deps_.engine, deps_.preferredLanguages, worker_);
}

TranscriptionCenter::~TranscriptionCenter() { worker_.waitForDone(); }

TranscriptionCenter* TranscriptionCenter::of(QQmlEngine* engine) {
  return app::lentOrOwn<TranscriptionCenter>(
      engine, [](QJSEngine* owner) { return new TranscriptionCenter(Deps{}, owner); });
}

TranscriptionCenter* TranscriptionCenter::create(QQmlEngine* engine, QJSEngine*) {
  return of(engine);
}

bool TranscriptionCenter::consent() const {
  return app::stored::read(*app::openUserSettings(), app::stored::kTranscriptionConsent);
}

std::optional<Phase> TranscriptionCenter::phase(const QString& fileId) const {
  const auto it = phases_.find(fileId);
  if (it == phases_.end()) return std::nullopt;
  return it->second;
}

void TranscriptionCenter::setPhase(const QString& fileId, std::optional<Phase> phase) {
  if (phase) {
    phases_[fileId] = std::move(*phase);
  } else {
    phases_.erase(fileId);
  }
  ++revision_;
  emit phasesChanged();
}

void TranscriptionCenter::restore(const MediaInfo& info, std::function<void()> done) {
  const QString fileId = QString::fromStdString(info.fileId);
  if (phases_.count(fileId) > 0) {
    if (done) done();
    return;
  }
  const QString type = QString::fromStdString(info.type);
  onWorker<std::optional<Transcript>>(
      [type, fileId] { return loadTranscript(type, fileId); },
      [this, fileId, done = std::move(done)](std::optional<Transcript> transcript) {
        if (transcript && phases_.count(fileId) == 0) {
          setPhase(fileId, Phase{Phase::Kind::done, 0, *transcript, {}});
        }
        if (done) done();
      });
}

void TranscriptionCenter::transcribe(const MediaInfo& info, const QString& chat,
                                     const std::optional<QString>& language) {
  const auto path = media::resolveMediaPath(info.localPath);
  if (!path) return;
  const QString fileId = QString::fromStdString(info.fileId);
  if (const auto current = phase(fileId); current && (current->kind == Phase::Kind::recognizing ||
                                                      current->kind == Phase::Kind::downloading)) {
    return;
  }
  setPhase(fileId, Phase{Phase::Kind::recognizing, 0, {}, {}});
  const QStringList candidates =
      language ? QStringList{*language}
               : TranscriptionPreferences::languagesForChat(languages_->list(), chat);
  std::vector<std::string> tags;
  for (const QString& c : candidates) tags.push_back(c.toStdString());
  const bool mayLeave = consent();
  const QString folder =
      deps_.audioFolder.isEmpty() ? media::privateTempFolder() : deps_.audioFolder;
  const QString notePath = QString::fromStdString(*path);
  const QString type = QString::fromStdString(info.type);
  auto engine = deps_.engine;
  QPointer<TranscriptionCenter> self(this);
  // Progress comes on the worker; each report is applied on the main thread.
  SpeechProgress progress = [self, fileId](double fraction) {
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(), [self, fileId, fraction] { self->reportProgress(fileId, fraction); },
        Qt::QueuedConnection);
  };
  struct JobAnswer {
    std::optional<QString> audio;
    TrialOutcome outcome;
  };
  onWorker<JobAnswer>(
      [=]() -> JobAnswer {
        JobAnswer answer;
        answer.audio = prepareAudio(notePath, type, fileId, folder);
        if (!answer.audio) return answer;
        answer.outcome =
            recognizeBest(*engine, answer.audio->toStdString(), tags, mayLeave, progress);
        // The clear sound is not kept: a later request prepares it again.
        QFile::remove(*answer.audio);
        const auto& result = answer.outcome.result;
        if (result && !result->recognized.text.empty()) {
          saveTranscript(Transcript{QString::fromStdString(result->recognized.text),
                                    QString::fromStdString(result->language)},
                         type, fileId);
        }
        return answer;
      },
      [this, info, chat, language](JobAnswer answer) {
        finishJob(info, chat, language, answer.audio, answer.outcome);
      });
}

void TranscriptionCenter::finishJob(const MediaInfo& info, const QString& chat,
                                    const std::optional<QString>& requested,
                                    const std::optional<QString>& audio,
                                    const TrialOutcome& outcome) {
  const QString fileId = QString::fromStdString(info.fileId);
  if (!audio) {
    setPhase(fileId, Phase{Phase::Kind::failed,
                           0,
                           {},
                           app::localizedString("The recording could not be recognized.")});
    return;
  }
  if (!outcome.error.ok()) {
    const SpeechFailure* f = speechFailureOf(outcome.error);
    if (f != nullptr && f->kind() == SpeechFailure::Kind::needsConsent) {
      setPhase(fileId, std::nullopt);
      pending_ = PendingTranscription{info, chat, requested};
      emit pendingChanged();
      return;
    }
    setPhase(fileId, Phase{Phase::Kind::failed, 0, {}, failureText(outcome.error)});
    return;
  }
  if (!outcome.result || outcome.result->recognized.text.empty()) {
    setPhase(fileId,
             Phase{Phase::Kind::failed, 0, {}, app::localizedString("No speech was recognized.")});
    return;
  }
  const Transcript transcript{QString::fromStdString(outcome.result->recognized.text),
                              QString::fromStdString(outcome.result->language)};
  TranscriptionPreferences::setChatLanguage(transcript.language, chat);
  setPhase(fileId, Phase{Phase::Kind::done, 0, transcript, {}});
  deps_.announcePlayed(info);
}

void TranscriptionCenter::reportProgress(const QString& fileId, double fraction) {
  // A report that arrives after its job has ended changes nothing.
  const auto current = phase(fileId);
  if (!current ||
      (current->kind != Phase::Kind::recognizing && current->kind != Phase::Kind::downloading)) {
    return;
  }
  if (fraction < 1.0) {
    setPhase(fileId, Phase{Phase::Kind::downloading, std::min(percentOf(fraction), 99), {}, {}});
  } else {
    setPhase(fileId, Phase{Phase::Kind::recognizing, 0, {}, {}});
  }
}

void TranscriptionCenter::grantConsent() {
  {
    const auto settings = app::openUserSettings();
    app::stored::write(*settings, app::stored::kTranscriptionConsent, true);
    settings->sync();
  }
  if (!pending_) return;
  const PendingTranscription request = *pending_;
  clearPending();
  transcribe(request.info, request.chat, request.language);
}

void TranscriptionCenter::clearPending() {
  if (!pending_) return;
  pending_.reset();
  emit pendingChanged();
}

void TranscriptionCenter::toggleFold(const QString& fileId) {
  if (!folded_.erase(fileId)) folded_.insert(fileId);
  ++revision_;
  emit phasesChanged();
}

void TranscriptionCenter::setAddingLanguageFor(const std::optional<PendingTranscription>& request) {
  if (addingLanguageFor_ == request) return;
  addingLanguageFor_ = request;
  emit addingLanguageForChanged();
}

void TranscriptionCenter::checkVoice(const QString& path,
                                     std::function<void(Result<VoiceCheckResult>)> done) {
  const QString name =
      QStringLiteral("check-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  const QString folder =
      deps_.audioFolder.isEmpty() ? media::privateTempFolder() : deps_.audioFolder;
  std::vector<std::string> tags;
  for (const QString& l : languages_->list()) tags.push_back(l.toStdString());
  const bool mayLeave = consent();
  auto engine = deps_.engine;
  onWorker<Result<VoiceCheckResult>>(
      [=]() -> Result<VoiceCheckResult> {
        const auto audio = prepareAudio(path, QStringLiteral("voice"), name, folder);
        if (!audio) return SpeechFailure::make(SpeechFailure::Kind::failed, "unreadable");
        const auto start = std::chrono::steady_clock::now();
        const TrialOutcome outcome =
            recognizeBest(*engine, audio->toStdString(), tags, mayLeave, [](double) {});
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        QFile::remove(*audio);
        if (outcome.result) {
          return VoiceCheckResult{QString::fromStdString(outcome.result->recognized.text),
                                  QString::fromStdString(outcome.result->language), took.count()};
        }
        if (!outcome.error.ok()) return outcome.error;
        return SpeechFailure::make(SpeechFailure::Kind::unsupported);
      },
      std::move(done));
}

MediaInfo TranscriptionCenter::mediaInfoFromMap(const QVariantMap& note) {
  MediaInfo info;
  info.fileId = note.value(QStringLiteral("fileId")).toString().toStdString();
  info.type = note.value(QStringLiteral("type")).toString().toStdString();
  const QString path = note.value(QStringLiteral("localPath")).toString();
  if (!path.isEmpty()) info.localPath = path.toStdString();
  info.isOutgoing = note.value(QStringLiteral("isOutgoing")).toBool();
  return info;
}

void TranscriptionCenter::prepareNote(const QVariantMap& note) {
  const MediaInfo info = mediaInfoFromMap(note);
  languages_->prepare([this, info] { restore(info); });
}

void TranscriptionCenter::transcribeNote(const QVariantMap& note, const QString& chat,
                                         const QString& language) {
  transcribe(mediaInfoFromMap(note), chat,
             language.isEmpty() ? std::nullopt : std::optional<QString>(language));
}

QVariantMap TranscriptionCenter::phaseOf(const QString& fileId) const {
  const auto p = phase(fileId);
  if (!p) return {{QStringLiteral("kind"), QStringLiteral("none")}};
  switch (p->kind) {
    case Phase::Kind::downloading:
      return {{QStringLiteral("kind"), QStringLiteral("downloading")},
              {QStringLiteral("percent"), p->percent}};
    case Phase::Kind::done:
      return {{QStringLiteral("kind"), QStringLiteral("done")},
              {QStringLiteral("text"), p->transcript.text},
              {QStringLiteral("language"), p->transcript.language}};
    case Phase::Kind::failed:
      return {{QStringLiteral("kind"), QStringLiteral("failed")},
              {QStringLiteral("message"), p->message}};
    case Phase::Kind::recognizing:
      break;
  }
  return {{QStringLiteral("kind"), QStringLiteral("recognizing")}};
}

bool TranscriptionCenter::hasRecording(const QVariantMap& note) const {
  return media::resolveMediaPath(mediaInfoFromMap(note).localPath).has_value();
}

void TranscriptionCenter::addLanguageFor(const QVariantMap& request, const QString& language) {
  languages_->setList(languages_->list() + QStringList{language});
  transcribe(mediaInfoFromMap(request), request.value(QStringLiteral("chat")).toString(), language);
}

QVariantMap TranscriptionCenter::pendingMap() const {
  return pending_ ? noteMap(*pending_) : QVariantMap();
}

QVariantMap TranscriptionCenter::addingLanguageForMap() const {
  return addingLanguageFor_ ? noteMap(*addingLanguageFor_) : QVariantMap();
}

void TranscriptionCenter::setAddingLanguageFor(const QVariantMap& request) {
  if (request.isEmpty()) {
    setAddingLanguageFor(std::optional<PendingTranscription>());
    return;
  }
  setAddingLanguageFor(std::optional<PendingTranscription>(PendingTranscription{
      mediaInfoFromMap(request), request.value(QStringLiteral("chat")).toString(), std::nullopt}));
}

}  // namespace kandro::speech
