#include "sdk/mobile/redaction.h"

#include <algorithm>
#include <array>

#include "internal/logger/log_scrub.h"

namespace kandro::mobile::logscrub {
namespace {

constexpr std::array<std::string_view, 6> kFileNameKeys{"filename", "file_name", "original_name",
                                                        "path",     "file_path", "name"};

template <size_t N>
bool among(const std::array<std::string_view, N>& keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string fileName(std::string_view value) {
  const size_t slash = value.rfind('/');
  const size_t dot = value.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "file";
  }
  std::string ext(value.substr(dot));
  if (ext.size() < 2 || ext.size() > 9) return "file";
  for (size_t i = 1; i < ext.size(); ++i) {
    char& c = ext[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return "file";
  }
  return "file" + ext;
}

// The end of the JSON string whose opening quote is at `open` (the index of
// its closing quote), or npos when it does not close.
size_t jsonStringEnd(std::string_view s, size_t open) {
  for (size_t i = open + 1; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Replaces the JSON string value of `"key":` and the run of a key=value form
// (for the user id, which is a secret only beside a token).
std::string scrubKey(std::string text, std::string_view key) {
  std::string quoted(1, '"');
  quoted.append(key);
  quoted.push_back('"');
  for (size_t at = text.find(quoted); at != std::string::npos; at = text.find(quoted, at + 1)) {
    size_t i = at + quoted.size();
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size() || text[i] != ':') continue;
    ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size() || text[i] != '"') continue;
    const size_t end = jsonStringEnd(text, i);
    const size_t stop = end == std::string::npos ? text.size() : end;
    text.replace(i + 1, stop - i - 1, kRedacted);
  }
  const std::string assign = std::string(key) + "=";
  for (size_t at = text.find(assign); at != std::string::npos; at = text.find(assign, at + 1)) {
    if (at > 0 && isWordChar(text[at - 1])) continue;
    const size_t start = at + assign.size();
    size_t end = start;
    while (end < text.size() && text[end] != ' ' && text[end] != ',' && text[end] != '&' &&
           text[end] != '\n') {
      ++end;
    }
    if (end > start) text.replace(start, end - start, kRedacted);
  }
  return text;
}

}  // namespace

std::string Field(std::string_view key, std::string_view value) {
  if (key == "hex") return "omitted";
  if (among(kFileNameKeys, key)) return fileName(value);
  if (logger::isSecretKey(key)) return std::string(kRedacted);
  return Text(value);
}

std::string Text(std::string_view text) {
  std::string out = logger::scrubSecrets(text);
  // The AUTH payload repeats the token as its user id.
  if (out != text && out.find("user_id") != std::string::npos) {
    out = scrubKey(std::move(out), "user_id");
  }
  return out;
}

}  // namespace kandro::mobile::logscrub
