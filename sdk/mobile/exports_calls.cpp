// Call exports: start, answer, join, cancel and hang up a call, send encoded
// audio and video frames, the bitrate ranges and the packed video target,
// the fixed video quality values, and the call-status question with its
// callback. Each finds the client by its handle, copies the arguments, calls
// one client operation and maps its outcome to an int.
#include "sdk/mobile/exports_calls.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "sdk/client/client.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"

using namespace kandro;
using namespace kandro::mobile;

namespace {

namespace log = kandro::logger;

// 0 on success; else the error line with `err` and the named field, -1.
int callStatus(const ClientRef& f, const Status& st, std::string_view failed,
               std::string_view field, const std::string& value) {
  if (st.ok()) return 0;
  f.log->error(failed, {log::str("err", st.message()), log::str(field, value)});
  return -1;
}

// The frame's bytes, copied so the caller may reuse its buffer at once.
std::vector<uint8_t> frameBytes(const void* data, int len) {
  const auto* p = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(p, p + len);
}

}  // namespace

namespace kandro::mobile {

long long packVideoTarget(const client::VideoTarget& t) {
  uint64_t v = static_cast<uint32_t>(t.BitrateBps);
  v |= static_cast<uint64_t>(static_cast<uint8_t>(t.FPSDivisor)) << 32;
  if (t.Paused) v |= 1ULL << 40;
  if (t.BitrateBps > 0) v |= static_cast<uint64_t>((t.QualityStep + 1) & 15) << 41;
  v |= static_cast<uint64_t>(static_cast<uint8_t>(t.AudioLossPercent)) << 48;
  const int kbps = std::clamp(t.AudioBitrateBps / 1000, 0, 127);
  v |= static_cast<uint64_t>(kbps) << 56;
  return static_cast<long long>(v);
}

int videoSendResult(const Status& st) {
  if (st.ok()) return 0;
  const Error& err = st;
  if (errors::is(err, client::ErrVideoKeyframeWanted)) return 2;
  if (errors::is(err, client::ErrVideoKeyframeAsked)) return 3;
  if (errors::is(err, client::ErrVideoQueueFull)) return 1;
  if (errors::is(err, client::ErrVideoFrameTooLarge)) return -3;
  return -1;
}

}  // namespace kandro::mobile

extern "C" int Kandro_StartCall(unsigned long long h, char* callee, char* roomID, char* kind) {
  ClientRef f = lookupClient(h);
  if (!f.c) {
    logUnknownHandle("StartCall", h);
    return -1;
  }
  const std::string to = arg(callee);
  return callStatus(f, f.c->calls().startCall(to, arg(roomID), arg(kind)),
                    "mobile: StartCall failed", "callee", to);
}

extern "C" int Kandro_AnswerCall(unsigned long long h, char* callID, char* roomID, char* kind,
                                 unsigned int streamID) {
  ClientRef f = lookupClient(h);
  if (!f.c) {
    logUnknownHandle("AnswerCall", h);
    return -1;
  }
  const std::string call = arg(callID);
  return callStatus(f, f.c->calls().answerCall(call, arg(roomID), arg(kind), streamID),
                    "mobile: AnswerCall failed", "call_id", call);
}

extern "C" int Kandro_JoinCallMedia(unsigned long long h, char* callID, char* roomID,
                                    unsigned int streamID) {
  ClientRef f = lookupClient(h);
  if (!f.c) {
    logUnknownHandle("JoinCallMedia", h);
    return -1;
  }
  const std::string call = arg(callID);
  return callStatus(f, f.c->calls().joinCallMedia(call, arg(roomID), streamID),
                    "mobile: JoinCallMedia failed", "call_id", call);
}

extern "C" int Kandro_CancelCall(unsigned long long h, char* callID, char* roomID, char* reason) {
  ClientRef f = lookupClient(h);
  if (!f.c) {
    logUnknownHandle("CancelCall", h);
    return -1;
  }
  const std::string call = arg(callID);
  return callStatus(f, f.c->calls().cancelCall(call, arg(roomID), arg(reason)),
                    "mobile: CancelCall failed", "call_id", call);
}

