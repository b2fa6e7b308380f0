#include "app/client/dial_failure_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "app/platform/app_language.h"

namespace kandro::app {
namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

template <size_t N>
bool mentionsAny(const std::string& text, const std::array<std::string_view, N>& needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](std::string_view n) { return text.find(n) != std::string::npos; });
}

// Lower-case fragments of the resolver, socket and TLS libraries' own texts.
constexpr std::array<std::string_view, 7> kCertificate = {
    "certificate", "x509",        "ech_certificate", "unknown authority",
    "self signed", "self-signed", "verify failed"};
constexpr std::array<std::string_view, 10> kHostNotFound = {
    "ares_enotfound",       "domain name not found", "dns resolution failed",
    "no such host",         "host not found",        "name or service not known",
    "could not resolve",    "failed to resolve",     "temporary failure in name resolution",
    "no address associated"};
constexpr std::array<std::string_view, 4> kRefused = {"connection refused", "econnrefused",
                                                      "refused", "connection reset"};
constexpr std::array<std::string_view, 5> kTimeout = {"timeout", "timed out", "deadline exceeded",
                                                      "deadline_exceeded", "no recent network"};

}  // namespace

DialFailure classifyDialFailure(std::string_view detail) {
  const std::string text = lowered(detail);
  if (mentionsAny(text, kCertificate)) return DialFailure::certificateRefused;
  if (mentionsAny(text, kHostNotFound)) return DialFailure::hostNotFound;
  if (mentionsAny(text, kRefused)) return DialFailure::nothingAnswers;
  if (mentionsAny(text, kTimeout)) return DialFailure::noAnswerInTime;
  return DialFailure::unreachable;
}

QString dialFailureSentence(DialFailure why) {
  switch (why) {
    case DialFailure::hostNotFound:
      return localizedString("No server has that name — check the server address");
    case DialFailure::nothingAnswers:
      return localizedString("Nothing answers at that address — check the server address and port");
    case DialFailure::certificateRefused:
      return localizedString("The server's certificate was refused");
    case DialFailure::noAnswerInTime:
      return localizedString("The server did not answer in time");
    case DialFailure::unreachable:
      break;
  }
  return localizedString("The server is not reachable");
}

QString couldNotReachText(std::string_view detail) {
  QString text = localizedString("Could not reach the server: %@");
  const auto at = text.indexOf(QLatin1String("%@"));
  if (at >= 0) text.replace(at, 2, dialFailureSentence(classifyDialFailure(detail)));
  return text;
}

}  // namespace kandro::app
