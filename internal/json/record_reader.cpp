#include "internal/json/record_reader.h"

namespace kandro::json::rec {

namespace {

bool startsWithByteOrderMark(std::string_view text) { return text.starts_with("\xEF\xBB\xBF"); }

}  // namespace

std::optional<Json> parseDocument(std::string_view text, const Limits& limits, std::string& error) {
  if (startsWithByteOrderMark(text)) {
    error = "invalid json: unexpected byte order mark";
    return std::nullopt;
  }
  ParseError refused;
  std::optional<Json> doc = parse(text, limits, &refused);
  if (doc) return doc;
  switch (refused.refusal) {
    case Refusal::kTooDeep:
      error = "invalid json: exceeded max depth";
      break;
    case Refusal::kTooLarge:
      error = "invalid json: document too large";
      break;
    default:
      error = fmt::format("invalid json: {}", refused.detail);
      break;
  }
  return std::nullopt;
}

bool isValidJson(std::string_view text, const Limits& limits) {
  return !startsWithByteOrderMark(text) && accept(text, limits);
}

}  // namespace kandro::json::rec
