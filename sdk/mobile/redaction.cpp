#include "sdk/mobile/redaction.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "internal/logger/log_scrub.h"
#include "pkg/e2ee/labels.h"

namespace kandro::mobile::logscrub {
namespace {

// Field keys (compared without case, '_' or '-') whose values are key
// material or codes that hand it over: this device's identity record and its
// seeds, and device-link codes.
constexpr std::array<std::string_view, 7> kKeyMaterialKeys{
    "identity", "accountseed", "sigseed", "kem", "seed", "linkcode", "backupsecret"};

// Members of an embedded JSON document whose whole value (string, object or
// array) is hidden: the secret members of an identity record and the record
// itself.
constexpr std::array<std::string_view, 8> kKeyMaterialMembers{
    "identity", "account_seed", "sig_seed", "kem", "seed", "backup", "backup_next", "restored"};

// The members of a call payload that may be logged: what names the call and
// its state, never its keys, descriptions or text.
constexpr std::array<std::string_view, 12> kCallPayloadMembers{
    "call_id", "caller_id", "callee_id", "room_id", "kind", "reason",
    "status",  "state",     "stream_id", "type",    "mode", "e2e"};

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

std::string normalised(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '_' || c == '-') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

// The end (one past) of the JSON value that starts at `i`: a string, an
// object or array (brackets matched outside strings), or a bare scalar.
size_t jsonValueEnd(std::string_view s, size_t i) {
  if (s[i] == '"') {
    const size_t end = jsonStringEnd(s, i);
    return end == std::string_view::npos ? s.size() : end + 1;
  }
  if (s[i] == '{' || s[i] == '[') {
    int depth = 0;
    for (size_t j = i; j < s.size(); ++j) {
      if (s[j] == '"') {
        j = jsonStringEnd(s, j);
        if (j == std::string_view::npos) return s.size();
      } else if (s[j] == '{' || s[j] == '[') {
        ++depth;
      } else if ((s[j] == '}' || s[j] == ']') && --depth == 0) {
        return j + 1;
      }
    }
    return s.size();
  }
  size_t j = i;
  while (j < s.size() && s[j] != ',' && s[j] != '}' && s[j] != ']' && s[j] != ' ') ++j;
  return j;
}

// Replaces the whole value of every `"key":` member with "[redacted]".
std::string scrubMember(std::string text, std::string_view key) {
  const std::string quoted = "\"" + std::string(key) + "\"";
  for (size_t at = text.find(quoted); at != std::string::npos; at = text.find(quoted, at + 1)) {
    size_t i = at + quoted.size();
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size() || text[i] != ':') continue;
    ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    const std::string hidden = "\"" + std::string(kRedacted) + "\"";
    text.replace(i, jsonValueEnd(text, i) - i, hidden);
  }
  return text;
}

// Every device-link code (its fixed prefix and the rest of the word) becomes
// "[redacted]".
std::string scrubLinkCodes(std::string text) {
  const std::string_view prefix = e2ee::labels::kLinkCodePrefix;
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
    size_t end = at + prefix.size();
    while (end < text.size() && text[end] != ' ' && text[end] != '"' && text[end] != '\\' &&
           text[end] != ',' && text[end] != '\n') {
      ++end;
    }
    text.replace(at, end - at, kRedacted);
  }
  return text;
}

// A call frame's payload without its body: an object keeps its identifying
// scalar members, every other member reads "omitted"; anything that is not a
// JSON object is "omitted" whole.
std::string callPayload(std::string_view value) {
  const auto doc = kandro::json::parseOrdered(value);
  if (!doc || !doc->is_object()) return "omitted";
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [k, v] : doc->items()) {
    const bool shown = among(kCallPayloadMembers, k) && (v.is_primitive() && !v.is_null());
    out[k] = shown ? v : nlohmann::ordered_json("omitted");
  }
  return Text(out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

std::string Field(std::string_view key, std::string_view value) {
  if (key == "hex") return "omitted";
  if (among(kFileNameKeys, key)) return fileName(value);
  if (key == "payload") return callPayload(value);
  if (logger::isSecretKey(key) || among(kKeyMaterialKeys, normalised(key))) {
    return std::string(kRedacted);
  }
  return Text(value);
}

std::string Text(std::string_view text) {
  std::string out = logger::scrubSecrets(text);
  // The AUTH payload repeats the token as its user id.
  if (out != text && out.find("user_id") != std::string::npos) {
    out = scrubKey(std::move(out), "user_id");
  }
  for (std::string_view member : kKeyMaterialMembers) {
    if (out.find(member) != std::string::npos) out = scrubMember(std::move(out), member);
  }
  return scrubLinkCodes(std::move(out));
}

}  // namespace kandro::mobile::logscrub
