#include "pkg/frame/json_record_impl.h"

#include <algorithm>

#include "internal/json/json_reader.h"
#include "pkg/frame/codec.h"

namespace kandro::frame {

namespace jsonrec {

namespace {

// The JSON library skips a leading byte order mark; the service's decoder
// refuses it, and a raw value that kept one would corrupt the document
// around it.
bool startsWithByteOrderMark(std::string_view text) { return text.starts_with("\xEF\xBB\xBF"); }

// A record is at most one frame payload; the reader's own size limit stays
// the floor so that a smaller configured payload limit refuses nothing the
// codec let through.
kandro::json::Limits recordLimits() {
  return {kandro::json::kMaxDepth,
          std::max(kandro::json::kDefaultLimits.maxBytes, static_cast<size_t>(MaxPayloadSize()))};
}

}  // namespace

std::optional<Json> parseDocument(std::string_view text, std::string& error) {
  if (startsWithByteOrderMark(text)) {
    error = "invalid json: unexpected byte order mark";
    return std::nullopt;
  }
  kandro::json::ParseError refused;
  std::optional<Json> doc = kandro::json::parse(text, recordLimits(), &refused);
  if (doc) return doc;
  switch (refused.refusal) {
    case kandro::json::Refusal::kTooDeep:
      error = "invalid json: exceeded max depth";
      break;
    case kandro::json::Refusal::kTooLarge:
      error = "invalid json: document too large";
      break;
    default:
      error = fmt::format("invalid json: {}", refused.detail);
      break;
  }
  return std::nullopt;
}

bool isValidJson(std::string_view text) {
  return !startsWithByteOrderMark(text) && kandro::json::accept(text, recordLimits());
}

}  // namespace jsonrec

Status PollAnswers::readJson(std::string_view text) {
  std::string parseError;
  std::optional<jsonrec::Json> doc = jsonrec::parseDocument(text, parseError);
  if (!doc)
    return errors::withCauses("frame: decode PollAnswers: " + parseError, {ErrInvalidRecord});
  PollAnswers list;
  if (auto err = jsonrec::Codec<PollAnswers>::read(*doc, text, list)) {
    std::string where = err->path.empty() ? std::string() : err->path + ": ";
    return errors::withCauses(fmt::format("frame: decode PollAnswers: {}{}", where, err->cause),
                              {ErrInvalidRecord});
  }
  *this = std::move(list);
  return okStatus();
}

}  // namespace kandro::frame
