#include "app/media/video/h264_decoder.h"

#include <wels/codec_api.h>

#include <cstdio>
#include <cstring>

#include "app/media/video/annexb.h"
#include "app/media/video/queue_barrier.h"

namespace kandro::media {
namespace {

// States of the call itself (as opposed to a damaged or missing reference,
// which only loses the picture).
constexpr int kCallFailureStates = dsInvalidArgument | dsInitialOptExpected | dsOutOfMemory;

}  // namespace

H264Decoder::H264Decoder() = default;

H264Decoder::~H264Decoder() {
  queue_.stop();
  dropSession();
}

void H264Decoder::setOnDecodedFrame(DecodedFrameHandler handler) {
  DecodedPlanesHandler copying;
  if (handler) {
    copying = [handler = std::move(handler)](const I420Planes& planes, uint32_t timestampMs) {
      auto frame = std::make_shared<I420Frame>(copyOfPlanes(planes));
      if (frame->valid()) handler(std::move(frame), timestampMs);
    };
  }
  setOnDecodedPlanes(std::move(copying));
}

void H264Decoder::setOnDecodedPlanes(DecodedPlanesHandler handler) {
  std::lock_guard lk(callbackMu_);
  onDecoded_ = std::move(handler);
}

void H264Decoder::setOnError(std::function<void(int32_t)> handler) {
  std::lock_guard lk(callbackMu_);
  onError_ = std::move(handler);
}

void H264Decoder::decode(std::vector<uint8_t> accessUnit, bool isKeyframe, uint32_t timestampMs) {
  schedule(std::move(accessUnit), isKeyframe, timestampMs, true);
}

void H264Decoder::decodeUnshown(std::vector<uint8_t> accessUnit, bool isKeyframe,
                                uint32_t timestampMs) {
  schedule(std::move(accessUnit), isKeyframe, timestampMs, false);
}

void H264Decoder::schedule(std::vector<uint8_t> accessUnit, bool isKeyframe, uint32_t timestampMs,
                           bool show) {
  queue_.schedule(concurrency::Duration::zero(),
                  [this, bytes = std::move(accessUnit), isKeyframe, timestampMs, show] {
                    decodeOnQueue(bytes, isKeyframe, timestampMs, show);
                  });
}

void H264Decoder::invalidate() {
  {
    std::lock_guard lk(callbackMu_);
    onDecoded_ = nullptr;
    onError_ = nullptr;
  }
  queue_.schedule(concurrency::Duration::zero(), [this] {
    dropSession();
    hasFormat_ = false;
    lastSPS_.clear();
    lastPPS_.clear();
  });
}

void H264Decoder::waitIdle() { drainQueue(queue_); }

uint64_t H264Decoder::sessionsCreated() {
  waitIdle();
  return sessionsCreated_;
}

void H264Decoder::reportError(int32_t status) {
  std::lock_guard lk(callbackMu_);
  if (onError_) onError_(status);
}

void H264Decoder::decodeOnQueue(const std::vector<uint8_t>& bytes, bool isKeyframe,
                                uint32_t timestampMs, bool show) {
  if (bytes.size() > kMaxAccessUnitBytes) return;
  const auto units = splitAnnexB(bytes);

  if (isKeyframe) {
    std::span<const uint8_t> sps, pps;
    for (const auto& u : units) {
      if (sps.empty() && nalType(u) == kNalSPS) sps = u;
      if (pps.empty() && nalType(u) == kNalPPS) pps = u;
    }
    const bool same = std::equal(sps.begin(), sps.end(), lastSPS_.begin(), lastSPS_.end()) &&
                      std::equal(pps.begin(), pps.end(), lastPPS_.begin(), lastPPS_.end());
    if (!sps.empty() && !pps.empty() && !(same && hasFormat_)) {
      lastSPS_.assign(sps.begin(), sps.end());
      lastPPS_.assign(pps.begin(), pps.end());
      hasFormat_ = true;
      dropSession();
    }
  }
  if (!hasFormat_) return;
  if (!session_) createSession();
  if (!session_) return;

  std::vector<uint8_t> sample;
  sample.reserve(bytes.size() + 16);
  for (const auto& u : units) {
    const uint8_t type = nalType(u);
    if (type == kNalSlice || type == kNalIdrSlice) appendNal(sample, u);
  }
  if (sample.empty()) return;

  uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  SBufferInfo info{};
  const DECODING_STATE state =
      session_->DecodeFrameNoDelay(sample.data(), static_cast<int>(sample.size()), planes, &info);
  if ((state & kCallFailureStates) != 0) {
    std::printf("[H264Decoder] decode failed: %d\n", static_cast<int>(state));
    std::fflush(stdout);
    reportError(static_cast<int32_t>(state));
    return;
  }
  if (state != dsErrorFree || info.iBufferStatus != 1 || !show) return;
  deliver(info, planes, timestampMs);
}

void H264Decoder::createSession() {
  ISVCDecoder* dec = nullptr;
  long rc = WelsCreateDecoder(&dec);
  if (rc == 0 && dec != nullptr) {
    int traceLevel = WELS_LOG_ERROR;
    dec->SetOption(DECODER_OPTION_TRACE_LEVEL, &traceLevel);
    SDecodingParam p{};
    p.eEcActiveIdc = ERROR_CON_DISABLE;
    p.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
    rc = dec->Initialize(&p);
    if (rc == 0) {
      // The parameter sets go in first; every later call carries slices only.
      std::vector<uint8_t> sets;
      appendNal(sets, lastSPS_);
      appendNal(sets, lastPPS_);
      uint8_t* planes[3] = {nullptr, nullptr, nullptr};
      SBufferInfo info{};
      rc = dec->DecodeFrameNoDelay(sets.data(), static_cast<int>(sets.size()), planes, &info);
      if (rc != 0) dec->Uninitialize();
    }
    if (rc != 0) {
      WelsDestroyDecoder(dec);
      dec = nullptr;
    }
  }
  if (dec == nullptr) {
    const auto status = static_cast<int32_t>(rc != 0 ? rc : -1);
    std::printf("[H264Decoder] VTDecompressionSessionCreate failed: %d\n", status);
    std::fflush(stdout);
    reportError(status);
    return;
  }
  session_ = dec;
  ++sessionsCreated_;
}

void H264Decoder::dropSession() {
  if (!session_) return;
  session_->Uninitialize();
  WelsDestroyDecoder(session_);
  session_ = nullptr;
}

void H264Decoder::deliver(const SBufferInfo& info, const uint8_t* const planes[3],
                          uint32_t timestampMs) {
  const SSysMEMBuffer& buf = info.UsrData.sSystemBuffer;
  const I420Planes picture{buf.iWidth, buf.iHeight,    planes[0],     planes[1],
                           planes[2],  buf.iStride[0], buf.iStride[1]};
  if (!picture.valid()) return;
  // Nobody shows the pictures (no view attached yet, or it went): nothing is
  // copied.
  std::lock_guard lk(callbackMu_);
  if (onDecoded_) onDecoded_(picture, timestampMs);
}

}  // namespace kandro::media
