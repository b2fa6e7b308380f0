#include "app/notes/voice_recorder.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <opus/opus.h>

#include "app/media/audio/audio_capture_engine.h"
#include "app/media/audio/capture_resampler.h"
#include "app/media/audio/ogg_opus_writer.h"
#include "app/media/audio/opus_codec.h"
#include "internal/concurrency/serial_queue.h"

namespace kandro::notes {

namespace {

// A double as the platform renders it by default: a whole number keeps one
// decimal ("0.0", "44100.0").
std::string doubleText(double d) {
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
    return fmt::format("{:.1f}", d);
  return fmt::format("{}", d);
}

}  // namespace

std::string VoiceNoInput::describe(const media::AudioFormat& format) {
  return fmt::format("input {} Hz {} ch", doubleText(format.sampleRate), format.channels);
}

// What the encoding queue owns. Blocks on the queue reach `state` through a
// raw pointer: the queue is declared after it, so it runs its last blocks and
// joins before the state goes.
struct VoiceRecorder::Shared {
  struct State {
    std::unique_ptr<media::OpusEncoder> encoder;
    std::unique_ptr<media::OggOpusWriter> writer;
    std::vector<int16_t> pending;
    std::vector<float> levels;
    int64_t inputSamples = 0;
    int64_t preSkip = 0;
    std::function<void(float)> onLevel;

    // One packet of the 960 samples at the front of `pending`; nothing when
    // the encoder yields none.
    std::optional<media::Bytes> encodeFront() {
      media::Bytes packet(kPacketBytes, 0);
      const int n = opus_encode(encoder->handle(), pending.data(), static_cast<int>(kFrameSamples),
                                packet.data(), static_cast<opus_int32>(kPacketBytes));
      if (n <= 0) return std::nullopt;
      packet.resize(static_cast<size_t>(n));
      return packet;
    }

    void encode(std::vector<int16_t> samples) {
      if (!writer || !encoder) return;
      pending.insert(pending.end(), samples.begin(), samples.end());
      inputSamples += static_cast<int64_t>(samples.size());
      while (pending.size() >= kFrameSamples) {
        double sum = 0;
        for (size_t i = 0; i < kFrameSamples; ++i) {
          const double x = pending[i] / 32768.0;
          sum += x * x;
        }
        const auto level = static_cast<float>(std::sqrt(sum / static_cast<double>(kFrameSamples)));
        levels.push_back(level);
        if (onLevel) onLevel(std::min(level * 4.0f, 1.0f));
        if (auto packet = encodeFront()) (void)writer->append(*packet, kFrameSamples);
        pending.erase(pending.begin(), pending.begin() + kFrameSamples);
      }
    }

    std::optional<VoiceRecording> finish() {
      if (!writer || !encoder || inputSamples <= 0) {
        writer.reset();
        return std::nullopt;
      }
      const int64_t goal = inputSamples + preSkip;
      int64_t count = writer->samplesWritten();
      while (count < goal) {
        pending.resize(kFrameSamples, 0);
        auto packet = encodeFront();
        pending.clear();
        if (!packet) break;
        const int64_t samples = std::min<int64_t>(goal - count, kFrameSamples);
        (void)writer->append(*packet, samples);  // a failed page stays pending for finish()
        count += samples;
      }
      (void)writer->finish();  // nothing more can be done for a file that cannot be closed
      writer.reset();
      return VoiceRecording{inputSamples * 1000 / static_cast<int64_t>(kSampleRate),
                            voiceLevels(levels)};
    }
  };

  State state;
  concurrency::SerialQueue queue;
};

VoiceRecorder::VoiceRecorder(Deps deps)
    : deps_(std::move(deps)), shared_(std::make_shared<Shared>()) {}

VoiceRecorder::~VoiceRecorder() {
  if (input_) input_->removeTap();
}

void VoiceRecorder::endCapture() {
  if (input_) input_->removeTap();
}

Status VoiceRecorder::start(const std::filesystem::path& path) {
  endCapture();
  input_ = deps_.makeInput ? deps_.makeInput() : nullptr;
  const media::AudioFormat format = input_ ? input_->inputFormat() : media::AudioFormat{};
  if (!(format.sampleRate > 0) || format.channels == 0) {
    return Error(std::make_shared<VoiceNoInput>(VoiceNoInput::describe(format)));
  }

  std::unique_ptr<media::OpusEncoder> encoder = media::OpusEncoder::create(kSampleRate, 1);
  if (!encoder) return ErrVoiceUnreadable;
  (void)media::opus_encoder_ctl_int(encoder->handle(), OPUS_SET_BITRATE_REQUEST, kBitrate);
  (void)media::opus_encoder_ctl_int(encoder->handle(), OPUS_SET_VBR_REQUEST, 1);
  opus_int32 lookahead = -1;
  const int asked = media::opus_encoder_ctl_int(encoder->handle(), OPUS_GET_LOOKAHEAD_REQUEST,
                                                reinterpret_cast<intptr_t>(&lookahead));
  const int preSkip = asked >= 0 && lookahead >= 0 ? lookahead : kFallbackPreSkip;
  auto writer = media::OggOpusWriter::create(path, preSkip, 1);
  if (!writer.ok()) return writer.error();
  shared_->queue.sync([&, state = &shared_->state] {
    state->preSkip = preSkip;
    state->encoder = std::move(encoder);
    state->writer = std::move(*writer);
    state->pending.clear();
    state->levels.clear();
    state->inputSamples = 0;
    state->onLevel = onLevel;
  });

  // The tap owns the converter; it is used on the input's thread only.
  std::shared_ptr<media::CaptureResampler> converter = media::CaptureResampler::create(format);
  std::weak_ptr<Shared> weak = shared_;
  input_->installTap(kTapBufferFrames, [weak, converter](const media::AudioBufferView& view) {
    auto shared = weak.lock();
    if (!shared || !converter) return;
    std::optional<media::AudioBuffer> copy = media::copyPCMBuffer(view);
    if (!copy) return;
    std::optional<std::vector<float>> mono = converter->convert(*copy);
    if (!mono || mono->empty()) return;
    std::vector<int16_t> samples(mono->size());
    std::transform(mono->begin(), mono->end(), samples.begin(), media::pcm16FromFloat);
    shared->queue.async([state = &shared->state, samples = std::move(samples)]() mutable {
      state->encode(std::move(samples));
    });
  });
  if (auto failure = input_->startError()) return errors::make(*failure);
  return okStatus();
}

std::optional<VoiceRecording> VoiceRecorder::stop() {
  endCapture();
  std::optional<VoiceRecording> result;
  shared_->queue.sync([&, state = &shared_->state] { result = state->finish(); });
  return result;
}

void VoiceRecorder::cancel(const std::filesystem::path& path) {
  endCapture();
  shared_->queue.sync([state = &shared_->state] {
    if (state->writer) (void)state->writer->finish();
    state->writer.reset();
  });
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace kandro::notes
