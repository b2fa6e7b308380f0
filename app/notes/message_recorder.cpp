#include "app/notes/message_recorder.h"

#include <chrono>

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QUuid>

#include "app/media/prep/media_folders.h"
#include "app/media/prep/private_temp_folder.h"
#include "app/notes/media_chain.h"
#include "app/notes/voice_player.h"
#include "app/platform/app_language.h"
#include "app/platform/stored_settings.h"

namespace kandro::notes {

namespace {

constexpr const char* kInCallText = "Voice and video messages cannot be recorded during a call.";
constexpr const char* kMicrophoneRefusedText =
    "Allow the microphone in Settings to record voice messages.";
constexpr const char* kMicrophoneMissingText = "The microphone is not available.";
constexpr const char* kCameraRefusedText =
    "Allow the camera and the microphone in Settings to record video messages.";

QString oneDecimal(double seconds) { return QString::asprintf("%.1f", seconds); }

void removeQuietly(const QString& path) {
  if (!path.isEmpty()) QFile::remove(path);
}

}  // namespace

MessageRecorder::MessageRecorder(Deps deps, QObject* parent)
    : QObject(parent),
      deps_(std::move(deps)),
      meter_(std::make_unique<RecordingMeter>()),
      preview_(std::make_unique<NotePreview>(deps_.callIsIdle, deps_.player)) {
  for (auto signal : {&MessageRecorder::phaseChanged, &MessageRecorder::kindChanged}) {
    connect(this, signal, this, &MessageRecorder::stripChanged);
  }
  connect(preview_.get(), &NotePreview::changed, this, &MessageRecorder::stripChanged);
  voice_ = std::make_unique<VoiceRecorder>(VoiceRecorder::Deps{deps_.makeVoiceInput});
  if (!deps_.stopVideoPreview) {
    deps_.stopVideoPreview = [this] { preview_->videoPlayback()->stop(); };
  }
  timer_.setInterval(kTickMs);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &MessageRecorder::tick);
  startedAt_ = now();
  if (deps_.video) {
    QPointer<MessageRecorder> guard(this);
    deps_.video->onEvent = [guard](const QString& line) {
      QMetaObject::invokeMethod(
          guard.data(),
          [guard, line] {
            if (guard) guard->writeLog(line);
          },
          Qt::QueuedConnection);
    };
  }
}

MessageRecorder::~MessageRecorder() {
  if (deps_.video) deps_.video->onEvent = nullptr;
}

double MessageRecorder::now() const {
  if (deps_.now) return deps_.now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void MessageRecorder::later(std::function<void()> block) {
  QPointer<MessageRecorder> guard(this);
  QMetaObject::invokeMethod(
      this,
      [guard, block = std::move(block)] {
        if (guard) block();
      },
      Qt::QueuedConnection);
}

QString MessageRecorder::kindRaw() const {
  if (!canRecordVideo()) return QStringLiteral("voice");
  return app::stored::read(QSettings(), app::stored::kComposerRecordKind);
}

void MessageRecorder::setError(const QString& text) {
  if (error_ == text) return;
  error_ = text;
  emit errorChanged();
}

void MessageRecorder::start() {
  if (phase_ != RecorderPhase::idle) return;
  if (deps_.callIsIdle && !deps_.callIsIdle()) {
    setError(app::localizedString(kInCallText));
    return;
  }
  if (deps_.player) deps_.player->stop();
  if (deps_.chain) deps_.chain->countRecording();
  fileId_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
  if (isVoice()) {
    startVoice();
  } else {
    startVideo();
  }
}

void MessageRecorder::startVoice() {
  QPointer<MessageRecorder> guard(this);
  auto answer = [guard](bool granted) {
    QMetaObject::invokeMethod(
        guard.data(),
        [guard, granted] {
          if (!guard) return;
          if (!granted) {
            guard->setError(app::localizedString(kMicrophoneRefusedText));
            return;
          }
          MessageRecorder& self = *guard;
          const QString folder = self.deps_.voiceFolder.isEmpty()
                                     ? media::mediaDirectory(QStringLiteral("voice"))
                                     : self.deps_.voiceFolder;
          const QString target = folder + QLatin1Char('/') + self.fileId_ + QStringLiteral(".ogg");
          self.meter_->clearLevels();
          self.voice_->onLevel = [guard](float level) {
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, level] {
                  if (guard) guard->meter_->receiveLevel(level);
                },
                Qt::QueuedConnection);
          };
          const Status started = self.voice_->start(target.toStdString());
          if (!started.ok()) {
            self.writeLog(QStringLiteral("voice message: recording did not start: ") +
                          QString::fromStdString(started.message()));
            self.setError(app::localizedString(kMicrophoneMissingText));
            return;
          }
          self.voiceURL_ = target;
          self.beginRecording();
        },
        Qt::QueuedConnection);
  };
  if (deps_.permission) {
    deps_.permission->request(answer);
  } else {
    answer(true);
  }
}

