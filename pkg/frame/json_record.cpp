#include "pkg/frame/json_record_impl.h"

namespace kandro::frame {

namespace jsonrec {

namespace {

// The JSON library skips a leading byte order mark; the service's decoder
// refuses it, and a raw value that kept one would corrupt the document
// around it.
bool startsWithByteOrderMark(std::string_view text) { return text.starts_with("\xEF\xBB\xBF"); }

}  // namespace

std::optional<Json> parseDocument(std::string_view text, std::string& error) {
  if (startsWithByteOrderMark(text)) {
    error = "invalid json: unexpected byte order mark";
    return std::nullopt;
  }
  if (jsonNestingDepth(text) > kMaxNestingDepth) {
    error = "invalid json: exceeded max depth";
    return std::nullopt;
  }
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " prefix.
    std::string_view what = e.what();
    if (auto pos = what.find("] "); pos != std::string_view::npos) what.remove_prefix(pos + 2);
    error = fmt::format("invalid json: {}", what);
    return std::nullopt;
  }
}

bool isValidJson(std::string_view text) {
  return !startsWithByteOrderMark(text) && jsonNestingDepth(text) <= kMaxNestingDepth &&
         Json::accept(text);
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
