// VoiceToTextSettingsModel: the state of the voice-to-text settings page
// besides the centre's language data: the check ("Say a Phrase"), which
// records a short phrase, recognizes it in the user's languages and shows
// the text, its language and how long recognition took.
//
// Check states: idle → recording → working → done / failed (or back to idle
// after "Not Now" in the consent dialog). A recording stops itself 10 s after
// it began, unless it was stopped or replaced by a newer one before; a
// successful check deletes its recording, a failed one keeps it so that the
// consent path can recognize it again.
//
// Recordings go to the app's private temporary folder (owner-only) as
// "check-<UUID>.ogg", never to the shared system temporary folder.
//
// Thread safety: a main-thread object; the recorder, the timer and the check
// are called and answer there.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include "app/media/audio/audio_input.h"
#include "app/speech/transcription_center.h"

namespace kandro::speech {

// The microphone side of the check.
class CheckRecorder {
 public:
  virtual ~CheckRecorder() = default;
  // Begins recording into a new Ogg Opus file at `path`.
  virtual Status start(const QString& path) = 0;
  virtual void stop() = 0;
};

class VoiceToTextSettingsModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // "idle", "recording", "working", "done" or "failed".
  Q_PROPERTY(QString check READ checkName NOTIFY checkChanged)
  Q_PROPERTY(QString resultText READ resultText NOTIFY checkChanged)
  Q_PROPERTY(QString resultDetail READ resultDetail NOTIFY checkChanged)
  Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY checkChanged)
  Q_PROPERTY(bool askingConsent READ askingConsent NOTIFY askingConsentChanged)

 public:
  static constexpr int kCheckLimitMs = 10000;
  enum class Check { idle, recording, working, done, failed };

  struct Deps {
    std::unique_ptr<CheckRecorder> recorder;
    std::shared_ptr<media::MicrophonePermission> permission;
    // Runs `fire` once after `ms` milliseconds on the main thread.
    std::function<void(int ms, std::function<void()> fire)> after;
    // Recognizes the recording (the centre's checkVoice).
    std::function<void(const QString& path, std::function<void(Result<VoiceCheckResult>)>)>
        recognize;
    // A new recording path; "check-<UUID>.ogg" in the private temporary
    // folder when unset.
    std::function<QString()> newPath;
    std::function<QString(const QString&)> languageName;
  };

  // The app's page: the microphone, a real timer and the shared centre.
  // The QML engine's model: it records through the microphone and waits and
  // recognizes through the engine's transcription centre (classBegin).
  explicit VoiceToTextSettingsModel(QObject* parent = nullptr);
  VoiceToTextSettingsModel(Deps deps, QObject* parent);
  ~VoiceToTextSettingsModel() override;

  // QQmlParserStatus: takes the transcription centre of the engine making the
  // model for what its deps leave empty.
  void classBegin() override;
  void componentComplete() override {}

  Check check() const { return check_; }
  QString checkName() const;
  QString resultText() const { return resultText_; }
  QString resultDetail() const { return resultDetail_; }
  QString failureMessage() const { return failureMessage_; }
  bool askingConsent() const { return askingConsent_; }
  const std::optional<QString>& recording() const { return recording_; }

  Q_INVOKABLE void startCheck();
  Q_INVOKABLE void stopCheck();
  // "Send": stores the consent and recognizes the kept recording again.
  Q_INVOKABLE void sendConsent();
  Q_INVOKABLE void declineConsent();

  // The language list edits of the page, each the complete new list.
  Q_INVOKABLE static QStringList withoutIndex(const QStringList& list, int index);
  // The entry at `from` placed before the entry at `to`, both positions in
  // `list` as it stands (`to` may be the list's length: to the end). Moving
  // onto itself (`to` is `from` or the next position) or from or to a
  // position outside the list leaves it as it is.
  Q_INVOKABLE static QStringList moved(const QStringList& list, int from, int to);
  // The detail line: "<language name>, <seconds with one decimal> s", with a
  // point as the separator in every locale.
  static QString detailLine(const QString& languageName, double seconds);

 signals:
  void checkChanged();
  void askingConsentChanged();

 private:
  void setCheck(Check check);
  void recognize();
  void fail(const char* text);

  Deps deps_;
  Check check_ = Check::idle;
  QString resultText_;
  QString resultDetail_;
  QString failureMessage_;
  bool askingConsent_ = false;
  std::optional<QString> recording_;
};

}  // namespace kandro::speech
