// The one reader of JSON that comes from outside this process: frames and
// bodies from the service or a peer, the SDK's callback documents as the app
// decodes them, files a peer named and stored JSON read back. A document is
// refused before it is parsed when it is larger than the limit's size or
// nests objects and arrays deeper than its depth, so that nothing that later
// walks, copies, compares or writes out a parsed value (all recursive in
// nlohmann::json) can exhaust the stack. Never throws.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kandro::json {

struct Limits {
  // Objects and arrays open at once; a bare scalar is depth 0, `{}` is 1.
  size_t maxDepth;
  size_t maxBytes;
};

// No record of the protocol or of our stored documents nests deeper than a
// dozen levels; the limit leaves ten times that.
inline constexpr size_t kMaxDepth = 128;
// Frames carry at most a few MiB; stored documents of the app stay under this.
inline constexpr Limits kDefaultLimits{kMaxDepth, size_t{16} << 20};
// Documents that carry a whole history or key store (a device hand-over, a
// key backup read back).
inline constexpr Limits kLargeDocumentLimits{kMaxDepth, size_t{512} << 20};

enum class Refusal {
  kNone,
  kTooLarge,
  kTooDeep,
  kMalformed,
};

struct ParseError {
  Refusal refusal = Refusal::kNone;
  // For kMalformed, the parser's own account ("syntax error while parsing
  // value - ..."); for the limits, a short fixed text.
  std::string detail;
};

// The document in `text`; nothing when it is over a limit or is not one JSON
// value. `error`, when given, says why.
std::optional<nlohmann::json> parse(std::string_view text, const Limits& limits = kDefaultLimits,
                                    ParseError* error = nullptr);
std::optional<nlohmann::json> parse(std::span<const uint8_t> bytes,
                                    const Limits& limits = kDefaultLimits,
                                    ParseError* error = nullptr);
// The same, keeping members in document order.
std::optional<nlohmann::ordered_json> parseOrdered(std::string_view text,
                                                   const Limits& limits = kDefaultLimits,
                                                   ParseError* error = nullptr);

// Whether `text` is one JSON value within the limits; parses nothing into a
// document.
bool accept(std::string_view text, const Limits& limits = kDefaultLimits);

// Whether `text` passes the limits (its size and nesting), without checking
// that it is JSON. For readers that parse with another library (Qt's) after
// this check.
bool withinLimits(std::string_view text, const Limits& limits = kDefaultLimits,
                  ParseError* error = nullptr);

// The deepest nesting of objects and arrays in `text`, ignoring brackets
// inside strings. Safe on any bytes, valid JSON or not; iterative.
size_t nestingDepth(std::string_view text);

}  // namespace kandro::json
