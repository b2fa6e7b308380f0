// The language trial: a prepared recording run through the engine in each
// candidate language, keeping the result of the highest confidence.
//
// With an engine that tries languages freely the candidates go one after
// another in list order: a later success replaces the kept one only with a
// strictly higher confidence, and the first error ends the trial with that
// error. Otherwise every candidate runs at once, each on a thread of its own,
// and the finished attempts are taken in the order they finish
// (`ConcurrentTrial`): a kept result beats every error, and of the errors the
// first to finish is the outcome. No candidates give no result without
// calling the engine.
//
// Thread safety: `recognizeBest` blocks until every attempt has ended and
// joins the threads it started; call it off the main thread.
// `ConcurrentTrial` is used under the caller's lock.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/speech/speech_engine.h"

namespace kandro::speech {

struct LanguageResult {
  Recognized recognized;
  std::string language;
  friend bool operator==(const LanguageResult&, const LanguageResult&) = default;
};

// Exactly one of a result, an error, or neither (no result).
struct TrialOutcome {
  std::optional<LanguageResult> result;
  Error error;
};

// The rules of the all-at-once trial over attempts fed in finishing order.
class ConcurrentTrial {
 public:
  void finished(const std::string& language, const Result<Recognized>& attempt);
  TrialOutcome outcome() const;

 private:
  std::optional<LanguageResult> kept_;
  Error firstError_;
};

TrialOutcome recognizeBest(const SpeechEngine& engine, const std::string& audioPath,
                           const std::vector<std::string>& languages, bool mayLeaveDevice,
                           const SpeechProgress& progress);

}  // namespace kandro::speech
