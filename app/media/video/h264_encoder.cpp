#include "app/media/video/h264_encoder.h"

#include <fmt/format.h>
#include <wels/codec_api.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "app/media/video/annexb.h"
#include "app/media/video/queue_barrier.h"

namespace kandro::media {
namespace {

constexpr int kBlackFrameWindow = 10;
constexpr int kBlackLumaCeiling = 7;
constexpr int32_t kLowLatencyBelowSide = 540;
constexpr int64_t kBytesPerFrameInterval = 72000;

// Strips the start code openh264 puts in front of every NAL unit.
std::span<const uint8_t> withoutStartCode(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n && p[i] == 0) ++i;
  if (i >= 2 && i < n && p[i] == 1) return {p + i + 1, n - i - 1};
  return {p, n};
}

}  // namespace

DataRateLimits dataRateLimits(int32_t bitrateBps, int32_t fps) {
  DataRateLimits l;
  l.bytesPerWindow = 2 * static_cast<int64_t>(bitrateBps / 8);
  l.windowSeconds = 1.0;
  l.bytesPerFrame = kBytesPerFrameInterval;
  l.frameSeconds = 1.0 / static_cast<double>(std::max(fps, 1));
  return l;
}

EncoderSessionSettings encoderSessionSettings(const VideoConfig& c) {
  EncoderSessionSettings s;
  s.lowLatency = std::min(c.width, c.height) < kLowLatencyBelowSide;
  s.intraPeriod = static_cast<int64_t>(std::trunc(c.keyframeIntervalSeconds)) * c.fps;
  s.limits = dataRateLimits(c.initialBitrateBps, c.fps);
  return s;
}

H264Encoder::H264Encoder(const VideoConfig& config) : config_(config) { createSession(); }

H264Encoder::~H264Encoder() {
  queue_.stop();
  dropSession();
}

void H264Encoder::encode(std::shared_ptr<const I420Frame> frame, int64_t ptsUs) {
  if (!frame) return;
  queue_.schedule(concurrency::Duration::zero(),
                  [this, frame = std::move(frame), ptsUs] { encodeOnQueue(*frame, ptsUs); });
}

void H264Encoder::encode(std::shared_ptr<const CameraPicture> picture, int64_t ptsUs) {
  if (!picture) return;
  queue_.schedule(concurrency::Duration::zero(), [this, picture = std::move(picture), ptsUs] {
    if (!session_) return;
    if (!picture->writeI420(config_.width, config_.height, scaled_)) return;
    encodeOnQueue(scaled_, ptsUs);
  });
}

void H264Encoder::requestKeyframe() {
  queue_.schedule(concurrency::Duration::zero(), [this] { forceNextKeyframe_ = true; });
}

void H264Encoder::setBitrate(int32_t bps) {
  queue_.schedule(concurrency::Duration::zero(), [this, bps] {
    if (!session_) return;
    config_.initialBitrateBps = bps;
    // The one-second window is the closest openh264 has to a data-rate cap;
    // it goes first so that a raised bitrate is not clamped by the old cap.
    SBitrateInfo cap{SPATIAL_LAYER_ALL,
                     static_cast<int>(dataRateLimits(bps, config_.fps).bytesPerWindow * 8)};
    session_->SetOption(ENCODER_OPTION_MAX_BITRATE, &cap);
    SBitrateInfo average{SPATIAL_LAYER_ALL, bps};
    session_->SetOption(ENCODER_OPTION_BITRATE, &average);
  });
}

void H264Encoder::reconfigure(const VideoConfig& config) {
  queue_.schedule(concurrency::Duration::zero(), [this, config] {
    dropSession();
    config_ = config;
    createSession();
  });
}

void H264Encoder::waitIdle() { drainQueue(queue_); }

VideoConfig H264Encoder::config() {
  waitIdle();
  return config_;
}

bool H264Encoder::hasSession() {
  waitIdle();
  return session_ != nullptr;
}

void H264Encoder::log(const std::string& line) {
  if (onLog) onLog("[H264Encoder] " + line);
}

void H264Encoder::fail(const std::string& what, int32_t status) {
  std::printf("[H264Encoder] %s%d\n", what.c_str(), status);
  std::fflush(stdout);
  if (onError) onError(status);
}

