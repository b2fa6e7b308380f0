// The microphone test's speaker through Qt Multimedia: a QAudioSink at 48 kHz
// mono float that pulls from a queue of scheduled buffers and plays silence
// while the queue is empty.
//
// Thread safety: made and driven on the main thread; the sink pulls on its own
// thread, so the queue is guarded by a lock, and `consumed` callbacks run on
// the pulling thread.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include <QIODevice>

#include "app/diagnostic_screens/diagnostic_audio_player.h"

class QAudioSink;

namespace kandro::diagnostics {

// The buffers waiting to be played, read by the sink as one endless stream.
class ScheduledPcmDevice final : public QIODevice {
 public:
  void schedule(std::vector<float> samples, std::function<void()> consumed);
  void discard();
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  struct Scheduled {
    std::vector<float> samples;
    std::size_t readSamples = 0;
    std::function<void()> consumed;
  };
  mutable std::mutex mu_;
  std::deque<Scheduled> queue_;
};

class QtDiagnosticAudioOutput final : public DiagnosticAudioOutput {
 public:
  QtDiagnosticAudioOutput();
  ~QtDiagnosticAudioOutput() override;

  std::optional<std::string> start() override;
  void stop() override;
  void schedule(std::vector<float> samples, std::function<void()> consumed) override;
  void discardScheduled() override;

 private:
  std::unique_ptr<QAudioSink> sink_;
  ScheduledPcmDevice device_;
};

}  // namespace kandro::diagnostics
