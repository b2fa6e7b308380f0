// Owner-only files written atomically: the app's stores of secrets on disk.
//
// A write makes a new file beside the target with mode 0600 (named after the
// target with ".tmp" appended), writes and flushes it, renames it over the
// target and flushes the folder, so a crash leaves either the old or the new
// contents, never a mix; on any failure the temporary file is removed and
// the target is left as it was. Missing folders are created with mode 0700.
//
// Thread safety: free functions without state. Two concurrent writes of the
// same path share the temporary name, so callers serialise writes per path.
#pragma once

#include <QByteArray>
#include <QString>

namespace kandro::app {

// Creates `folder` and its missing parents with mode 0700; true when it
// exists afterwards.
bool ensureOwnerOnlyFolder(const QString& folder);

// Replaces `path` with `bytes` as described above, creating its folder when
// missing; true when the new contents are in place.
bool writeOwnerOnlyFileAtomically(const QString& path, const QByteArray& bytes);

}  // namespace kandro::app