void H264Encoder::createSession() {
  const EncoderSessionSettings settings = encoderSessionSettings(config_);
  ISVCEncoder* enc = nullptr;
  int rc = WelsCreateSVCEncoder(&enc);
  if (rc != 0 || enc == nullptr) {
    fail("VTCompressionSessionCreate failed: ", rc != 0 ? rc : -1);
    return;
  }
  int traceLevel = WELS_LOG_ERROR;
  enc->SetOption(ENCODER_OPTION_TRACE_LEVEL, &traceLevel);
  SEncParamExt p{};
  enc->GetDefaultParams(&p);
  p.iUsageType = CAMERA_VIDEO_REAL_TIME;
  p.iPicWidth = config_.width;
  p.iPicHeight = config_.height;
  p.iTargetBitrate = config_.initialBitrateBps;
  p.iMaxBitrate = static_cast<int>(settings.limits.bytesPerWindow * 8);
  p.iRCMode = RC_BITRATE_MODE;
  p.fMaxFrameRate = static_cast<float>(std::max(config_.fps, 1));
  p.uiIntraPeriod = static_cast<unsigned int>(std::max<int64_t>(settings.intraPeriod, 0));
  p.iTemporalLayerNum = 1;
  p.iSpatialLayerNum = 1;
  p.iMultipleThreadIdc = 1;
  p.iEntropyCodingModeFlag = 0;  // CAVLC: Constrained Baseline
  p.iNumRefFrame = 1;
  // Rate control holds the bitrate only when it may skip frames.
  p.bEnableFrameSkip = true;
  // Keyframes only at the interval and when asked.
  p.bEnableSceneChangeDetect = false;
  // One SPS/PPS id for the whole session, so a receiver sees the same
  // parameter sets on every keyframe and keeps its decoder.
  p.eSpsPpsIdStrategy = CONSTANT_ID;
  p.bPrefixNalAddingCtrl = false;
  SSpatialLayerConfig& layer = p.sSpatialLayers[0];
  layer.iVideoWidth = config_.width;
  layer.iVideoHeight = config_.height;
  layer.fFrameRate = p.fMaxFrameRate;
  layer.iSpatialBitrate = p.iTargetBitrate;
  layer.iMaxSpatialBitrate = p.iMaxBitrate;
  layer.uiProfileIdc = PRO_BASELINE;
  layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
  rc = enc->InitializeExt(&p);
  if (rc != 0) {
    WelsDestroySVCEncoder(enc);
    fail("VTCompressionSessionCreate failed: ", rc);
    return;
  }
  int format = videoFormatI420;
  enc->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
  session_ = enc;
  blackFramesToSkip_ = kBlackFrameWindow;
  blackFramesSkipped_ = 0;
  log(fmt::format("session {}x{}, {}", config_.width, config_.height,
                  settings.lowLatency ? "low-latency rate control" : "normal capped rate control"));
}

void H264Encoder::dropSession() {
  if (!session_) return;
  session_->Uninitialize();
  WelsDestroySVCEncoder(session_);
  session_ = nullptr;
}

void H264Encoder::encodeOnQueue(const I420Frame& frame, int64_t ptsUs) {
  if (!session_) return;
  if (blackFramesToSkip_ > 0) {
    if (meanLuma(frame) <= kBlackLumaCeiling) {
      --blackFramesToSkip_;
      ++blackFramesSkipped_;
      return;
    }
    blackFramesToSkip_ = 0;
    if (blackFramesSkipped_ > 0) {
      log(fmt::format("{} black frames skipped after a new session", blackFramesSkipped_));
    }
  }
  if (!frame.valid()) return;
  // A camera frame at the session's size goes to the encoder as it is; only
  // another size is scaled, into one buffer kept for the whole stream (the
  // encoder copies the picture in before EncodeFrame returns).
  const bool resize = frame.width != config_.width || frame.height != config_.height;
  if (resize) scaleI420Into(frame, config_.width, config_.height, scaled_);
  const I420Frame& scaled = resize ? scaled_ : frame;
  SSourcePicture pic{};
  pic.iColorFormat = videoFormatI420;
  pic.iPicWidth = scaled.width;
  pic.iPicHeight = scaled.height;
  pic.iStride[0] = scaled.strideY();
  pic.iStride[1] = pic.iStride[2] = scaled.strideUV();
  pic.pData[0] = const_cast<uint8_t*>(scaled.y());
  pic.pData[1] = const_cast<uint8_t*>(scaled.u());
  pic.pData[2] = const_cast<uint8_t*>(scaled.v());
  pic.uiTimeStamp = ptsUs / 1000;
  if (forceNextKeyframe_) {
    session_->ForceIntraFrame(true);
    forceNextKeyframe_ = false;
  }
  SFrameBSInfo info{};
  const int rc = session_->EncodeFrame(&pic, &info);
  if (rc != cmResultSuccess) {
    fail("encode failed: ", rc);
    return;
  }
  if (info.eFrameType == videoFrameTypeSkip || info.eFrameType == videoFrameTypeInvalid) return;
  const bool keyframe = info.eFrameType == videoFrameTypeIDR;

  std::vector<std::span<const uint8_t>> units;
  for (int l = 0; l < info.iLayerNum; ++l) {
    const SLayerBSInfo& layer = info.sLayerInfo[l];
    const uint8_t* p = layer.pBsBuf;
    for (int n = 0; n < layer.iNalCount; ++n) {
      const auto len = static_cast<size_t>(layer.pNalLengthInByte[n]);
      const auto unit = withoutStartCode(p, len);
      if (!unit.empty()) units.push_back(unit);
      p += len;
    }
  }
  for (const auto& u : units) {
    if (nalType(u) == kNalSPS) lastSPS_.assign(u.begin(), u.end());
    if (nalType(u) == kNalPPS) lastPPS_.assign(u.begin(), u.end());
  }
  std::vector<uint8_t> out;
  size_t total = 8 + lastSPS_.size() + lastPPS_.size();
  for (const auto& u : units) total += 4 + u.size();
  out.reserve(total);
  if (keyframe) {
    const bool leadsWithSets =
        units.size() >= 2 && nalType(units[0]) == kNalSPS && nalType(units[1]) == kNalPPS;
    if (!leadsWithSets) {
      if (lastSPS_.empty() || lastPPS_.empty()) {
        std::printf("[H264Encoder] keyframe without SPS/PPS \u2014 dropping frame\n");
        std::fflush(stdout);
        return;
      }
      appendNal(out, lastSPS_);
      appendNal(out, lastPPS_);
    }
  }
  for (const auto& u : units) appendNal(out, u);
  if (onEncodedFrame) onEncodedFrame(std::move(out), keyframe, ptsUs);
}

}  // namespace kandro::media
