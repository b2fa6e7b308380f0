#include "sdk/client/files/sealed_media_record.h"

#include <array>

#include "pkg/e2ee/bytes.h"
#include "pkg/frame/json_record_impl.h"

namespace kandro::client {

namespace {

// The body {"media": R} with R written by its own record table.
template <typename R>
struct MediaBody {
  R Media{};
  static constexpr std::string_view kJsonName = "MediaBody";
  static constexpr auto jsonFields() {
    return std::tuple{frame::always("media", &MediaBody::Media)};
  }
};

}  // namespace

Result<std::vector<uint8_t>> decodeFileKey(std::string_view text) {
  return e2ee::base64UrlDecode(text);
}

bool isSealedMediaType(std::string_view type) { return type == "file" || isPlainForwardType(type); }

bool isPlainForwardType(std::string_view type) {
  static constexpr std::array<std::string_view, 6> kTypes = {"gif",   "photo",   "video",
                                                             "voice", "sticker", "video_note"};
  for (auto t : kTypes) {
    if (t == type) return true;
  }
  return false;
}

Result<std::string> sealedMediaBody(const SealedMedia& media) {
  return frame::encodeJson(MediaBody<SealedMedia>{media});
}

Result<std::string> plainMediaBody(const frame::MessageMediaEvent& media) {
  return frame::encodeJson(MediaBody<frame::MessageMediaEvent>{media});
}

}  // namespace kandro::client
