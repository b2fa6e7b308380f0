// Why a server could not be reached, in words for the person who typed its
// address. The SDK hands a failed dial back as text only (one account per
// transport tried, joined), so the reason is read from that text; the text
// itself belongs in the log and behind a "Details" disclosure, never in the
// sentence on the screen.
//
// Thread safety: pure functions over the app-language bundle; any thread.
#pragma once

#include <string_view>

#include <QString>

namespace kandro::app {

enum class DialFailure {
  hostNotFound,        // no address for the host name
  nothingAnswers,      // the host is there, nothing listens on the port
  certificateRefused,  // the server's certificate failed verification
  noAnswerInTime,      // the attempts ran out of time
  unreachable,         // anything else
};

// The most telling reason in `detail`: a refused certificate means a server
// was found, so it outranks the rest; a refused connection outranks the
// time-outs of the transports that do not get refusals (UDP).
DialFailure classifyDialFailure(std::string_view detail);

// One plain sentence for the reason, in the app's language.
QString dialFailureSentence(DialFailure why);

// "Could not reach the server: " followed by the plain sentence for `detail`.
QString couldNotReachText(std::string_view detail);

}  // namespace kandro::app
