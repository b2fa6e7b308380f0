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
// The device and its refill run on a thread of the output's own, started
// with the output and ended as it stops, at the audio threads' real-time
// priority (real_time_priority.h), as is Qt's PulseAudio client loop thread
// that carries the writes to the sound server: it wakes for each tick, writes
// and sleeps again. On the main thread, a busy app or machine delayed the
// ticks past what the device holds, and the device played silence in the
// middle of the voice.
//
// Thread safety: the members run on one thread (the main thread in the app),
// which is where the configuration change is reported; the pulls and the
// source's answers run on the output's own thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QMediaDevices>
#include <QObject>

#include "app/media/audio/audio_output.h"

class QThread;

namespace kandro::media {

class QtAudioOutput final : public QObject, public AudioOutput {
  Q_OBJECT
 public:
  // What the device may hold ahead of the speaker: short enough for a call,
  // long enough to cover the waits of the sound server's ordinary thread
  // that takes the writes in. With 40 ms, on a busy machine, the device
  // played silence although every tick came on time and wrote what was
  // asked. The ticks keep only two of them queued while the source is dry.
  static constexpr int kBufferMicroseconds = 80000;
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
  class Device;  // the sink and its refill, on thread_

  QAudioDevice device_;
  QAudioFormat format_;
  Holds holds_;
  std::unique_ptr<QThread> thread_;  // while it runs
  Device* running_ = nullptr;        // lives on thread_, destroyed there
  // Whether the device plays, as of its last tick (for isRunning here).
  std::atomic<bool> playing_{false};
  QMediaDevices devices_;
  std::function<void()> changed_;
};

}  // namespace kandro::media
