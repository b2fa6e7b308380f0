// QtAudioOutput: the speaker through Qt Multimedia (a QAudioSink written to
// by the output itself), as the call engine's AudioOutput. It plays 48 kHz
// mono, as float when the device takes it, else as 16-bit samples. A change
// of the system's audio devices (QMediaDevices) is reported as the
// configuration change.
//
// Every 10 ms, and once as it starts, the output pulls what the device has
// room for and writes it: the device's own clock sets the pace, and what is
// queued ahead of the device never grows past its buffer. With a source
// that says what it holds (setSourceHolds: the call's player), a tick takes
// only what it holds, and silence only to keep two ticks queued in the
// device (refill_amount.h): audio handed over on another thread a moment
// after a tick is played at the next tick, in place, instead of after the
// silence that the tick would have taken for it.
// (Qt's PulseAudio sink, left to pull by itself, takes only whole 20 ms
// periods and only while a whole one fits; with the short buffer a call
// needs, the stream never filled up to its start and the sink took one
// period in all.)
//
// Thread safety: lives on one thread (the main thread in the app); the
// pulls run on that thread too.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QMediaDevices>
#include <QObject>
#include <QTimer>

#include "app/media/audio/audio_output.h"

class QAudioSink;
class QIODevice;

namespace kandro::media {

class QtAudioOutput final : public QObject, public AudioOutput {
  Q_OBJECT
 public:
  // What the device holds ahead of the speaker: short enough for a call,
  // long enough for the 10 ms refills not to starve it.
  static constexpr int kBufferMicroseconds = 40000;
  static constexpr int kRefillMilliseconds = 10;
  // Below this much queued, a tick tops the device up with silence where
  // the source holds too little: two ticks, so that a tick that comes late
  // still finds audio queued.
  static constexpr int kLowMicroseconds = 2 * kRefillMilliseconds * 1000;

  // The system's default output when `device` is null.
  explicit QtAudioOutput(const QAudioDevice& device = QAudioDevice(), QObject* parent = nullptr);
  ~QtAudioOutput() override;

  std::optional<std::string> start(Pull pull) override;
  void stop() override;
  bool isRunning() const override;
  void setOnConfigurationChange(std::function<void()> changed) override;
  void setSourceHolds(Holds holds) override;

 private:
  void refill();

  QAudioDevice device_;
  QAudioFormat format_;
  std::unique_ptr<QAudioSink> sink_;
  QIODevice* io_ = nullptr;  // the sink's, while it runs
  QTimer refill_;
  Pull pull_;
  Holds holds_;
  std::vector<float> block_;
  QByteArray bytes_;
  QMediaDevices devices_;
  std::function<void()> changed_;
};

}  // namespace kandro::media
