// The speech engine behind transcription: one interface over the recognizer
// of this platform, and the records that cross it.
//
// Every language that crosses the interface is a BCP-47 tag ("en-US").
// Recognition reads a prepared audio file (16-bit mono WAV at 16 kHz, see
// speech_audio.h) and answers one `Recognized` or an error that carries a
// `SpeechFailure`.
//
// Thread safety: engines are immutable after construction; every operation
// may be called from any thread except the main thread, which must never wait
// for one (recognition takes seconds). Progress callbacks run on the calling
// thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "internal/errors/error.h"
#include "internal/errors/result.h"

namespace kandro::speech {

enum class LanguageReadiness {
  ready,          // recognizable on this device now
  needsDownload,  // recognizable once its model is in place
  throughApple,   // only a remote service could recognize it (never here)
};

struct Recognized {
  std::string text;
  // The mean of the confidences attached to the recognized pieces; exactly 0
  // when none were attached.
  double confidence = 0;
  friend bool operator==(const Recognized&, const Recognized&) = default;
};

// The error value of a failed recognition. Two failures are equal when their
// kinds are equal and, for `failed`, their texts too. Find it in an Error
// with errors::as<SpeechFailure>.
class SpeechFailure final : public ErrorValue {
 public:
  enum class Kind { failed, needsConsent, notAuthorized, unsupported };

  SpeechFailure(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  static Error make(Kind kind, std::string text = {});

  Kind kind() const { return kind_; }
  // The platform's description of a `failed` recognition; empty otherwise.
  const std::string& text() const { return text_; }
  std::string message() const override;

  friend bool operator==(const SpeechFailure& a, const SpeechFailure& b) {
    return a.kind_ == b.kind_ && (a.kind_ != Kind::failed || a.text_ == b.text_);
  }

 private:
  Kind kind_;
  std::string text_;
};

// The failure an error carries, or none when it carries no SpeechFailure.
const SpeechFailure* speechFailureOf(const Error& err);

using SpeechProgress = std::function<void(double fraction)>;

class SpeechEngine {
 public:
  virtual ~SpeechEngine() = default;

  // Every language the engine can recognize, without duplicates.
  virtual std::vector<std::string> supportedLocales() const = 0;
  // The most languages the user may keep at once; none: no limit.
  virtual std::optional<int> languageLimit() const = 0;
  // Never fails and changes nothing.
  virtual LanguageReadiness readiness(const std::string& language) const = 0;
  // Makes the language recognizable on the device, reporting fractions of
  // 0 to 1 while it fetches; returns at once when the model is in place.
  virtual Status download(const std::string& language, const SpeechProgress& progress) const = 0;
  // Gives back what `download` reserved; never fails.
  virtual void release(const std::string& language) const = 0;
  // True: candidate languages are tried one after another, the first error
  // ending the trial; false: all at once (see language_trial.h).
  virtual bool triesLanguagesFreely() const = 0;
  // Recognizes the whole prepared audio file in `language`. Errors carry a
  // SpeechFailure.
  virtual Result<Recognized> recognize(const std::string& audioPath, const std::string& language,
                                       bool mayLeaveDevice,
                                       const SpeechProgress& progress) const = 0;
};

}  // namespace kandro::speech
