// `CallAudioGraph`: the audio engine of a call, owned by `CallMedia`.
// It holds the engine from the call's media start to its stop, starts it once
// the microphone's capture runs, attaches the player and keeps it playing,
// follows the speaker's configuration changes, sets the player's volume, and
// tells the received audio (`ReceivedCallAudio`) where the peer's audio goes.
//
// The graph is rebuilt when the engine or the player stopped, at most every
// 0.35 s unless forced; a failed start counts for that spacing too.
//
// Thread safety: main thread only; the configuration changes arrive there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "app/calls/received_call_audio.h"
#include "app/media/audio/duplex_audio_engine.h"

namespace kandro::media {
class AudioCaptureEngine;
}

namespace kandro::calls {

class CallAudioGraph {
 public:
  static constexpr double kMinRebuildInterval = 0.35;
  static constexpr int32_t kVideoCallAudioBitrate = 48000;
  static constexpr int32_t kVoiceCallAudioBitrate = 24000;

  struct Deps {
    // Receives the graph's log lines.
    std::function<void(const QString&)> log;
    // The media clock in seconds: the spacing of the rebuilds.
    std::function<double()> mediaSeconds;
    // Told the player's state; its backlog account restarts with every rebuild.
    std::shared_ptr<ReceivedCallAudio> received;
    // The microphone's capture that taps the engine's input; outlives the
    // graph's engine.
    media::AudioCaptureEngine* capture = nullptr;
  };

  explicit CallAudioGraph(Deps deps);

  // The engine of the current call; null while there is none.
  media::DuplexAudioEngine* engine() const { return engine_.get(); }
  bool hasPlaybackFormat() const { return playbackFormat_.has_value(); }

  // Takes `engine` as the call's engine: voice processing on both sides and
  // the player attached, silent when `speakerMuted`.
  void attach(std::unique_ptr<media::DuplexAudioEngine> engine, bool speakerMuted);
  // The engine leaves the graph, which then has none, with the player
  // detached; the caller stops it. The received audio is not told.
  std::unique_ptr<media::DuplexAudioEngine> detach();
  // Starts the engine once the capture runs, the audio sent at the bitrate of
  // a call of `kind`, then forces a rebuild.
  void start(const QString& kind);
  // Keeps the player alive: answers true when the graph was rebuilt.
  bool ensure(const QString& reason, bool force);
  // The speaker's configuration changed: the capture's tap is put back and
  // the graph rebuilt.
  void handleConfigurationChange();
  void setSpeakerMuted(bool muted);
  // Tells the received audio the player's state: the engine, whether it has
  // its format (then the held audio goes to it), whether it runs.
  void publishPlayer();
  // After a call's stop: the next call's first rebuild is not held back.
  void forgetRebuilds() { lastRebuildTime_ = 0; }

 private:
  Deps deps_;
  std::unique_ptr<media::DuplexAudioEngine> engine_;
  bool playerAttached_ = false;
  std::optional<media::AudioFormat> playbackFormat_;
  double lastRebuildTime_ = 0;
};

}  // namespace kandro::calls
