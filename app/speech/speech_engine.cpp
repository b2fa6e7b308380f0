#include "app/speech/speech_engine.h"

#include <memory>

namespace kandro::speech {

Error SpeechFailure::make(Kind kind, std::string text) {
  return Error(std::make_shared<const SpeechFailure>(kind, std::move(text)));
}

std::string SpeechFailure::message() const {
  switch (kind_) {
    case Kind::failed:
      return "speech: failed: " + text_;
    case Kind::needsConsent:
      return "speech: needs consent";
    case Kind::notAuthorized:
      return "speech: not authorized";
    case Kind::unsupported:
      return "speech: unsupported";
  }
  return "speech: failed";
}

const SpeechFailure* speechFailureOf(const Error& err) { return errors::as<SpeechFailure>(err); }

}  // namespace kandro::speech
