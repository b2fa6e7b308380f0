#include "internal/json/json_scan.h"

#include "internal/json/json_reader.h"

namespace kandro::json {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skipSpace(std::string_view t, size_t& i) {
  while (i < t.size() && isSpace(t[i])) ++i;
}

// Moves `i` past the string that starts at t[i] (a '"').
void skipString(std::string_view t, size_t& i) {
  ++i;
  while (i < t.size() && t[i] != '"') {
    if (t[i] == '\\') ++i;
    ++i;
  }
  ++i;
}

// The text of the value that starts at t[i] (after white space); moves `i`
// past it. Iterative, so deep input cannot exhaust the stack.
std::string_view scanValue(std::string_view t, size_t& i) {
  skipSpace(t, i);
  const size_t start = i;
  if (i >= t.size()) return {};
  if (t[i] == '"') {
    skipString(t, i);
  } else if (t[i] == '{' || t[i] == '[') {
    size_t depth = 0;
    do {
      char c = t[i];
      if (c == '"') {
        skipString(t, i);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') --depth;
      ++i;
    } while (depth > 0 && i < t.size());
  } else {
    while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && !isSpace(t[i])) ++i;
  }
  return t.substr(start, std::min(i, t.size()) - start);
}

std::string decodeKey(std::string_view token) {
  if (token.size() >= 2 && token.find('\\') == std::string_view::npos) {
    return std::string(token.substr(1, token.size() - 2));
  }
  // The token is a string of a document that has been parsed already.
  const auto key = kandro::json::parse(token);
  return key && key->is_string() ? key->get<std::string>() : std::string();
}

}  // namespace

std::vector<std::pair<std::string, std::string_view>> jsonObjectMembers(std::string_view t) {
  std::vector<std::pair<std::string, std::string_view>> out;
  size_t i = 0;
  skipSpace(t, i);
  ++i;  // '{'
  while (true) {
    skipSpace(t, i);
    if (i >= t.size() || t[i] == '}') break;
    if (t[i] == ',') {
      ++i;
      continue;
    }
    std::string_view keyToken = scanValue(t, i);
    skipSpace(t, i);
    ++i;  // ':'
    std::string_view value = scanValue(t, i);
    out.emplace_back(decodeKey(keyToken), value);
  }
  return out;
}

std::vector<std::string_view> jsonArrayElements(std::string_view t) {
  std::vector<std::string_view> out;
  size_t i = 0;
  skipSpace(t, i);
  ++i;  // '['
  while (true) {
    skipSpace(t, i);
    if (i >= t.size() || t[i] == ']') break;
    if (t[i] == ',') {
      ++i;
      continue;
    }
    out.push_back(scanValue(t, i));
  }
  return out;
}

}  // namespace kandro::json
