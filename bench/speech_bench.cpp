// Voice-to-text on the device: a ten-second spoken passage recorded as an Ogg
// Opus voice note, prepared for recognition and recognized by the pocketsphinx
// engine. The "realtime" counter is seconds of speech per second of work: a
// value of 4 means the note is recognized four times faster than it plays.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "app/speech/pocket_sphinx_speech_engine.h"
#include "app/speech/speech_audio.h"
#include "app/speech/speech_test_support.h"

namespace {

using namespace kandro;

struct Note {
  QTemporaryDir dir;
  QString path;
  std::vector<int16_t> samples;  // prepared, 16 kHz
  double seconds = 0;
};

Note& passage() {
  static Note* note = [] {
    auto* n = new Note;
    n->path = n->dir.filePath("passage.ogg");
    speech::testing::recordVoiceNote(n->path.toStdString(), speech::testing::spoken("passage"));
    n->samples = speech::decodeForSpeech(n->path, "voice").value_or(std::vector<int16_t>{});
    n->seconds = static_cast<double>(n->samples.size()) / speech::kSpeechRate;
    return n;
  }();
  return *note;
}

// The baseline: decoding the note to 16 kHz samples.
void BM_PrepareTenSecondNote(benchmark::State& state) {
  Note& note = passage();
  for (auto _ : state) {
    auto samples = speech::decodeForSpeech(note.path, "voice");
    benchmark::DoNotOptimize(samples);
  }
  state.counters["realtime"] = benchmark::Counter(
      note.seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrepareTenSecondNote)->Unit(benchmark::kMillisecond);

void BM_RecognizeTenSecondNote(benchmark::State& state) {
  Note& note = passage();
  if (note.samples.empty()) {
    state.SkipWithError("the spoken passage could not be prepared");
    return;
  }
  speech::PocketSphinxSpeechEngine engine;
  // The model loads on the first recognition; that is not what is measured.
  if (!engine.recognizeSamples(note.samples).ok()) {
    state.SkipWithError("the speech model is not installed");
    return;
  }
  for (auto _ : state) {
    auto recognized = engine.recognizeSamples(note.samples);
    benchmark::DoNotOptimize(recognized);
  }
  state.counters["audio_s"] = note.seconds;
  state.counters["realtime"] = benchmark::Counter(
      note.seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecognizeTenSecondNote)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
