// The audio tests' judge of a heard sentence: whole speech scores high also
// when a player shortened its pauses, lost pieces of speech score low.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "app/media/audio/audio_test_support.h"

namespace kandro::media {
namespace {

constexpr size_t kPiece = 960;  // 20 ms at 48 kHz

// The sentence with every `nth` 20 ms piece silenced.
std::vector<float> silencingEvery(std::vector<float> x, size_t nth) {
  for (size_t at = 0; at + kPiece <= x.size(); at += kPiece) {
    if ((at / kPiece) % nth == nth - 1)
      std::fill_n(x.begin() + static_cast<std::ptrdiff_t>(at), kPiece, 0.0f);
  }
  return x;
}

// The sentence with `ms` taken out of each of its `count` quietest 100 ms
// stretches after the first second, as a player taking back delay in pauses.
std::vector<float> pausesShortened(const std::vector<float>& x, size_t count, size_t ms) {
  const size_t stretch = 4800, cut = 48 * ms;
  std::vector<std::pair<double, size_t>> quiet;
  for (size_t at = 48000; at + stretch <= x.size(); at += stretch) {
    double energy = 0;
    for (size_t i = at; i < at + stretch; ++i) energy += static_cast<double>(x[i]) * x[i];
    quiet.emplace_back(energy, at);
  }
  std::sort(quiet.begin(), quiet.end());
  quiet.resize(std::min(count, quiet.size()));
  std::vector<size_t> starts;
  for (const auto& q : quiet) starts.push_back(q.second);
  std::sort(starts.begin(), starts.end());
  std::vector<float> out;
  size_t from = 0;
  for (size_t at : starts) {
    out.insert(out.end(), x.begin() + static_cast<std::ptrdiff_t>(from),
               x.begin() + static_cast<std::ptrdiff_t>(at));
    from = at + cut;
  }
  out.insert(out.end(), x.begin() + static_cast<std::ptrdiff_t>(from), x.end());
  return out;
}

// The sentence `samples` later.
std::vector<float> delayedBy(std::vector<float> x, size_t samples) {
  x.insert(x.begin(), samples, 0.0f);
  return x;
}

TEST(EnvelopeSimilarityTest, ShortenedPausesPassAndLostSpeechDoesNot) {
  const testing::Wav speech = testing::readWav(testing::fixture("speech_48k_mono.wav"));
  ASSERT_FALSE(speech.samples.empty());
  const std::vector<float> lead(24000, 0.0f);  // the recording starts 0.5 s early
  const auto heard = [&](std::vector<float> x) {
    x.insert(x.begin(), lead.begin(), lead.end());
    return x;
  };
  std::vector<float> backwards = speech.samples;
  std::reverse(backwards.begin(), backwards.end());
  std::vector<float> firstHalf(
      speech.samples.begin(),
      speech.samples.begin() + static_cast<std::ptrdiff_t>(speech.samples.size() / 2));
  const struct {
    const char* name;
    std::vector<float> recorded;
    bool whole;
  } cases[] = {
      {"the sentence", heard(speech.samples), true},
      {"40 ms out of one pause", heard(pausesShortened(speech.samples, 1, 40)), true},
      {"20 ms out of each of two pauses", heard(pausesShortened(speech.samples, 2, 20)), true},
      // Shifts finer than the envelope's 10 ms windows: where the recording
      // starts is chance, and the player skips quiet audio 5 ms at a time.
      {"5 ms out of one pause", heard(pausesShortened(speech.samples, 1, 5)), true},
      {"the sentence 5 ms later", heard(delayedBy(speech.samples, 240)), true},
      {"15 ms out of each of three pauses", heard(pausesShortened(speech.samples, 3, 15)), true},
      {"every 20th piece silenced, 5 ms later",
       heard(delayedBy(silencingEvery(speech.samples, 20), 240)), false},
      {"every 20th piece silenced after 5 ms out of one pause",
       heard(silencingEvery(pausesShortened(speech.samples, 1, 5), 20)), false},
      {"every 20th piece silenced", heard(silencingEvery(speech.samples, 20)), false},
      {"every 10th piece silenced", heard(silencingEvery(speech.samples, 10)), false},
      {"the first half only", heard(firstHalf), false},
      {"backwards", heard(backwards), false},
      {"silence", std::vector<float>(speech.samples.size() + lead.size(), 0.0f), false},
  };
  for (const auto& c : cases) {
    const double s = testing::envelopeSimilarity(c.recorded, speech.samples, 48000, 3.0);
    std::printf("%s: %.4f\n", c.name, s);
    if (c.whole) {
      EXPECT_GT(s, 0.95) << c.name;
    } else {
      EXPECT_LT(s, 0.95) << c.name;
    }
  }
}

}  // namespace
}  // namespace kandro::media
