// How files from outside reach a chat: dropped items, pasted clipboard
// contents, and a file of the app put on the clipboard.
//
// Files are classed by their name alone (the extension, through the MIME
// database): a movie is a video type, a picture an image type, everything
// else "other". Contents are looked at only by `isUsableMediaFile`. Every
// file handed on as media is first copied into the private temporary folder
// under a fresh name (upper-case UUID, the source's extension or "png"); a
// copy of a link holds the link target's bytes. Temporary copies are not
// removed here: the sender removes them after preparation, the start-up
// sweep removes leftovers.
//
// Thread safety: main thread (the clipboard and drop data are the GUI's);
// the file helpers themselves are safe anywhere.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QMimeData>
#include <QString>
#include <QStringList>

namespace kandro::media {

enum class FileClass { movie, picture, other };

FileClass fileClassOf(const QString& path);
inline bool isMediaFile(const QString& path) { return fileClassOf(path) != FileClass::other; }

// A copy of `path` in the private temporary folder, or nothing.
std::optional<QString> copyToTemporaryFile(const QString& path);

// A movie is usable when it is readable; anything else when it decodes as at
// least one picture.
bool isUsableMediaFile(const QString& path);

// One dropped item: a file, or picture data without a file (dragged out of
// another program).
struct DroppedItem {
  std::optional<QString> file;
  std::optional<QImage> picture;
};

// The items of a drop, in order: one per local file, or the picture when the
// drop carries no file.
std::vector<DroppedItem> droppedItems(const QMimeData& data);

// Where dropped items go: the open chat's sends and the activity log.
struct DropTarget {
  std::function<void(const QString& path, bool isVideo)> sendMedia;
  std::function<void(const QString& path)> sendFile;
  std::function<void(const QString& line)> logActivity;
};

// Each item in order: a picture or movie goes to `sendMedia` as a temporary
// copy (a failed copy logs "✗ could not read " + the neutral file name and
// moves on), other files go to `sendFile` as they are, items with neither a
// file nor a picture are skipped.
void importDroppedItems(const std::vector<DroppedItem>& items, const DropTarget& target);

// The picture and movie files to attach from a paste, as temporary copies;
// empty when the paste is text, plain files, or nothing usable (see the
// rules in the source).
std::vector<QString> pastedMediaURLs(const QMimeData& data);
// Whether the clipboard names at least one picture or movie file.
bool pasteboardHasMediaFiles(const QMimeData& data);

inline constexpr qint64 kClipboardCopyMaxBytes = 8'000'000;

// The clipboard contents for a local file: its URL, and for a file of 1 to
// 8,000,000 bytes of a known type also its bytes under that type.
std::unique_ptr<QMimeData> clipboardDataForFile(const QString& path);

}  // namespace kandro::media
