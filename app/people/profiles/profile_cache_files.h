// File names and file operations of the profile caches.
//
// User ids and media ids come from the service. They never name a path
// directly: a user id stands in a file or folder name as the lower-case hex
// of its SHA-256, and a media id as itself only when it is 1 to 64 hex
// digits, else as that hash too, so no id can reach outside its folder and no
// two ids share a file.
//
// Every operation fails silently: a file that cannot be read is absent, a
// write or removal that fails leaves things as they were.
//
// Thread safety: free functions, safe from any thread.
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "app/platform/atomic_file.h"

namespace kandro::profile {

// The name that stands for user id `id` in file and folder names.
QString userFileName(const QString& id);
// The name of gallery item `mediaId` in the gallery cache folders.
QString mediaFileName(const QString& mediaId);

// `folder` joined with `name`, the folder created first (with its parents).
QString fileIn(const QString& folder, const QString& name);

std::optional<QByteArray> readFileBytes(const QString& path);
// Written aside and moved into place.
using app::writeFileAtomically;
void removeFile(const QString& path);
void removeFolder(const QString& path);

}  // namespace kandro::profile
