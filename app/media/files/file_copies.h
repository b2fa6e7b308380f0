// Putting a local file of the app within the user's reach: a copy saved
// anywhere through the save dialog, or the file on the clipboard.
//
// Thread safety: main thread only (the dialogs and the clipboard).
#pragma once

#include <memory>

#include <QMimeData>
#include <QString>

#include "app/media/files/file_picker.h"

namespace kandro::media {

// Copies `source` over `dest`: the copy is made beside `dest` and then
// renamed over it, so a failed copy keeps whatever was at `dest`. Refuses
// (false) when both name the same file, so the only copy is never lost.
bool copyFileOver(const QString& source, const QString& dest);

// The folder a save dialog for `path` starts in: the user's pictures folder
// for a picture or a movie, else the downloads folder; the home folder when
// the desktop names neither or it does not exist. Never the process's
// working folder, which is where a dialog without a folder starts.
QString saveFolderFor(const QString& path);

// The save dialog for a copy of `path`: it starts in `saveFolderFor(path)`
// and suggests the file's name as it is shown (text::shownFileName), so
// that a name from a peer cannot bring its hidden characters along.
FilePickRequest saveRequestFor(const QString& path);

// Asks where to save a copy of `path` (`saveRequestFor(path)`) and copies it
// there; cancelling or a failed copy changes nothing.
void saveFileCopy(FilePicker& picker, const QString& path);

// What the clipboard gets for `path`: a picture file other than a GIF as the
// picture alone; anything else (a GIF, another type, a picture that does not
// load) as the file, with its bytes when small enough.
std::unique_ptr<QMimeData> clipboardContentsForCopy(const QString& path);

// Replaces the clipboard's contents with `clipboardContentsForCopy(path)`.
void copyFileToPasteboard(const QString& path);

}  // namespace kandro::media