extern "C" int Kandro_HangUp(unsigned long long h, unsigned int streamID) {
  ClientRef f = lookupClient(h);
  if (!f.c) {
    logUnknownHandle("HangUp", h);
    return -1;
  }
  // The close goes out in the background and reports nothing back.
  (void)f.c->calls().hangUp(streamID);
  return 0;
}

extern "C" int Kandro_SendAudioFrame(unsigned long long h, unsigned int streamID, unsigned int pts,
                                     void* data, int len) {
  ClientRef f = lookupClient(h);
  if (!f.c) {
    logUnknownHandle("SendAudioFrame", h);
    return -1;
  }
  if (!data || len <= 0) return -2;
  const std::vector<uint8_t> bytes = frameBytes(data, len);
  Status st = f.c->calls().sendAudioFrame(streamID, pts, bytes);
  if (st.ok()) return 0;
  f.log->error("mobile: SendAudioFrame failed", {log::str("err", st.message())});
  return -1;
}

extern "C" int Kandro_SendVideoFrame(unsigned long long h, unsigned int streamID, unsigned int pts,
                                     int keyframe, void* data, int len) {
  ClientRef f = lookupClient(h);
  if (!f.c) {
    logUnknownHandle("SendVideoFrame", h);
    return -1;
  }
  if (!data || len <= 0) return -2;
  const std::vector<uint8_t> bytes = frameBytes(data, len);
  Status st = f.c->calls().sendVideoFrame(streamID, pts, keyframe != 0, bytes);
  const int result = videoSendResult(st);
  if (result == -3) {
    f.log->warn("mobile: SendVideoFrame: frame too large",
                {log::integer("len", len), log::uinteger("stream_id", streamID)});
  } else if (result == -1) {
    f.log->error("mobile: SendVideoFrame failed",
                 {log::str("err", st.message()), log::uinteger("stream_id", streamID)});
  }
  return result;
}

extern "C" void Kandro_SetVideoBitrateRange(unsigned long long h, int floorBps, int startBps,
                                            int ceilingBps) {
  ClientRef f = lookupClient(h);
  if (f.c) f.c->calls().regulator().setRange(floorBps, startBps, ceilingBps);
}

extern "C" void Kandro_SetAudioBitrateRange(unsigned long long h, int bps) {
  ClientRef f = lookupClient(h);
  if (f.c) f.c->calls().regulator().setAudioRange(bps);
}

extern "C" long long Kandro_VideoTarget(unsigned long long h) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  return packVideoTarget(f.c->calls().videoTarget());
}

extern "C" int Kandro_QueryCallStatus(unsigned long long h, char* callID) {
  ClientRef f = lookupClient(h);
  if (!f.c) {
    logUnknownHandle("QueryCallStatus", h);
    return -1;
  }
  Status st = f.c->calls().queryCallStatus(arg(callID));
  if (st.ok()) return 0;
  f.log->error("mobile: QueryCallStatus failed",
               {log::uinteger("handle", h), log::str("err", st.message())});
  return -1;
}

extern "C" void Kandro_SetOnCallStatus(unsigned long long h, KandroOnCallStatus fn, void* ctx) {
  if (EntryPtr e = get(h)) {
    setPair(*e, &ClientCallbacks::onCallStatus, &ClientCallbacks::onCallStatusUD, fn, ctx);
  }
}

extern "C" int Kandro_VideoQualityCeiling(int width, int height) {
  return client::VideoQualityCeilingBps(width, height);
}

extern "C" int Kandro_VideoQualityFloor(void) { return client::kVideoBitrateFloor; }

extern "C" long long Kandro_VideoQualityStepSize(int step) {
  const auto [w, h] = client::VideoQualityStepSize(step);
  return (static_cast<long long>(w) << 32) | static_cast<long long>(h);
}
