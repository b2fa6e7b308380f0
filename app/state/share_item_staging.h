// What the drain does with one shared file before it is sent: moves it out
// of its outbox entry into a folder of its own, and picks how it goes out
// from its name.
//
// Thread safety: free functions over the file system; main thread in the app.
#pragma once

#include <QString>

namespace kandro::state {

struct StagedFile {
  // Where the file now is; empty when it was refused or could not move.
  QString path;
  // Why not, for the activity line.
  QString error;
};

// Moves the file `name` of the entry folder `entryFolder` into a new folder
// (an upper-case UUID) below `stagingRoot`, keeping its name. The file must
// be a regular file of that folder alone: a symbolic link, a special file or
// a file with another hard link elsewhere is refused and stays where it is.
// Across file systems the file is copied from the descriptor that was
// checked, so nothing swapped in meanwhile is sent.
StagedFile stageSharedFile(const QString& entryFolder, const QString& name,
                           const QString& stagingRoot);

enum class SharedFileKind { photo, video, file };

// By the type its extension names: videos and pictures (other than GIFs) go
// as media, everything else (GIFs, unknown or no extension) as a file.
SharedFileKind sharedFileKind(const QString& fileName);

}  // namespace kandro::state
