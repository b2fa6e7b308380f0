// Test helpers of the speech tests: a scripted engine, voice notes recorded
// through the app's recorder, and the spoken fixtures made at build time.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/media/audio/audio_test_support.h"
#include "app/media/audio/hand_audio_devices.h"
#include "app/notes/voice_recorder.h"
#include "app/speech/speech_engine.h"

namespace kandro::speech::testing {

// A gate an engine call waits at until the test opens it.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// An engine whose answers the test scripts per language.
class ScriptedEngine final : public SpeechEngine {
 public:
  struct Step {
    double progress = 0;   // reported before waiting at `gate`
    Gate* gate = nullptr;  // not owned
  };

  bool freely = true;
  std::optional<int> limit;
  std::vector<std::string> locales{"en-US"};
  std::map<std::string, Result<Recognized>> answers;
  std::map<std::string, LanguageReadiness> readinessOf;
  std::vector<Step> stepsBeforeAnswer;  // run by every recognition
  Error downloadError;
  Gate* downloadGate = nullptr;

  std::vector<std::string> supportedLocales() const override {
    std::lock_guard lock(mu_);
    ++supportedCalls_;
    return locales;
  }
  std::optional<int> languageLimit() const override { return limit; }
  LanguageReadiness readiness(const std::string& language) const override {
    const auto it = readinessOf.find(language);
    return it == readinessOf.end() ? LanguageReadiness::ready : it->second;
  }
  Status download(const std::string& language, const SpeechProgress& progress) const override {
    {
      std::lock_guard lock(mu_);
      downloads_.push_back(language);
    }
    progress(0.5);
    if (downloadGate) downloadGate->wait();
    return downloadError;
  }
  void release(const std::string& language) const override {
    std::lock_guard lock(mu_);
    released_.push_back(language);
  }
  bool triesLanguagesFreely() const override { return freely; }
  Result<Recognized> recognize(const std::string& audioPath, const std::string& language,
                               bool mayLeaveDevice, const SpeechProgress& progress) const override {
    {
      std::lock_guard lock(mu_);
      calls_.push_back({audioPath, language, mayLeaveDevice});
    }
    for (const Step& step : stepsBeforeAnswer) {
      progress(step.progress);
      if (step.gate) step.gate->wait();
    }
    const auto it = answers.find(language);
    if (it == answers.end()) return SpeechFailure::make(SpeechFailure::Kind::unsupported);
    return it->second;
  }

  struct Call {
    std::string audio;
    std::string language;
    bool mayLeaveDevice = false;
  };
  std::vector<Call> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::vector<std::string> released() const {
    std::lock_guard lock(mu_);
    return released_;
  }
  std::vector<std::string> downloads() const {
    std::lock_guard lock(mu_);
    return downloads_;
  }
  int supportedCalls() const {
    std::lock_guard lock(mu_);
    return supportedCalls_;
  }

 private:
  mutable std::mutex mu_;
  mutable std::vector<Call> calls_;
  mutable std::vector<std::string> released_;
  mutable std::vector<std::string> downloads_;
  mutable int supportedCalls_ = 0;
};

// Records `samples` (48 kHz mono) through the app's voice recorder into an
// Ogg Opus note at `path`, in 100 ms buffers as a microphone delivers them.
inline bool recordVoiceNote(const std::string& path, const std::vector<float>& samples) {
  media::testing::HandMicrophone* mic = nullptr;
  notes::VoiceRecorder recorder({[&mic] {
    auto m = std::make_unique<media::testing::HandMicrophone>();
    mic = m.get();
    return std::unique_ptr<media::AudioInput>(std::move(m));
  }});
  if (!recorder.start(path).ok()) return false;
  for (size_t at = 0; at < samples.size(); at += 4800) {
    mic->speak(std::vector<float>(
        samples.begin() + static_cast<std::ptrdiff_t>(at),
        samples.begin() + static_cast<std::ptrdiff_t>(std::min(at + 4800, samples.size()))));
  }
  return recorder.stop().has_value();
}

// A spoken fixture (48 kHz mono, 16-bit) as float samples.
inline std::vector<float> spoken(const char* stem) {
  return media::testing::readWav(std::string(KANDRO_SPEECH_TESTDATA) + "/" + stem + ".wav").samples;
}

}  // namespace kandro::speech::testing
