// TranscriptionCenter: turns voice notes and round video notes into text.
//
// It owns the process's one speech engine, publishes each note's phase
// (keyed by the note's media file id; no entry: idle), runs one job per note
// (audio preparation and the language trial, off the main thread), holds a
// transcription back while it needs the user's consent, publishes
// transcripts saved earlier, and hands the user's recognition languages
// with their readiness and model downloads to its languages part.
//
// Stored settings (user settings): "transcriptionServerConsent" (Bool,
// absent: false) besides the language keys of transcription_preferences.h.
// Phases, folding and the pending request start empty at every launch.
//
// Engine work, file reads and writes and the audio preparation all run on one
// worker thread of the centre's own (shared with its languages part), in the
// order they were asked for; their answers come back to the main thread
// through queued calls on the centre or the part, so none arrives after it
// is gone (the destructor waits for the worker).
//
// Thread safety: a main-thread object; every member is called there.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include "app/speech/language_trial.h"
#include "app/speech/speech_engine.h"
#include "app/speech/speech_worker.h"
#include "app/speech/transcript_file.h"
#include "app/speech/transcription_languages.h"
#include "app/store/ui_chat_message.h"

class QQmlEngine;
class QJSEngine;

namespace kandro::app {
class AppNotifications;
}

namespace kandro::speech {

using MediaInfo = store::UIChatMessage::MediaInfo;

struct Phase {
  enum class Kind { downloading, done, failed, recognizing };
  Kind kind = Kind::recognizing;
  int percent = 0;        // downloading
  Transcript transcript;  // done
  QString message;        // failed
  friend bool operator==(const Phase&, const Phase&) = default;
};

struct PendingTranscription {
  MediaInfo info;
  QString chat;
  std::optional<QString> language;
  friend bool operator==(const PendingTranscription&, const PendingTranscription&) = default;
};

struct VoiceCheckResult {
  QString text;
  QString language;
  double seconds = 0;  // recognition only, decoding left out
};

class TranscriptionCenter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The recognition languages with their readiness and downloads.
  Q_PROPERTY(kandro::speech::TranscriptionLanguages* languages READ languages CONSTANT)
  // Bumped on every change of a phase or of the folding: bindings that read
  // phaseOf() or isFolded() name it to follow them.
  Q_PROPERTY(int revision READ revision NOTIFY phasesChanged)
  // {fileId, type, localPath, chat, language} of the note waiting for
  // consent; empty when none.
  Q_PROPERTY(QVariantMap pending READ pendingMap NOTIFY pendingChanged)
  // The note whose add-language sheet is open ({fileId, type, localPath,
  // chat}); empty when none. Written by the views.
  Q_PROPERTY(QVariantMap addingLanguageFor READ addingLanguageForMap WRITE setAddingLanguageFor
                 NOTIFY addingLanguageForChanged)

 public:
  struct Deps {
    std::shared_ptr<const SpeechEngine> engine;
    // The system's preferred languages, most preferred first.
    std::function<QStringList()> preferredLanguages;
    // Where prepared audio goes; the private temporary folder when empty.
    QString audioFolder;
    // Announces a received note as played; on `notices` when unset.
    std::function<void(const MediaInfo&)> announcePlayed;
    // The bus of the app's notifications; must outlive the centre. None:
    // nothing is announced unless `announcePlayed` is set.
    app::AppNotifications* notices = nullptr;
  };

  explicit TranscriptionCenter(Deps deps, QObject* parent = nullptr);
  ~TranscriptionCenter() override;

  // The centre of `engine`: the one it was lent or given
  // (app/client/qml_services.h; the app's start gives it one on the app's
  // bus), else one of the engine's own with the pocketsphinx engine and no
  // bus, made at the first ask and released with the engine.
  // Null without an engine.
  static TranscriptionCenter* of(QQmlEngine* engine);
  // QML's access to of(engine); the centre stays owned by C++.
  static TranscriptionCenter* create(QQmlEngine* engine, QJSEngine*);

  const SpeechEngine& engine() const { return *deps_.engine; }
  TranscriptionLanguages* languages() const { return languages_.get(); }
  std::optional<Phase> phase(const QString& fileId) const;
  const std::optional<PendingTranscription>& pending() const { return pending_; }
  bool isFolded(const QString& fileId) const { return folded_.count(fileId) > 0; }
  std::optional<PendingTranscription> addingLanguageFor() const { return addingLanguageFor_; }
  void setAddingLanguageFor(const std::optional<PendingTranscription>& request);

  // Publishes a saved transcript for a note without a phase.
  void restore(const MediaInfo& info, std::function<void()> done = {});
  // Starts a job for the note unless its file is missing or a job runs.
  void transcribe(const MediaInfo& info, const QString& chat,
                  const std::optional<QString>& language);
  void grantConsent();
  void clearPending();
  void toggleFold(const QString& fileId);

  // Recognizes a recorded Ogg Opus voice file in the user's languages.
  void checkVoice(const QString& path, std::function<void(Result<VoiceCheckResult>)> done);

  // The QML side of the operations above; a note is a map of fileId, type,
  // localPath and isOutgoing.
  Q_INVOKABLE void prepareNote(const QVariantMap& note);
  Q_INVOKABLE void transcribeNote(const QVariantMap& note, const QString& chat,
                                  const QString& language = QString());
  Q_INVOKABLE QVariantMap phaseOf(const QString& fileId) const;
  Q_INVOKABLE bool isFoldedNote(const QString& fileId) const { return isFolded(fileId); }
  Q_INVOKABLE bool hasRecording(const QVariantMap& note) const;
  Q_INVOKABLE void toggleFoldNote(const QString& fileId) { toggleFold(fileId); }
  Q_INVOKABLE void grantConsentNow() { grantConsent(); }
  Q_INVOKABLE void declineConsent() { clearPending(); }
  // Adds `language` to the list and transcribes the note of the open
  // add-language sheet in it.
  Q_INVOKABLE void addLanguageFor(const QVariantMap& request, const QString& language);

  int revision() const { return revision_; }
  QVariantMap pendingMap() const;
  QVariantMap addingLanguageForMap() const;
  void setAddingLanguageFor(const QVariantMap& request);

  static MediaInfo mediaInfoFromMap(const QVariantMap& note);

 signals:
  void phasesChanged();
  void pendingChanged();
  void addingLanguageForChanged();

 private:
  void setPhase(const QString& fileId, std::optional<Phase> phase);
  void finishJob(const MediaInfo& info, const QString& chat,
                 const std::optional<QString>& requested, const std::optional<QString>& audio,
                 const TrialOutcome& outcome);
  void reportProgress(const QString& fileId, double fraction);
  // Runs `work` on the worker, then `then` with its answer on the main thread.
  template <typename T>
  void onWorker(std::function<T()> work, std::function<void(T)> then) {
    worker_.run<T>(this, std::move(work), std::move(then));
  }
  bool consent() const;

  Deps deps_;
  std::map<QString, Phase> phases_;
  std::optional<PendingTranscription> pending_;
  std::optional<PendingTranscription> addingLanguageFor_;
  std::set<QString> folded_;
  int revision_ = 0;
  std::unique_ptr<TranscriptionLanguages> languages_;
  SpeechWorker worker_;  // last: joined before the rest goes
};

}  // namespace kandro::speech
