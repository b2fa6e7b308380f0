// What the audio capture engine needs of the signed-in client: sending one
// encoded frame on the call's stream, the packed media target of the call's
// send regulator, and the audio bitrate it should aim for. The real port sits
// over KandroClient; tests script one.
//
// Thread safety: called on the capture engine's owner thread.
#pragma once

#include <cstdint>
#include <span>

namespace kandro::media {

class CallMediaPort {
 public:
  virtual ~CallMediaPort() = default;
  // True when the frame was handed to the client.
  virtual bool sendAudioFrame(uint32_t streamID, uint32_t timestampMs,
                              std::span<const uint8_t> packet) = 0;
  // Kandro_VideoTarget: negative when the SDK knows no such client; bits
  // 48–55 the loss percentage the audio encoder should expect, bits 56–63
  // the audio ceiling in kbit/s (0: none).
  virtual int64_t videoTarget() = 0;
  // Kandro_SetAudioBitrateRange.
  virtual void setAudioBitrateRange(int32_t bitsPerSecond) = 0;
};

}  // namespace kandro::media
