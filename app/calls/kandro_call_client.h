// `KandroCallClient`: the call view model's `CallClient` over one
// `app::KandroClient`, and `KandroCallMediaPort`, the capture engines' port
// over the same client. Both hold the client weakly: once it is gone the
// client reports itself dead, requests answer -1 and frames are not sent.
//
// Thread safety: requests on the main thread; the media port from any thread
// (the client's frame and target calls are callable from any thread).
#pragma once

#include <memory>

#include "app/calls/call_client.h"
#include "app/media/audio/call_media_port.h"
#include "app/media/video/video_call_port.h"

namespace kandro::app {
class KandroClient;
}

namespace kandro::calls {

class KandroCallMediaPort final : public media::CallMediaPort {
 public:
  explicit KandroCallMediaPort(std::weak_ptr<app::KandroClient> client)
      : client_(std::move(client)) {}
  bool sendAudioFrame(uint32_t streamID, uint32_t timestampMs,
                      std::span<const uint8_t> packet) override;
  int64_t videoTarget() override;
  void setAudioBitrateRange(int32_t bitsPerSecond) override;

 private:
  std::weak_ptr<app::KandroClient> client_;
};

class KandroVideoCallPort final : public media::VideoCallPort {
 public:
  explicit KandroVideoCallPort(std::weak_ptr<app::KandroClient> client)
      : client_(std::move(client)) {}
  int32_t sendVideoFrame(uint32_t streamID, uint32_t ptsMs, bool keyframe,
                         std::span<const uint8_t> bytes) override;
  media::VideoTarget videoTarget() override;
  void setVideoBitrateRange(int32_t floor, int32_t start, int32_t ceiling) override;

 private:
  std::weak_ptr<app::KandroClient> client_;
};

// The SDK's fixed quality steps, which need no client.
class KandroVideoQualityTable final : public media::VideoQualityTable {
 public:
  int64_t stepSize(int32_t rung) const override;
  int32_t ceiling(int32_t width, int32_t height) const override;
  int32_t floor() const override;
};

class KandroCallClient final : public CallClient {
 public:
  explicit KandroCallClient(std::weak_ptr<app::KandroClient> client);

  // The wrapper behind it, while it exists.
  std::shared_ptr<app::KandroClient> wrapper() const { return client_.lock(); }

  bool alive() const override;
  uint64_t handle() const override;
  void setCallEvents(CallEvents events) override;
  int startCall(const QString& peerId, const QString& roomId, const QString& kind) override;
  int cancelCall(const QString& callId, const QString& roomId, const QString& reason) override;
  int confirmClearCall(const QString& roomId) override;
  std::optional<QString> callSecurity() override;
  int hangUp(uint32_t streamId) override;
  int joinRoom(const QString& roomId) override;
  int leaveRoom(const QString& roomId) override;
  int answerCall(const QString& callId, const QString& roomId, const QString& kind,
                 uint32_t streamId) override;
  int joinCallMedia(const QString& callId, const QString& roomId, uint32_t streamId) override;
  int callInviteEncrypted(const QString& callId) override;
  std::shared_ptr<media::CallMediaPort> mediaPort() override { return port_; }
  std::shared_ptr<media::VideoCallPort> videoPort() override { return videoPort_; }

 private:
  std::weak_ptr<app::KandroClient> client_;
  std::shared_ptr<KandroCallMediaPort> port_;
  std::shared_ptr<KandroVideoCallPort> videoPort_;
};

}  // namespace kandro::calls
