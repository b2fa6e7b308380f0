// The records of sealed media: the media record of an item whose stored copy
// is sealed under a file key (SealedMedia), the app's request to forward a
// stored item (MediaForward), and the media message bodies built from them.
//
// A SealedMedia carries every key of the media record at its own level,
// followed by "key" (the 32-byte file key as unpadded base64url text) and
// "name". An item sent in the clear has no key.
//
// Thread safety: plain values and stateless functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/frame/json_record.h"
#include "pkg/frame/records_events.h"

namespace kandro::client {

// The size of a file key.
inline constexpr size_t kFileKeySize = 32;

struct SealedMedia : frame::MessageMediaEvent {
  std::string Key{};  // unpadded base64url text; empty for an item sent in the clear
  std::string Name{};

  static constexpr std::string_view kJsonName = "SealedMedia";
  static constexpr auto jsonFields() {
    using R = SealedMedia;
    return std::tuple{frame::embedded<frame::MessageMediaEvent>(), frame::omitEmpty("key", &R::Key),
                      frame::omitEmpty("name", &R::Name)};
  }
  bool operator==(const SealedMedia&) const = default;
};

struct MediaForward {
  SealedMedia Media{};
  std::string From{};
  bool ToChannel = false;

  static constexpr std::string_view kJsonName = "MediaForward";
  static constexpr auto jsonFields() {
    using R = MediaForward;
    return std::tuple{frame::always("media", &R::Media), frame::omitEmpty("from", &R::From),
                      frame::omitEmpty("to_channel", &R::ToChannel)};
  }
  bool operator==(const MediaForward&) const = default;
};

// The key's bytes; "e2ee: malformed data" when the text is not unpadded
// base64url.
Result<std::vector<uint8_t>> decodeFileKey(std::string_view text);

// Media types whose sealed items may be forwarded; plain items may be
// forwarded for the same types except "file".
bool isSealedMediaType(std::string_view type);
bool isPlainForwardType(std::string_view type);

// The body of a media message, {"media": R}: the sealed record with its key
// and name, or only the media keys of a plain item.
Result<std::string> sealedMediaBody(const SealedMedia& media);
Result<std::string> plainMediaBody(const frame::MessageMediaEvent& media);

}  // namespace kandro::client
