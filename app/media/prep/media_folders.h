// Where media files live on disk, and the small set of operations every media
// part uses on them.
//
// Media folder: `$XDG_DATA_HOME/kandro/Media/<kind>` ("photo", "video",
// "voice", "video_note", "gif", "sticker", and the gallery's "gif-saved",
// "sticker-saved"). Downloads folder: `<Documents>/kandro-downloads`, with
// copies of uploaded files under "sent/<folder>/<name>". Stored rows keep
// absolute paths; `resolveMediaPath` and `downloadsCopyURL` find a file again
// under the current folders after they moved.
//
// Folder tests compare canonical path components ("/a/Media" does not
// contain "/a/Media2/x"; links are resolved first). No function throws; every
// failure folds into the result and leaves files where they were.
//
// Thread safety: free functions over the file system and the user settings,
// safe from any thread; paths are read from the environment on every call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace kandro::media {

// The six kinds of the usage figures, in this order.
inline constexpr const char* kMediaKinds[] = {"photo",      "video", "voice",
                                              "video_note", "gif",   "sticker"};

// `$XDG_DATA_HOME/kandro/Media` (not created).
QString mediaRootFolder();
// `<Documents>/kandro-downloads` (not created).
QString downloadsFolder();

// Media / `name`, created with its parents (a failure shows in the later write).
QString mediaDirectory(const QString& name);

// Checks for names that come from a peer before they become path parts:
// one of the six kinds above, and a file id of 1 to 64 ASCII letters,
// digits, "_" or "-".
bool isMediaKind(std::string_view type);
bool isSafeFileIdPart(std::string_view id);

// Moves the file at `path` to Media/`folder`/`name` plus "." and its
// extension (case kept), replacing a file there. Returns the new path, or
// `path` unchanged when it is already inside the media folder, does not exist
// or cannot be moved. `folder` must be a media kind and `name` a safe file
// id, and the target must lie inside Media/`folder`: anything else is refused
// the same way (nothing moves).
QString moveIntoMediaFolder(const QString& path, const QString& folder, const QString& name);

// The stored path when its file exists, else the part after its last "/Media/"
// under the current media folder when that file exists, else nothing.
std::optional<std::string> resolveMediaPath(const std::optional<std::string>& stored);
// The same with "/kandro-downloads/" and the current downloads folder.
std::optional<std::string> downloadsCopyURL(const std::optional<std::string>& stored);

// The same into Media/`folder`/`name`, leaving the file at `path` in place:
// for files that are not the app's own to move, and for a second copy of a
// media file under a new name. The file itself is never copied onto itself.
QString copyIntoMediaFolder(const QString& path, const QString& folder, const QString& name);

// Whether `path` lies below `root`, by whole canonical components.
bool isBelowFolder(const QString& path, const QString& root);
// Whether `path` lies below the media folder.
bool isInsideMediaFolder(const QString& path);
// Whether `path` lies below a folder of the app's own (media, downloads or
// the private temporary folder): files there are the app's to move.
bool isInsideAppFolder(const QString& path);
// Deletes `path` when it lies below the private temporary folder; anything
// else is left alone.
void removeIfTemporary(const QString& path);

// Copies `source` to Downloads/"sent"/`folder`/`name` (replacing a file
// there). `folder` and `name` must each be one plain path component; anything
// else (empty, ".", "..", a "/") gives nothing, as does a failed copy.
// `downloadsRoot` stands for the downloads folder when given.
std::optional<QString> copyToSentDownloads(const QString& source, const QString& folder,
                                           const QString& name,
                                           const QString& downloadsRoot = QString());

// The `mediaKeepDays` user setting: days local media files are kept (below 1:
// for ever); 90 when absent or not an integer.
int mediaKeepDays();

// Bytes of the files directly inside each kind folder; every kind is present.
std::map<std::string, std::int64_t> mediaUsageByKind();
// Bytes of the regular files anywhere below the downloads folder.
std::int64_t downloadsUsage();

}  // namespace kandro::media
