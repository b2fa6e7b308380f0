#include "app/speech/language_trial.h"

#include <mutex>
#include <thread>

namespace kandro::speech {

void ConcurrentTrial::finished(const std::string& language, const Result<Recognized>& attempt) {
  if (attempt.ok()) {
    if (!kept_ || attempt->confidence > kept_->recognized.confidence) {
      kept_ = LanguageResult{*attempt, language};
    }
  } else if (firstError_.ok()) {
    firstError_ = attempt.error();
  }
}

TrialOutcome ConcurrentTrial::outcome() const {
  if (kept_) return {kept_, Error()};
  return {std::nullopt, firstError_};
}

TrialOutcome recognizeBest(const SpeechEngine& engine, const std::string& audioPath,
                           const std::vector<std::string>& languages, bool mayLeaveDevice,
                           const SpeechProgress& progress) {
  if (engine.triesLanguagesFreely()) {
    std::optional<LanguageResult> kept;
    for (const std::string& language : languages) {
      Result<Recognized> attempt = engine.recognize(audioPath, language, mayLeaveDevice, progress);
      if (!attempt.ok()) return {std::nullopt, attempt.error()};
      if (!kept || attempt->confidence > kept->recognized.confidence) {
        kept = LanguageResult{std::move(attempt).value(), language};
      }
    }
    return {kept, Error()};
  }
  std::mutex mu;
  ConcurrentTrial trial;
  {
    std::vector<std::jthread> attempts;
    attempts.reserve(languages.size());
    for (const std::string& language : languages) {
      attempts.emplace_back([&, language] {
        const Result<Recognized> attempt =
            engine.recognize(audioPath, language, mayLeaveDevice, progress);
        std::lock_guard lock(mu);
        trial.finished(language, attempt);
      });
    }
  }  // joins every attempt
  return trial.outcome();
}

}  // namespace kandro::speech
