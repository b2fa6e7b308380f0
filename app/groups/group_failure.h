// The failure of a group operation and the sentence shown for its reason.
//
// Thread safety: a plain value and a pure function (the language bundle is
// read under its own lock); safe from any thread.
#pragma once

#include <optional>
#include <string>

#include <QString>

namespace kandro::groups {

// The reason of a failed group operation exactly as the reply carried it
// (empty when it had none). Callers show failureText(reason).
struct GroupFailure {
  std::string reason;
};

// The sentence for a failure reason: a known reason gives its sentence in
// the app's language (English when the language has no entry); an empty or
// absent reason gives "The request failed. Try again."; any other reason is
// shown as received with its first character upper-cased.
QString failureText(const std::optional<std::string>& reason);

}  // namespace kandro::groups
