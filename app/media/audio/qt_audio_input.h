// QtAudioInput: the microphone through Qt Multimedia (QAudioSource), as the
// capture engine's AudioInput. Installing the tap starts the source,
// removing it stops the source; each block the source delivers reaches the
// tap as float samples in the source's own rate and channel count.
//
// Thread safety: lives on one thread (the main thread in the app); the tap
// runs on that thread too, from the source's readyRead signal.
#pragma once

#include <memory>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QObject>

#include "app/media/audio/audio_input.h"

class QAudioSource;
class QIODevice;

namespace kandro::media {

class QtAudioInput final : public QObject, public AudioInput {
  Q_OBJECT
 public:
  // The system's default input (systemDefaultAudioInput) when `device` is null.
  explicit QtAudioInput(const QAudioDevice& device = QAudioDevice(), QObject* parent = nullptr);
  ~QtAudioInput() override;

  AudioFormat inputFormat() const override;
  void installTap(size_t bufferFrames, Tap tap) override;
  void removeTap() override;
  bool isRunning() const override;
  std::optional<std::string> startError() const override;

 private:
  void readAvailable();

  QAudioDevice device_;
  QAudioFormat format_;
  std::unique_ptr<QAudioSource> source_;
  QIODevice* io_ = nullptr;  // owned by source_
  Tap tap_;
  std::vector<float> samples_;
};

}  // namespace kandro::media
