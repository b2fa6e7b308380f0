// QtAudioOutput: the speaker through Qt Multimedia (QAudioSink in pull mode),
// as the call engine's AudioOutput. It plays 48 kHz mono, as float when the
// device takes it, else as 16-bit samples. A change of the system's audio
// devices (QMediaDevices) is reported as the configuration change.
//
// Thread safety: lives on one thread (the main thread in the app); the sink
// pulls on that thread too.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QIODevice>
#include <QMediaDevices>

#include "app/media/audio/audio_output.h"

class QAudioSink;

namespace kandro::media {

class QtAudioOutput final : public QIODevice, public AudioOutput {
  Q_OBJECT
 public:
  // The system's default output when `device` is null.
  explicit QtAudioOutput(const QAudioDevice& device = QAudioDevice(), QObject* parent = nullptr);
  ~QtAudioOutput() override;

  std::optional<std::string> start(Pull pull) override;
  void stop() override;
  bool isRunning() const override;
  void setOnConfigurationChange(std::function<void()> changed) override;

 protected:
  qint64 readData(char* data, qint64 maxlen) override;
  qint64 writeData(const char*, qint64) override { return -1; }
  qint64 bytesAvailable() const override;

 private:
  QAudioDevice device_;
  QAudioFormat format_;
  std::unique_ptr<QAudioSink> sink_;
  Pull pull_;
  std::vector<float> block_;
  QMediaDevices devices_;
  std::function<void()> changed_;
};

}  // namespace kandro::media
