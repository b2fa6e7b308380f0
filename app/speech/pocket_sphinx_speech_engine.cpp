#include "app/speech/pocket_sphinx_speech_engine.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

#include <QString>

#include "app/speech/speech_audio.h"

extern "C" {
#include <pocketsphinx.h>
}

namespace kandro::speech {

namespace {

namespace fs = std::filesystem;

std::string notInstalledText(const std::string& language) {
  return "speech model for " + language + " is not installed (package pocketsphinx-en-us)";
}

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// Silence, sentence marks and fillers ("<sil>", "<s>", "[NOISE]") carry no word.
bool isWord(const char* word) {
  return word != nullptr && word[0] != '\0' && word[0] != '<' && word[0] != '[';
}

}  // namespace

struct PocketSphinxSpeechEngine::Decoder {
  struct Free {
    void operator()(ps_decoder_t* d) const { ps_free(d); }
  };

  std::mutex mu;
  std::unique_ptr<ps_decoder_t, Free> ps;
  std::string loadError;  // why loading failed; loading is tried once
  bool tried = false;
};

PocketSphinxSpeechEngine::PocketSphinxSpeechEngine(std::string modelFolder)
    : modelFolder_(std::move(modelFolder)), decoder_(std::make_shared<Decoder>()) {}

PocketSphinxSpeechEngine::~PocketSphinxSpeechEngine() = default;

bool PocketSphinxSpeechEngine::installed() const {
  std::error_code ec;
  const fs::path root(modelFolder_);
  return fs::is_regular_file(root / "en-us" / "mdef", ec) &&
         fs::is_regular_file(root / "en-us" / "means", ec) &&
         fs::is_regular_file(root / "en-us.lm.bin", ec) &&
         fs::is_regular_file(root / "cmudict-en-us.dict", ec);
}

std::vector<std::string> PocketSphinxSpeechEngine::supportedLocales() const { return {kLanguage}; }

LanguageReadiness PocketSphinxSpeechEngine::readiness(const std::string& language) const {
  return language == kLanguage && installed() ? LanguageReadiness::ready
                                              : LanguageReadiness::needsDownload;
}

Status PocketSphinxSpeechEngine::download(const std::string& language,
                                          const SpeechProgress&) const {
  if (language == kLanguage && installed()) return okStatus();
  return errors::make(notInstalledText(language));
}

Result<Recognized> PocketSphinxSpeechEngine::recognize(const std::string& audioPath,
                                                       const std::string& language, bool,
                                                       const SpeechProgress&) const {
  if (language != kLanguage || !installed()) {
    return SpeechFailure::make(SpeechFailure::Kind::failed, notInstalledText(language));
  }
  const auto samples = readSpeechWav(QString::fromStdString(audioPath));
  if (!samples) return SpeechFailure::make(SpeechFailure::Kind::failed, "unreadable audio");
  return recognizeSamples(*samples);
}

Result<Recognized> PocketSphinxSpeechEngine::recognizeSamples(
    const std::vector<int16_t>& samples) const {
  std::lock_guard lock(decoder_->mu);
  if (!decoder_->tried) {
    decoder_->tried = true;
    const std::string hmm = modelFolder_ + "/en-us";
    const std::string lm = modelFolder_ + "/en-us.lm.bin";
    const std::string dict = modelFolder_ + "/cmudict-en-us.dict";
    // Word posteriors need the lattice's best path; the library's log goes
    // nowhere (failures are reported here).
    cmd_ln_t* config =
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                    dict.c_str(), "-bestpath", "yes", "-logfn", "/dev/null", nullptr);
    if (config == nullptr) {
      decoder_->loadError = "speech model could not be configured";
    } else {
      decoder_->ps.reset(ps_init(config));
      cmd_ln_free_r(config);
      if (!decoder_->ps) decoder_->loadError = "speech model could not be loaded";
    }
  }
  ps_decoder_t* ps = decoder_->ps.get();
  if (ps == nullptr) return SpeechFailure::make(SpeechFailure::Kind::failed, decoder_->loadError);

  if (ps_start_utt(ps) < 0) {
    return SpeechFailure::make(SpeechFailure::Kind::failed, "recognition could not start");
  }
  if (!samples.empty() && ps_process_raw(ps, samples.data(), samples.size(), FALSE, TRUE) < 0) {
    ps_end_utt(ps);
    return SpeechFailure::make(SpeechFailure::Kind::failed, "recognition failed");
  }
  if (ps_end_utt(ps) < 0) {
    return SpeechFailure::make(SpeechFailure::Kind::failed, "recognition failed");
  }
  Recognized out;
  int32 score = 0;
  if (const char* hyp = ps_get_hyp(ps, &score)) out.text = trimmed(hyp);
  double sum = 0;
  int count = 0;
  logmath_t* lmath = ps_get_logmath(ps);
  for (ps_seg_t* seg = ps_seg_iter(ps); seg != nullptr; seg = ps_seg_next(seg)) {
    if (!isWord(ps_seg_word(seg))) continue;
    int32 ascr = 0, lscr = 0, lback = 0;
    const double p = logmath_exp(lmath, ps_seg_prob(seg, &ascr, &lscr, &lback));
    sum += std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0;
    ++count;
  }
  out.confidence = count > 0 ? sum / count : 0.0;
  return out;
}

}  // namespace kandro::speech
