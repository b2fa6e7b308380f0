#include "internal/logger/log_scrub.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kandro::logger {

namespace {

// Secret keys in their joined lower-case form.
constexpr std::array<std::string_view, 28> kSecretKeys{
    "token",           "accesstoken",   "refreshtoken", "resumetoken",
    "xresumetoken",    "voiptoken",     "devicetoken",  "devicetokenhex",
    "voiptokenhex",    "sessiontoken",  "jwt",          "confirmationtoken",
    "redeemtoken",     "recoverytoken", "password",     "newpassword",
    "oldpassword",     "codeword",      "newcodeword",  "codewordauth",
    "newcodewordauth", "codewordproof", "proof",        "devicesecret",
    "secret",          "authorization", "bearer",       "apikey"};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isKeyChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// Where a value without quotes ends.
bool endsBareValue(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '&' || c == ';' ||
         c == '}' || c == ']' || c == '"' || c == '\\';
}

bool startsWithWord(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

// The secret value found at a key: [start, end) is replaced.
struct Span {
  size_t start;
  size_t end;
};

size_t skipSpaces(std::string_view t, size_t i) {
  while (i < t.size() && isSpace(t[i])) ++i;
  return i;
}

// The end of a bare value starting at `i`.
size_t bareEnd(std::string_view t, size_t i) {
  while (i < t.size() && !endsBareValue(t[i])) ++i;
  return i;
}

// A "Bearer " prefix at `i` is kept: the credential after it is the secret.
size_t afterBearer(std::string_view t, size_t i, size_t end) {
  if (startsWithWord(t, i, "bearer") && i + 6 < end && isSpace(t[i + 6])) {
    return skipSpaces(t, i + 6);
  }
  return i;
}

// The closing quote `quote` ("\"" or "\\\"") of a string whose text starts
// at `i`; npos when it does not close.
size_t closingQuote(std::string_view t, size_t i, std::string_view quote) {
  if (quote.size() == 2) return t.find(quote, i);
  for (; i < t.size(); ++i) {
    if (t[i] == '\\') {
      ++i;
    } else if (t[i] == '"') {
      return i;
    }
  }
  return std::string_view::npos;
}

// A secret key at `at` (possibly quoted) followed by its value.
std::optional<Span> secretAt(std::string_view t, size_t at) {
  std::string_view quote;
  if (t[at] == '"') {
    quote = t.substr(at, 1);
  } else if (t.substr(at, 2) == "\\\"") {
    quote = t.substr(at, 2);
  } else if (at > 0 && isKeyChar(t[at - 1])) {
    return std::nullopt;
  }
  size_t i = at + quote.size();
  const size_t keyStart = i;
  while (i < t.size() && isKeyChar(t[i])) ++i;
  if (i == keyStart || !isSecretKey(t.substr(keyStart, i - keyStart))) return std::nullopt;
  if (!quote.empty()) {
    if (t.substr(i, quote.size()) != quote) return std::nullopt;
    i += quote.size();
  }
  i = skipSpaces(t, i);
  if (i >= t.size() || (t[i] != ':' && t[i] != '=')) return std::nullopt;
  i = skipSpaces(t, i + 1);
  if (i >= t.size()) return std::nullopt;
  // A quoted value: "..." (or \"...\" inside an escaped document).
  std::string_view valueQuote;
  if (t[i] == '"') {
    valueQuote = t.substr(i, 1);
  } else if (t.substr(i, 2) == "\\\"") {
    valueQuote = t.substr(i, 2);
  }
  if (!valueQuote.empty()) {
    const size_t start = i + valueQuote.size();
    size_t end = closingQuote(t, start, valueQuote);
    if (end == std::string_view::npos) end = t.size();
    return Span{afterBearer(t, start, end), end};
  }
  if (t[i] == '{' || t[i] == '[') return std::nullopt;
  size_t start = afterBearer(t, i, t.size());
  return Span{start, bareEnd(t, start)};
}

// Whether a word after "token" in running text looks like a credential
// rather than like a word of the sentence ("token expired"): it holds a
// digit or a character that joins the parts of a token.
bool looksLikeCredential(std::string_view v) {
  return std::any_of(v.begin(), v.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '=' || c == '/' ||
           c == '+';
  });
}

// "token X" in running text (an error text that names the token it
// refused): the span of X, quoted or bare.
std::optional<Span> freeTokenAt(std::string_view t, size_t at) {
  if ((at > 0 && isKeyChar(t[at - 1])) || !startsWithWord(t, at, "token")) return std::nullopt;
  if (at + 5 >= t.size() || !isSpace(t[at + 5])) return std::nullopt;
  const size_t i = skipSpaces(t, at + 5);
  if (i >= t.size()) return std::nullopt;
  if (t[i] == '"' || t[i] == '\'') {
    const size_t end = t.find(t[i], i + 1);
    if (end == std::string_view::npos || end == i + 1) return std::nullopt;
    return Span{i + 1, end};
  }
  const size_t end = bareEnd(t, i);
  // A sentence's full stop or colon after the token is not part of it.
  size_t trimmed = end;
  while (trimmed > i && (t[trimmed - 1] == '.' || t[trimmed - 1] == ':')) --trimmed;
  if (trimmed == i || !looksLikeCredential(t.substr(i, trimmed - i))) return std::nullopt;
  return Span{i, trimmed};
}

}  // namespace

bool isSecretKey(std::string_view key) {
  std::string joined;
  joined.reserve(key.size());
  for (char c : key) {
    if (c != '_' && c != '-') joined.push_back(lower(c));
  }
  return std::find(kSecretKeys.begin(), kSecretKeys.end(), joined) != kSecretKeys.end();
}

std::string scrubSecrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    std::optional<Span> secret;
    if (isKeyChar(text[i]) || text[i] == '"' || text[i] == '\\') secret = secretAt(text, i);
    if (!secret && isKeyChar(text[i])) secret = freeTokenAt(text, i);
    if (secret && secret->end > secret->start) {
      out.append(text.substr(i, secret->start - i));
      out.append(kRedacted);
      i = secret->end;
      continue;
    }
    // "Bearer X" outside any key=value form.
    if ((i == 0 || !isKeyChar(text[i - 1])) && startsWithWord(text, i, "bearer") &&
        i + 7 < text.size() && isSpace(text[i + 6])) {
      const size_t start = skipSpaces(text, i + 6);
      const size_t end = bareEnd(text, start);
      if (end > start) {
        out.append(text.substr(i, start - i));
        out.append(kRedacted);
        i = end;
        continue;
      }
    }
    // Copy the rest of a word in one go, so that a key never starts inside
    // another word.
    if (isKeyChar(text[i])) {
      size_t j = i;
      while (j < text.size() && isKeyChar(text[j])) ++j;
      out.append(text.substr(i, j - i));
      i = j;
      continue;
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

}  // namespace kandro::logger
