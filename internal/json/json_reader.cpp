#include "internal/json/json_reader.h"

#include <algorithm>
#include <limits>

namespace kandro::json {

namespace {

void refuse(ParseError* error, Refusal refusal, std::string detail) {
  if (error) *error = ParseError{refusal, std::move(detail)};
}

// The deepest nesting in `t`, or the first depth past `stopAbove`: the scan
// stops there, so a huge deep document costs no more than its first
// stopAbove + 1 brackets.
size_t deepestUpTo(std::string_view t, size_t stopAbove) {
  size_t depth = 0;
  size_t deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
      if (deepest > stopAbove) break;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// The parser's message without the library's "[json.exception.parse_error.101] "
// prefix.
std::string parserAccount(const nlohmann::json::exception& e) {
  std::string_view what = e.what();
  if (auto pos = what.find("] "); pos != std::string_view::npos) what.remove_prefix(pos + 2);
  return std::string(what);
}

template <typename Json>
std::optional<Json> parseAs(std::string_view text, const Limits& limits, ParseError* error) {
  if (!withinLimits(text, limits, error)) return std::nullopt;
  if (!error) {
    Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return std::nullopt;
    return j;
  }
  try {
    Json j = Json::parse(text);
    *error = ParseError{};
    return j;
  } catch (const nlohmann::json::exception& e) {
    refuse(error, Refusal::kMalformed, parserAccount(e));
    return std::nullopt;
  }
}

}  // namespace

bool withinLimits(std::string_view text, const Limits& limits, ParseError* error) {
  if (text.size() > limits.maxBytes) {
    refuse(error, Refusal::kTooLarge, "document too large");
    return false;
  }
  if (deepestUpTo(text, limits.maxDepth) > limits.maxDepth) {
    refuse(error, Refusal::kTooDeep, "document nested too deep");
    return false;
  }
  if (error) *error = ParseError{};
  return true;
}

std::optional<nlohmann::json> parse(std::string_view text, const Limits& limits,
                                    ParseError* error) {
  return parseAs<nlohmann::json>(text, limits, error);
}

std::optional<nlohmann::json> parse(std::span<const uint8_t> bytes, const Limits& limits,
                                    ParseError* error) {
  return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), limits,
               error);
}

std::optional<nlohmann::ordered_json> parseOrdered(std::string_view text, const Limits& limits,
                                                   ParseError* error) {
  return parseAs<nlohmann::ordered_json>(text, limits, error);
}

bool accept(std::string_view text, const Limits& limits) {
  return withinLimits(text, limits) && nlohmann::json::accept(text);
}

size_t nestingDepth(std::string_view t) {
  return deepestUpTo(t, std::numeric_limits<size_t>::max());
}

}  // namespace kandro::json
