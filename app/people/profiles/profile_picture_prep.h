// Pictures made ready for a profile: gallery photos as JPEG of at most
// 1 MiB (tried from the largest side and the better quality down), gallery
// GIFs and stickers as animated GIFs of at most 1 MiB, and avatar choices as
// either a still picture for the crop sheet (at most 2048 pixels a side) or
// an animated GIF fitted to 1 MiB.
//
// A file's kind comes from its bytes first (a GIF named .png is a GIF), then
// from its name and content (`QMimeDatabase`): other images are stills,
// everything else is taken for a video and its first seconds become a GIF.
// Transparent parts of a still gallery photo come out white. Every failure
// gives nothing.
//
// Thread safety: pure functions over bytes and files; they block while they
// decode, so keep them off the main thread (`PicturePrepQueue`).
#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kandro::profile {

inline constexpr qsizetype kProfilePictureBudget = 1'048'576;
inline constexpr std::array<int, 4> kGalleryPhotoSides = {1600, 1280, 1024, 800};
inline constexpr std::array<double, 2> kGalleryPhotoQualities = {0.85, 0.7};
inline const std::vector<int> kGalleryGifSides = {512, 384, 256, 192, 128};
inline const std::vector<int> kAvatarGifSides = {256, 192, 128, 96};
inline constexpr int kProfileGifFrames = 60;
inline constexpr int kAvatarStillSide = 2048;

enum class PictureKind { gif, still, video };

// Whether the bytes begin with "GIF87a" or "GIF89a".
bool hasGifSignature(const QByteArray& bytes);
// The kind of the file at `path` (see the header comment).
PictureKind pictureKindOfFile(const QString& path);

// A still picture as a JPEG of at most 1 MiB on white; none when it does not
// decode or even side 800 at quality 0.7 is too large.
std::optional<QByteArray> fitGalleryPhoto(const QByteArray& data);
// A photo picked for the gallery: GIF bytes stay animated (no JPEG
// fallback), anything else goes through `fitGalleryPhoto`.
std::optional<QByteArray> prepareGalleryData(const QByteArray& data);
// A GIF or sticker file for the gallery: a still image is fitted as a photo,
// a GIF re-encoded and a video turned into a GIF, from side 512 down to 128.
std::optional<QByteArray> prepareGalleryFile(const QString& path);

// What an avatar choice turns into: one of the two, or neither on failure.
struct AvatarPicture {
  std::optional<QImage> still;    // for the crop sheet
  std::optional<QByteArray> gif;  // written into the draft as it is
  bool animated = false;          // the choice was animated (fitted or not)
};
AvatarPicture prepareAvatarData(const QByteArray& data);
AvatarPicture prepareAvatarFile(const QString& path);

}  // namespace kandro::profile
