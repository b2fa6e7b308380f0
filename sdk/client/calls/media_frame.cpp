#include "sdk/client/calls/media_frame.h"

#include <vector>

#include "pkg/frame/records_call.h"

namespace kandro::client {

frame::FramePtr makeMediaFrame(frame::FrameType type, uint32_t wire, uint32_t seq, uint32_t pts,
                               bool sealed, uint8_t ext, std::span<const uint8_t> body) {
  std::vector<uint8_t> payload;
  payload.reserve(frame::MediaHeader::kSize + body.size());
  const auto header = frame::MediaHeader{seq, pts}.encode();
  payload.insert(payload.end(), header.begin(), header.end());
  payload.insert(payload.end(), body.begin(), body.end());
  frame::FramePtr f = frame::GetFrame();
  f->Type = type;
  f->StreamID = wire;
  f->Flags = sealed ? kSealedMediaFlag : 0;
  f->Ext = ext;
  f->Payload = frame::PayloadBytes::own(std::move(payload));
  return f;
}

}  // namespace kandro::client
