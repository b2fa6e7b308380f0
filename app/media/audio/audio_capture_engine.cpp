#include "app/media/audio/audio_capture_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

namespace kandro::media {

namespace {

const char* yesNo(bool b) { return b ? "true" : "false"; }

std::string formatText(const AudioFormat& f) {
  return fmt::format("{}Hz/{}ch float32", f.sampleRate, f.channels);
}

bool isTarget(const AudioFormat& f) {
  return f.sampleRate == kCaptureSampleRate && f.channels == 1;
}

}  // namespace

int16_t pcm16FromFloat(float x) {
  if (std::isnan(x)) return 0;
  if (x > 1.0f) return 32767;
  return static_cast<int16_t>(static_cast<double>(std::max(x, -1.0f)) * 32767.0);
}

std::string toString(RecordPermission p) {
  switch (p) {
    case RecordPermission::granted:
      return "granted";
    case RecordPermission::denied:
      return "denied";
    case RecordPermission::undetermined:
      return "undetermined";
    case RecordPermission::restricted:
      return "restricted";
  }
  return "unknown";
}

std::string toString(const AudioCaptureEngine::State& s) {
  if (const auto* c = std::get_if<AudioCaptureEngine::Capturing>(&s)) {
    return fmt::format("capturing(streamID: {}, pts: {})", c->streamID, c->pts);
  }
  if (const auto* p = std::get_if<AudioCaptureEngine::Paused>(&s)) {
    return fmt::format("paused(streamID: {}, pts: {})", p->streamID, p->pts);
  }
  return "idle";
}

std::optional<AudioBuffer> copyPCMBuffer(const AudioBufferView& source) {
  if (source.format.channels <= 0) return std::nullopt;
  AudioBuffer out;
  out.format = source.format;
  if (source.data == nullptr) {
    out.hasData = false;
    return out;
  }
  out.samples.assign(source.data,
                     source.data + source.frames * static_cast<size_t>(source.format.channels));
  return out;
}

AudioCaptureEngine::AudioCaptureEngine(Deps deps)
    : deps_(std::move(deps)), clock_(deps_.clock != nullptr ? *deps_.clock : systemClock_) {}

AudioCaptureEngine::~AudioCaptureEngine() {
  if (input_ != nullptr) input_->removeTap();
}

void AudioCaptureEngine::log(const std::string& line) {
  const std::string full = "[AudioCaptureEngine] " + line;
  std::printf("%s\n", full.c_str());
  std::fflush(stdout);
  if (logHandler) logHandler(full);
}

void AudioCaptureEngine::setState(State s) {
  if (s == state_) return;
  state_ = std::move(s);
  if (onStateChanged) onStateChanged(state_);
}

void AudioCaptureEngine::start(uint32_t streamID, std::shared_ptr<CallMediaPort> client,
                               AudioInput* input, std::function<void()> completion) {
  if (!std::holds_alternative<Idle>(state_)) return;
  client_ = std::move(client);

  const RecordPermission permission = deps_.permission->current();
  if (permission == RecordPermission::denied) {
    log("microphone permission DENIED \u2014 check Settings > Kandro > Microphone");
    return;
  }
  if (permission == RecordPermission::undetermined) {
    std::weak_ptr<int> alive = alive_;
    OwnerQueue queue = deps_.ownerQueue;
    deps_.permission->request([this, alive, queue, streamID, input, completion](bool granted) {
      queue([this, alive, streamID, input, completion, granted] {
        if (alive.expired()) return;
        if (granted) {
          start(streamID, client_, input, completion);
        } else {
          log("microphone permission DENIED by user");
        }
      });
    });
    return;
  }
  if (permission != RecordPermission::granted) {
    log("microphone permission unknown state: " + toString(permission));
    return;
  }

  std::shared_ptr<OpusEncoder> encoder = OpusEncoder::create(kCaptureSampleRate, 1);
  rateControl_.restart();
  if (!encoder) return;
  opus_encoder_ctl_int(encoder->handle(), OPUS_SET_COMPLEXITY_REQUEST, kEncoderComplexity);
  opusEncoder_ = std::move(encoder);

  input_ = input;
  inputFormat_ = input_->inputFormat();
  configureCapturePath(*inputFormat_);
  installTap();
  ptsBaseTimeMs_.reset();
  setState(Capturing{streamID, 0});
  if (completion) completion();
}

void AudioCaptureEngine::configureCapturePath(const AudioFormat& f) {
  resampler_.reset();
  if (!isTarget(f)) resampler_ = CaptureResampler::create(f);
  if (!resampler_) {
    log(
        fmt::format("capture path: direct on engine.inputNode (native={}Hz/{}ch already matches "
                    "target)",
                    f.sampleRate, f.channels));
    return;
  }
  log(
      fmt::format("capture path: RESAMPLE via AVAudioConverter (native={}Hz/{}ch, target={:.1f}Hz/"
                  "{}ch \u2014 sample-rate preference not honored on this device/route)",
                  f.sampleRate, f.channels, kCaptureSampleRate, 1));
}

void AudioCaptureEngine::refreshInputFormat() {
  const AudioFormat f = input_->inputFormat();
  if (inputFormat_ && *inputFormat_ == f) return;
  inputFormat_ = f;
  configureCapturePath(f);
}

void AudioCaptureEngine::installTap() {
  std::weak_ptr<int> alive = alive_;
  std::shared_ptr<OpusEncoder> encoder = opusEncoder_;
  OwnerQueue queue = deps_.ownerQueue;
  // On the input's capture thread: gather and hand over one frame's worth at
  // a time, nothing more. A reinstalled tap goes on with the batch of the one
  // it replaces (the same encoder), so a part frame neither is lost nor
  // holds every later frame back.
  if (!tapBatch_) {
    tapBatch_ = std::make_shared<TapBatch>(
        static_cast<double>(kFrameSamples) / kCaptureSampleRate,
        [this, alive, encoder, queue](AudioBuffer buffer) {
          queue([this, alive, encoder, buffer = std::move(buffer)]() mutable {
            if (!alive.expired()) process(std::move(buffer), encoder);
          });
        });
  }
  std::shared_ptr<TapBatch> batch = tapBatch_;
  input_->installTap(kTapBufferFrames, [this, alive, batch, queue](const AudioBufferView& view) {
    if (batch->add(view)) return;
    queue([this, alive, format = view.format, frames = view.frames] {
      if (alive.expired()) return;
      log(
          fmt::format("DIAG: copyBuffer failed \u2014 format={} frameLength={}, dropping this tap "
                      "buffer",
                      formatText(format), frames));
    });
  });
}

void AudioCaptureEngine::removeTap(bool keepGathered) {
  if (input_ != nullptr) input_->removeTap();
  if (!keepGathered) tapBatch_.reset();
}

void AudioCaptureEngine::stop() {
  if (input_ == nullptr) return;
  removeTap(false);
  resampler_.reset();
  input_ = nullptr;
  opusEncoder_.reset();
  pcmAccumulator_.clear();
  setState(Idle{});
  client_.reset();
  didLogFirstTapBuffer_ = false;
  didLogFirstSentFrame_ = false;
  didLogFirstConvertSuccess_ = false;
  encodeFailureLogCount_ = 0;
  if (silence_.warned() && onSustainedSilenceStateChanged) {
    onSustainedSilenceStateChanged(false);
  }
  silence_.reset();
  lastMicDiagnosticLogAt_ = 0;
  sizeSummary_.reset();
}

void AudioCaptureEngine::pauseTap() {
  const auto* c = std::get_if<Capturing>(&state_);
  if (c == nullptr) return;
  const Paused paused{c->streamID, c->pts};
  removeTap(false);
  pcmAccumulator_.clear();
  setState(paused);
}

void AudioCaptureEngine::resumeTap() {
  const auto* p = std::get_if<Paused>(&state_);
  if (p == nullptr || input_ == nullptr) return;
  const uint32_t stream = p->streamID;
  refreshInputFormat();
  if (opusEncoder_) installTap();
  setState(Capturing{stream, 0});
}

void AudioCaptureEngine::reinstallTap() {
  if (!std::holds_alternative<Capturing>(state_) || input_ == nullptr) return;
  removeTap(true);
  refreshInputFormat();
  if (opusEncoder_) installTap();
}

void AudioCaptureEngine::setTargetBitrateBitsPerSecond(int32_t bps) {
  targetBitrate_ = bps;
  if (opusEncoder_ && opusEncoder_->handle() != nullptr) {
    opus_encoder_ctl_int(opusEncoder_->handle(), OPUS_SET_BITRATE_REQUEST, bps);
  }
  if (client_) client_->setAudioBitrateRange(bps);
  rateControl_.forgetCeiling();
}

void AudioCaptureEngine::process(AudioBuffer buffer, const std::shared_ptr<OpusEncoder>& encoder) {
  if (resampler_) {
    std::optional<std::vector<float>> converted = resampler_->convert(buffer);
    if (!converted) return;
    buffer.format = {kCaptureSampleRate, 1};
    buffer.samples = std::move(*converted);
    buffer.hasData = true;
  }
  if (onTapTick) onTapTick();
  if (!didLogFirstTapBuffer_) {
    didLogFirstTapBuffer_ = true;
    const AudioFormat in = inputFormat_.value_or(AudioFormat{});
    log(fmt::format(
        "first tap buffer received: frameLength={}, state={}, inputFormat={}/{}ch, "
        "bufferFormat={}/{}ch/interleaved={}/commonFormat=float32",
        buffer.frames(), toString(state_), in.sampleRate, in.channels, buffer.format.sampleRate,
        buffer.format.channels, yesNo(buffer.format.channels > 1)));
  }
  if (!std::holds_alternative<Capturing>(state_)) {
    log("DIAG: tap buffer dropped \u2014 state is not .capturing: " + toString(state_));
    return;
  }
  logMicHealth(buffer);
  if (!isTarget(buffer.format)) {
    log(
        fmt::format("DIAG: capture tap delivered unexpected format sampleRate={} ch={} "
                    "interleaved={} commonFormat=float32 \u2014 expected {:.1f}Hz/{}ch "
                    "float32-planar, dropping this buffer",
                    buffer.format.sampleRate, buffer.format.channels,
                    yesNo(buffer.format.channels > 1), kCaptureSampleRate, 1));
    return;
  }
  if (!buffer.hasData) {
    log("DIAG: buffer.floatChannelData is nil despite matching format \u2014 buffer has no float "
        "channel data");
    return;
  }
  // Straight into the accumulator: the new samples are its tail.
  const size_t before = pcmAccumulator_.size();
  pcmAccumulator_.resize(before + buffer.samples.size());
  std::transform(buffer.samples.begin(), buffer.samples.end(),
                 pcmAccumulator_.begin() + static_cast<std::ptrdiff_t>(before), pcm16FromFloat);
  const std::span<const int16_t> samples(pcmAccumulator_.data() + before, buffer.samples.size());
  if (!didLogFirstConvertSuccess_) {
    didLogFirstConvertSuccess_ = true;
    int peak = 0;
    for (size_t i = 0; i < std::min<size_t>(samples.size(), kFrameSamples); ++i) {
      peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    }
    log(
        fmt::format("capture tap: frameCount={}, peakAbsSample(first 960)={} (0 here with a live "
                    "mic means this path is broken again)",
                    samples.size(), peak));
  }
  if (samples.empty()) {
    log(fmt::format("DIAG: newSamples is empty, frameLength was {}", buffer.frames()));
    return;
  }
  size_t used = 0;
  // A frame may stop the capture (through a callback): check before each one.
  while (pcmAccumulator_.size() - used >= kFrameSamples &&
         std::holds_alternative<Capturing>(state_)) {
    encodeFrame(pcmAccumulator_.data() + used, encoder);
    used += kFrameSamples;
  }
  pcmAccumulator_.erase(pcmAccumulator_.begin(),
                        pcmAccumulator_.begin() +
                            static_cast<std::ptrdiff_t>(std::min(used, pcmAccumulator_.size())));
}

void AudioCaptureEngine::encodeFrame(const int16_t* samples,
                                     const std::shared_ptr<OpusEncoder>& encoder) {
  if (rateControl_.countFrame()) rateControl_.poll(client_.get(), opusEncoder_, targetBitrate_);
  // One packet buffer for the run: each frame's bytes are sent before the next.
  std::vector<uint8_t>& packet = packet_;
  packet.resize(kPacketBytes);
  int n = 0;
  if (encoder && encoder->handle() != nullptr) {
    n = opus_encode(encoder->handle(), samples, static_cast<int>(kFrameSamples), packet.data(),
                    static_cast<opus_int32>(kPacketBytes));
  }
  if (n <= 0) {
    if (encodeFailureLogCount_ < kEncodeFailureLines) {
      ++encodeFailureLogCount_;
      log(fmt::format("DIAG: encoder.encode returned nil (chunk.count={}, failure #{})",
                      kFrameSamples, encodeFailureLogCount_));
    }
    return;
  }
  packet.resize(static_cast<size_t>(n));

  const double now = clock_.nowMs();
  if (!ptsBaseTimeMs_) ptsBaseTimeMs_ = now;
  const double elapsed = std::floor(now - *ptsBaseTimeMs_);
  const auto pts = static_cast<uint32_t>(std::clamp(elapsed, 0.0, 4294967295.0));
  const auto& capturing = std::get<Capturing>(state_);

  if (!didLogFirstSentFrame_) {
    didLogFirstSentFrame_ = true;
    std::string actual = "unknown";
    opus_int32 bitrate = 0;
    if (encoder && encoder->handle() != nullptr &&
        opus_encoder_ctl_int(encoder->handle(), OPUS_GET_BITRATE_REQUEST,
                             reinterpret_cast<intptr_t>(&bitrate)) == OPUS_OK) {
      actual = std::to_string(bitrate);
    }
    log(fmt::format(
        "sending first encoded audio frame: streamID={}, bytes={}, client={}, "
        "requestedBitrate={}, actualEncoderBitrate={}",
        capturing.streamID, packet.size(), client_ ? "set" : "NIL", targetBitrate_, actual));
  }

  const auto size = static_cast<int64_t>(packet.size());
  if (sizeSummary_.add(size)) {
    log(sizeSummary_.line());
    sizeSummary_.reset();
  }

  const uint32_t stream = capturing.streamID;
  if (CaptureSilenceWatch::nearEmpty(size)) {
    if (silence_.countNearEmpty()) {
      log(
          fmt::format("WARNING: {} consecutive near-empty Opus frames (streamID={}) \u2014 mic "
                      "capture path is very likely producing silence despite live input",
                      silence_.run(), stream));
      if (onSustainedSilenceStateChanged) onSustainedSilenceStateChanged(true);
    }
  } else {
    if (silence_.warned()) {
      log(
          fmt::format("mic capture recovered after {} consecutive near-empty Opus frames "
                      "(streamID={})",
                      silence_.run(), stream));
      if (onSustainedSilenceStateChanged) onSustainedSilenceStateChanged(false);
    }
    silence_.reset();
  }

  if (client_) (void)client_->sendAudioFrame(stream, pts, packet);
}

void AudioCaptureEngine::logMicHealth(const AudioBuffer& buffer) {
  const double nowSeconds = clock_.nowMs() / 1000.0;
  if (nowSeconds - lastMicDiagnosticLogAt_ < kMicHealthIntervalSeconds) return;
  lastMicDiagnosticLogAt_ = nowSeconds;
  float peak = 0;
  if (buffer.hasData) {
    const auto channels = static_cast<size_t>(std::max(buffer.format.channels, 1));
    for (size_t i = 0; i < buffer.frames(); ++i) {
      peak = std::max(peak, std::fabs(buffer.samples[i * channels]));
    }
  }
  const double rate = input_ != nullptr ? input_->inputFormat().sampleRate : 0.0;
  log(
      fmt::format("mic health: rawFloatPeak={} inputSampleRate={} resampling={} isInputMuted={} "
                  "isVoiceProcessingInputMuted={} engineRunning={}",
                  peak, rate, yesNo(resampler_ != nullptr), yesNo(deps_.permission->inputMuted()),
                  yesNo(input_ != nullptr && input_->voiceProcessingInputMuted()),
                  yesNo(input_ != nullptr && input_->isRunning())));
}

}  // namespace kandro::media