void MessageRecorder::startVideo() {
  setStarting(true);
  if (!deps_.video) {
    setError(app::localizedString(kCameraRefusedText));
    setStarting(false);
    return;
  }
  QPointer<MessageRecorder> guard(this);
  deps_.video->prepare([guard](bool ready) {
    QMetaObject::invokeMethod(
        guard.data(),
        [guard, ready] {
          if (!guard) return;
          if (!ready) {
            guard->setError(app::localizedString(kCameraRefusedText));
            guard->setStarting(false);
            return;
          }
          const double askedAt = guard->now();
          guard->deps_.video->startPreview([guard, askedAt] {
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, askedAt] {
                  if (!guard) return;
                  MessageRecorder& self = *guard;
                  const double took = self.now() - askedAt;
                  if (took > 1.0) {
                    self.writeLog(QStringLiteral("video message: the camera took ") +
                                  oneDecimal(took) + QStringLiteral(" s to start"));
                  }
                  const QString folder = self.deps_.rawFolder.isEmpty() ? media::privateTempFolder()
                                                                        : self.deps_.rawFolder;
                  const QString raw = folder + QStringLiteral("/videonote-") + self.fileId_ +
                                      QStringLiteral(".mov");
                  self.deps_.video->startRecording(raw);
                  self.rawVideoURL_ = raw;
                  self.setStarting(false);
                  self.beginRecording();
                },
                Qt::QueuedConnection);
          });
        },
        Qt::QueuedConnection);
  });
}

void MessageRecorder::beginRecording() {
  startedAt_ = now();
  meter_->setElapsed(0);
  setPhase(RecorderPhase::recording);
  timer_.start();
}

void MessageRecorder::tick() {
  meter_->setElapsed(now() - startedAt_);
  const double limit = isVoice() ? kVoiceLimitSeconds : kVideoLimitSeconds;
  if (meter_->elapsed() >= limit) later([this] { stop(); });
}

void MessageRecorder::lock() {
  if (phase_ == RecorderPhase::recording) setPhase(RecorderPhase::recordingLocked);
}

void MessageRecorder::stop() {
  if (phase_ != RecorderPhase::recording && phase_ != RecorderPhase::recordingLocked) return;
  stopTimer();
  setPhase(RecorderPhase::processing);
  if (!isVoice() || !voiceURL_) {
    stopVideo();
    return;
  }
  const std::optional<VoiceRecording> recording = voice_->stop();
  if (!recording || recording->durationMs < kShortestVoiceMs) {
    discardFiles();
    setPhase(RecorderPhase::idle);
    return;
  }
  const QFileInfo file(*voiceURL_);
  media::PreparedMedia note;
  note.fileURL = *voiceURL_;
  note.payload.fileId = fileId_.toStdString();
  note.payload.type = "voice";
  note.payload.mime = "audio/ogg";
  note.payload.size = file.exists() ? file.size() : 0;
  note.payload.durationMs = recording->durationMs;
  note.payload.thumb = QByteArray(reinterpret_cast<const char*>(recording->waveform.data()),
                                  static_cast<qsizetype>(recording->waveform.size()))
                           .toBase64()
                           .toStdString();
  preview_->set(std::move(note));
  setPhase(RecorderPhase::preview);
}

