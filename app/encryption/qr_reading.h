// Reading confirmation links from QR codes in a picture (zbar). Only codes
// whose text is a confirmation link count; any other code, links of other
// kinds included, is as if it were not there.
//
// Thread safety: pure functions, any thread; the callers run them off the
// main thread (a large picture takes a while).
#pragma once

#include <cstdint>
#include <optional>

#include <QImage>
#include <QString>
#include <QStringList>

namespace kandro::encryption {

// Pictures larger than this many pixels are not read.
inline constexpr int64_t kQRMaxPixels = 40'000'000;

// Whether a picture of `size` may be read: not empty and at most
// kQRMaxPixels.
bool readableQRPictureSize(const QSize& size);

// The texts of all QR codes in `image` (UTF-8), in reading order: top to
// bottom, then left to right; empty for a picture that may not be read.
QStringList qrPayloads(const QImage& image);

// The first text of qrPayloads(image) that is a confirmation link with a
// token (confirmationToken), unchanged; none when there is none.
std::optional<QString> firstConfirmationLink(const QImage& image);

// The same for a picture file; none when it cannot be read, or is larger
// than kQRMaxPixels (checked before it is decoded).
std::optional<QString> firstConfirmationLinkInFile(const QString& path);

}  // namespace kandro::encryption
