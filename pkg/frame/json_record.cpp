#include "pkg/frame/json_record_impl.h"

#include <algorithm>

#include "internal/json/json_reader.h"
#include "pkg/frame/codec.h"

namespace kandro::frame {

namespace jsonrec {

// The bounded reader's own size limit stays the floor so that a smaller
// configured payload limit refuses nothing the codec let through.
kandro::json::Limits recordLimits() {
  return {kandro::json::kMaxDepth,
          std::max(kandro::json::kDefaultLimits.maxBytes, static_cast<size_t>(MaxPayloadSize()))};
}

}  // namespace jsonrec

Status PollAnswers::readJson(std::string_view text) {
  std::string parseError;
  std::optional<jsonrec::Json> doc = jsonrec::parseDocument(text, parseError);
  if (!doc)
    return errors::withCauses("frame: decode PollAnswers: " + parseError, {ErrInvalidRecord});
  PollAnswers list;
  if (auto err = kandro::json::rec::read(*doc, text, list)) {
    std::string where = err->path.empty() ? std::string() : err->path + ": ";
    return errors::withCauses(fmt::format("frame: decode PollAnswers: {}{}", where, err->cause),
                              {ErrInvalidRecord});
  }
  *this = std::move(list);
  return okStatus();
}

}  // namespace kandro::frame