void MessageRecorder::stopVideo() {
  if (!deps_.video) {
    setPhase(RecorderPhase::idle);
    return;
  }
  const double requestedAt = now();
  QPointer<MessageRecorder> guard(this);
  deps_.video->stop([guard, requestedAt](std::optional<QString> movie) {
    QMetaObject::invokeMethod(
        guard.data(),
        [guard, requestedAt, movie] {
          if (!guard) return;
          MessageRecorder& self = *guard;
          self.deps_.video->stopSession();
          if (!movie) {
            self.writeLog(QStringLiteral("video message: nothing was recorded in ") +
                          oneDecimal(self.meter_->elapsed()) +
                          QStringLiteral(" s, the camera gave no picture"));
            self.setPhase(RecorderPhase::idle);
            return;
          }
          const double closedAt = self.now();
          self.deps_.video->makeVideoNote(
              *movie, self.fileId_, [guard, requestedAt, closedAt](media::PrepareResult result) {
                QMetaObject::invokeMethod(
                    guard.data(),
                    [guard, requestedAt, closedAt, result] {
                      if (!guard) return;
                      MessageRecorder& self = *guard;
                      if (const auto* note = std::get_if<media::PreparedMedia>(&result)) {
                        self.preview_->set(*note);
                        self.writeLog(QStringLiteral("video message: ") +
                                      oneDecimal(self.meter_->elapsed()) +
                                      QStringLiteral(" s recorded, closed in ") +
                                      oneDecimal(closedAt - requestedAt) +
                                      QStringLiteral(" s, prepared in ") +
                                      oneDecimal(self.now() - closedAt) + QStringLiteral(" s"));
                        self.setPhase(RecorderPhase::preview);
                        return;
                      }
                      const QString text =
                          std::get<media::MediaProcessingError>(result).errorDescription();
                      self.writeLog(QStringLiteral("\u2717 video message: ") + text);
                      self.setError(text);
                      self.discardFiles();
                      self.setPhase(RecorderPhase::idle);
                    },
                    Qt::QueuedConnection);
              });
        },
        Qt::QueuedConnection);
  });
}

void MessageRecorder::cancel() {
  stopTimer();
  if (phase_ == RecorderPhase::recording || phase_ == RecorderPhase::recordingLocked) {
    if (isVoice() && voiceURL_) {
      voice_->cancel(voiceURL_->toStdString());
    } else if (deps_.video) {
      VideoNoteCapture* video = deps_.video;
      QPointer<MessageRecorder> guard(this);
      video->stop([guard, video](std::optional<QString>) {
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, video] {
              if (guard) video->stopSession();
            },
            Qt::QueuedConnection);
      });
    }
  }
  stopPlayback();
  discardFiles();
  preview_->set(std::nullopt);
  setPhase(RecorderPhase::idle);
}

void MessageRecorder::send(const QString& peer) {
  if (phase_ != RecorderPhase::preview || !preview_->hasNote()) return;
  stopPlayback();
  if (deps_.insertOutgoingMediaRow) deps_.insertOutgoingMediaRow(*preview_->note(), peer);
  preview_->set(std::nullopt);
  voiceURL_.reset();
  setPhase(RecorderPhase::idle);
}

void MessageRecorder::toggleKind() {
  if (phase_ != RecorderPhase::idle || !canRecordVideo()) return;
  QSettings().setValue(app::stored::kComposerRecordKind.key,
                       isVoice() ? QStringLiteral("videoNote") : QStringLiteral("voice"));
  emit kindChanged();
}

void MessageRecorder::switchCamera() {
  if (isVoice() || !deps_.video) return;
  if (phase_ == RecorderPhase::recording || phase_ == RecorderPhase::recordingLocked) {
    deps_.video->switchCamera();
  }
}

void MessageRecorder::discardFiles() {
  if (voiceURL_) removeQuietly(*voiceURL_);
  if (rawVideoURL_) removeQuietly(*rawVideoURL_);
  if (preview_->hasNote()) removeQuietly(preview_->note()->fileURL);
  voiceURL_.reset();
  rawVideoURL_.reset();
}

void MessageRecorder::stopTimer() { timer_.stop(); }

void MessageRecorder::showCameraIn(QVideoSink* sink) {
  if (deps_.video) deps_.video->setPreviewSink(sink);
}

void MessageRecorder::stopPlayback() {
  if (deps_.player) deps_.player->stop();
  if (deps_.stopVideoPreview) deps_.stopVideoPreview();
}

void MessageRecorder::setPhase(RecorderPhase p) {
  if (phase_ == p) return;
  phase_ = p;
  emit phaseChanged();
}

void MessageRecorder::setStarting(bool v) {
  if (starting_ == v) return;
  starting_ = v;
  emit startingChanged();
}

QStringList MessageRecorder::stripItemNames() const {
  QStringList out;
  for (StripItem item : stripItems(phase_, isVoice(), preview_->hasNote())) {
    out << stripItemName(item);
  }
  return out;
}

void MessageRecorder::writeLog(const QString& line) {
  if (log) log(line);
}

}  // namespace kandro::notes
