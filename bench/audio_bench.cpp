// Speed of the call audio path over 60 s of speech (the spoken test sentence
// repeated): Opus encoding and decoding as multiples of real time on one core
// (the thread's CPU time against the 60 s of audio), and the jitter buffer's
// turns per second next to a plain in-order decode of the same packets
// measured in the same run, so the cost of the playout queue and pacing shows
// as the ratio between the two.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <vector>

#include "app/media/audio/audio_capture_engine.h"
#include "app/media/audio/audio_jitter_core.h"
#include "app/media/audio/audio_test_support.h"
#include "app/media/audio/opus_codec.h"

namespace kandro::media {
namespace {

constexpr double kSeconds = 60.0;
constexpr int kFrame = 960;

double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

const std::vector<int16_t>& speech60s() {
  static const std::vector<int16_t> pcm = [] {
    const auto wav = testing::readWav(testing::fixture("speech_48k_mono.wav"));
    const std::vector<int16_t> once = testing::toPcm16(wav.samples);
    if (once.empty()) std::abort();
    std::vector<int16_t> out;
    const auto total = static_cast<size_t>(kSeconds * 48000);
    while (out.size() < total) out.insert(out.end(), once.begin(), once.end());
    out.resize(total);
    return out;
  }();
  return pcm;
}

std::unique_ptr<OpusEncoder> callEncoder() {
  auto enc = OpusEncoder::create(48000, 1);
  if (!enc) std::abort();
  opus_encoder_ctl_int(enc->handle(), OPUS_SET_COMPLEXITY_REQUEST,
                       AudioCaptureEngine::kEncoderComplexity);
  opus_encoder_ctl_int(enc->handle(), OPUS_SET_BITRATE_REQUEST, 24000);
  opus_encoder_ctl_int(enc->handle(), OPUS_SET_INBAND_FEC_REQUEST, 1);
  opus_encoder_ctl_int(enc->handle(), OPUS_SET_PACKET_LOSS_PERC_REQUEST, 5);
  return enc;
}

std::vector<std::vector<uint8_t>> encodeAll(OpusEncoder& enc) {
  const auto& pcm = speech60s();
  std::vector<std::vector<uint8_t>> packets;
  packets.reserve(pcm.size() / kFrame);
  for (size_t at = 0; at + kFrame <= pcm.size(); at += kFrame) {
    std::vector<uint8_t> p(4096);
    const int n = opus_encode(enc.handle(), pcm.data() + at, kFrame, p.data(), 4096);
    if (n <= 0) std::abort();
    p.resize(static_cast<size_t>(n));
    packets.push_back(std::move(p));
  }
  return packets;
}

const std::vector<std::vector<uint8_t>>& packets60s() {
  static const auto packets = [] {
    auto enc = callEncoder();
    return encodeAll(*enc);
  }();
  return packets;
}

void reportRealtime(benchmark::State& state, double cpu) {
  state.counters["x_realtime"] = kSeconds * static_cast<double>(state.iterations()) / cpu;
}

void BM_OpusEncode60sSpeech(benchmark::State& state) {
  (void)speech60s();
  double cpu = 0;
  for (auto _ : state) {
    auto enc = callEncoder();
    const double start = cpuSeconds();
    benchmark::DoNotOptimize(encodeAll(*enc));
    cpu += cpuSeconds() - start;
  }
  reportRealtime(state, cpu);
}
BENCHMARK(BM_OpusEncode60sSpeech)->Unit(benchmark::kMillisecond);

// Decodes every packet in order; the baseline of the jitter buffer below.
double plainDecode() {
  auto dec = OpusDecoder::create(48000, 1);
  size_t samples = 0;
  for (const auto& p : packets60s())
    samples += dec->decode(std::span<const uint8_t>(p), kFrame)->size();
  benchmark::DoNotOptimize(samples);
  return static_cast<double>(samples);
}

void BM_OpusDecode60sSpeech(benchmark::State& state) {
  (void)packets60s();
  double cpu = 0;
  for (auto _ : state) {
    const double start = cpuSeconds();
    plainDecode();
    cpu += cpuSeconds() - start;
  }
  reportRealtime(state, cpu);
}
BENCHMARK(BM_OpusDecode60sSpeech)->Unit(benchmark::kMillisecond);

// One 60 s call through the jitter buffer: a packet pushed every 20 ms, a
// fire every 10 ms, one decoded frame per turn.
void BM_JitterBufferTurns(benchmark::State& state) {
  const auto& packets = packets60s();
  double cpu = 0, baseline = 0;
  int64_t turns = 0;
  for (auto _ : state) {
    size_t frames = 0;
    AudioJitterCore core(OpusDecoder::create(48000, 1), [&](PcmFrame f) { frames += f.size(); });
    const double start = cpuSeconds();
    for (uint32_t k = 0; k < packets.size(); ++k) {
      const double now = 20.0 * k;
      core.push(k, packets[k], now);
      core.fire(now);
      core.fire(now + 10.0);
    }
    cpu += cpuSeconds() - start;
    turns += core.pacer().turnsTaken();
    benchmark::DoNotOptimize(frames);
    const double baseStart = cpuSeconds();
    plainDecode();
    baseline += cpuSeconds() - baseStart;
  }
  const double turnsPerSecond = static_cast<double>(turns) / cpu;
  const double plainPerSecond =
      static_cast<double>(packets.size()) * static_cast<double>(state.iterations()) / baseline;
  state.counters["turns_per_s"] = turnsPerSecond;
  state.counters["plain_decodes_per_s"] = plainPerSecond;
  state.counters["x_plain_decode"] = turnsPerSecond / plainPerSecond;
}
BENCHMARK(BM_JitterBufferTurns)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kandro::media
