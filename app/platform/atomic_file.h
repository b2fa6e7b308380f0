// Files replaced whole: the new contents are written under a temporary name
// beside the target and renamed over it, so a reader sees the old file or the
// new one, never half of it. For the app's caches; secrets go through
// owner_only_file.h.
#pragma once

#include <QByteArray>
#include <QString>

namespace kandro::app {

// Replaces `path` with `bytes`; true when the new contents are in place. On
// failure the target is left as it was.
bool writeFileAtomically(const QString& path, const QByteArray& bytes);

}  // namespace kandro::app
