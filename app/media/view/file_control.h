// The one control on the trailing side of a file bubble, chosen from the
// file's transfer state and what the chat view model knows of it: send an
// own file again, the note that the service no longer keeps it, fetch it,
// follow its transfer (with a cancel button), or open it.
//
// Thread safety: pure functions.
#pragma once

#include <QString>

namespace kandro::media {

enum class FileControl {
  resend,
  expiredNote,
  download,
  // The progress column whose Cancel stops the download.
  downloadProgress,
  // The progress column whose Cancel stops the upload.
  uploadProgress,
  open,
};

struct FileControlInput {
  // "idle", "downloading", "uploaded" (an upload under way) or "done".
  QString state;
  QString sender;
  QString selfId;
  // The view model keeps the source path of this file for a resend.
  bool hasKeptCopy = false;
  // The service reported the file expired.
  bool expired = false;
  // Where the file lies on this device, "" for unknown.
  QString localPath;
  // The recorded download path of the file, "" for none.
  QString downloadedPath;
};

struct FileControlChoice {
  FileControl control = FileControl::download;
  // The path "Open" opens; "" for the other controls.
  QString openPath;
};

// The own-file test is exact: `sender` equals `selfId` (when there is one) or
// is "me". A kept copy counts only for own files and wins over the expired
// note; the note applies to idle files only. A state the row does not know
// offers "Download".
FileControlChoice fileControl(const FileControlInput& in);

// The control's name for the views: "resend", "expiredNote", "download",
// "downloadProgress", "uploadProgress" or "open".
QString fileControlName(FileControl control);

}  // namespace kandro::media
