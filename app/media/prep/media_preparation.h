// Media preparation: a picked, pasted or dropped picture turned into a file
// in its media folder with the `MediaPayload` that describes it, or refused.
//
//   preparePhoto   -> Media/photo/<id>.jpg    longest side <= 2560, JPEG 0.8, thumb
//   prepareSticker -> Media/sticker/<id>.png  longest side <= 512, PNG, no thumb
//   prepareGIF     -> Media/gif/<id>.gif      the file copied byte for byte, thumb
//
// `w`/`h` are the upright size of the stored picture (the first frame for a
// GIF). Files are written through QSaveFile, so a failed write leaves no
// partial file; the source is never changed. `identifier` is a fresh lower-
// case UUID text chosen by the caller: it names the file and is `fileId`.
//
// Thread safety: no shared state; run off the main thread. Concurrent calls
// are safe when their identifiers differ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <QImage>
#include <QString>

#include "app/store/media_payload.h"

namespace kandro::media {

inline constexpr int kPhotoMaxPixels = 2560;
inline constexpr double kPhotoQuality = 0.8;
inline constexpr int kStickerMaxPixels = 512;
inline constexpr std::size_t kThumbMaxChars = 5600;
inline constexpr std::int64_t kGifMaxBytes = 8'000'000;

struct PreparedMedia {
  QString fileURL;
  store::MediaPayload payload;
};

// Why a picture or video cannot be sent.
struct MediaProcessingError {
  enum class Kind { tooLong, tooLarge, unreadable };
  Kind kind = Kind::unreadable;
  // tooLong: the video's whole seconds; tooLarge: the exported file's bytes.
  std::int64_t seconds = 0;
  std::int64_t bytes = 0;

  static MediaProcessingError tooLong(std::int64_t seconds) { return {Kind::tooLong, seconds, 0}; }
  static MediaProcessingError tooLarge(std::int64_t bytes) { return {Kind::tooLarge, 0, bytes}; }
  static MediaProcessingError unreadable() { return {}; }

  // The user-facing text in the app's language, numbers filled in.
  QString errorDescription() const;
};

using PrepareResult = std::variant<PreparedMedia, MediaProcessingError>;

PrepareResult preparePhoto(const QString& source, const QString& identifier);
PrepareResult prepareSticker(const QString& source, const QString& identifier);
PrepareResult prepareGIF(const QString& source, const QString& identifier);

// An animated GIF (by its contents) of more than one frame and 1 to
// 8,000,000 bytes, sent as it is; any other picture goes the photo way.
bool isSendableGIF(const QString& path);

// `downsampledImage` of a picture file (the first frame), upright.
std::optional<QImage> downscaledImage(const QString& path, int maxPixelSize);

// Base64 of a small JPEG of `image`: the tiers (64 px, 0.5), (48, 0.4),
// (32, 0.3) in order, the first of at most 5600 characters; nothing when even
// the last is longer or cannot be made.
std::optional<std::string> thumbnailBase64(const QImage& image);

}  // namespace kandro::media
