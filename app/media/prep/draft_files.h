// Files picked for a message or post draft, and bytes held in memory put
// into a file the draft can point at.
//
// Every draft file is a copy in the private temporary folder under a fresh
// name, so the draft owns it: removing the entry removes the copy
// (`removeIfTemporary`), and the user's own file is never touched.
//
// Thread safety: free functions over the file system, safe from any thread.
#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace kandro::media {

// One picture or video picked for a message or post and not sent yet.
struct PostDraftFile {
  QUuid id;                         // new for every pick
  QString url;                      // the local file to send
  bool isVideo = false;             // prepared and sent as a video, else as a photo
  std::optional<QString> original;  // the file a reworked `url` was made from
  std::optional<QString> kept;      // file id of a published attachment this stands for
  std::optional<QByteArray> thumb;  // small preview for the draft views
  bool spoiler = false;
  bool asGIF = false;
  bool sticker = false;

  // A published attachment left as it was.
  bool isKept() const { return kept.has_value() && !original.has_value(); }
  bool operator==(const PostDraftFile&) const = default;
};

// Room in one draft.
inline constexpr int kDraftAttachmentLimit = 10;

// Draft entries for the first max(0, `limit`) of `paths`, in order; a path
// that cannot be copied is skipped but still counts against the limit.
std::vector<PostDraftFile> draftFiles(const QStringList& paths, int limit);

// Writes `data` to a new file in the private temporary folder and returns its
// path; nothing (and a line on standard output) when the write fails. The
// file is named by a fresh UUID with `name`'s extension (letters and digits
// only), never by `name` itself.
std::optional<QString> saveTempFile(const QByteArray& data, const QString& name);

}  // namespace kandro::media
