// What the media viewer does with the file on disk: whether "Open" may hand
// it to the desktop's default application, and "Save As…".
//
// The file came from a peer, and its name says nothing: only a file whose
// content is a picture or a video is offered to the default application, so
// that a script or a desktop entry named like a photo is never started.
//
// Thread safety: free functions, any thread; they touch only the paths given.
#pragma once

#include <optional>

#include <QImage>
#include <QString>

namespace kandro::media {

// True when the content of the file at `path` (not its name) is of an
// image/ or video/ type.
bool opensInDefaultApp(const QString& path);

enum class SaveResult {
  saved,
  // The destination is the viewed file itself (after links): nothing written.
  sameFile,
  failed,
};

// Saves the viewed file at `source` as `destination`: `turned` (the picture
// as the user turned it) as a JPEG of quality 0.92 when given, else a copy
// of the file. The new content is written beside the destination and renamed
// over it at the end, so a failed save leaves any file there as it was.
SaveResult saveViewedFile(const QString& source, const QString& destination,
                          const std::optional<QImage>& turned);

}  // namespace kandro::media
