// PocketSphinxSpeechEngine: recognition on the device with pocketsphinx and
// the installed US English model (package pocketsphinx-en-us).
//
// The engine knows one language, en-US. It is `ready` while the model's files
// lie in the model folder and `needsDownload` otherwise; nothing is ever
// fetched, so `download` returns at once when the model is there and fails at
// once when it is not. There is no language limit, and candidate languages
// are tried one after another.
//
// One pocketsphinx decoder is loaded on first recognition and kept for the
// engine's life; recognitions take turns on it. Confidence is the mean of the
// recognized words' posterior probabilities; the text is the best
// hypothesis, trimmed.
//
// Thread safety: every operation may be called from any thread; copies share
// the one decoder, which a mutex guards.
#pragma once

#include <memory>
#include <string>

#include "app/speech/speech_engine.h"

namespace kandro::speech {

class PocketSphinxSpeechEngine final : public SpeechEngine {
 public:
  static constexpr const char* kDefaultModelFolder = "/usr/share/pocketsphinx/model/en-us";
  static constexpr const char* kLanguage = "en-US";

  // `modelFolder` holds "en-us" (the acoustic model), "en-us.lm.bin" and
  // "cmudict-en-us.dict", as the Debian package lays them out.
  explicit PocketSphinxSpeechEngine(std::string modelFolder = kDefaultModelFolder);
  ~PocketSphinxSpeechEngine() override;

  std::vector<std::string> supportedLocales() const override;
  std::optional<int> languageLimit() const override { return std::nullopt; }
  LanguageReadiness readiness(const std::string& language) const override;
  Status download(const std::string& language, const SpeechProgress& progress) const override;
  void release(const std::string&) const override {}
  bool triesLanguagesFreely() const override { return true; }
  Result<Recognized> recognize(const std::string& audioPath, const std::string& language,
                               bool mayLeaveDevice, const SpeechProgress& progress) const override;

  // Recognizes samples already in memory (16 kHz mono); the benchmark's entry.
  Result<Recognized> recognizeSamples(const std::vector<int16_t>& samples) const;

 private:
  struct Decoder;
  bool installed() const;

  std::string modelFolder_;
  std::shared_ptr<Decoder> decoder_;
};

}  // namespace kandro::speech
