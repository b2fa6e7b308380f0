// Media identities for a batch of files: one look at the media folder, cache
// hits without touching the settings, and one write-back of the cache for
// everything hashed in the batch. The library's listings use it; single
// lookups go through `mediaIdentity`.
//
// Thread safety: one instance per thread; instances share the process-wide
// cache under its mutex, which is never held while a file is hashed.
#pragma once

#include <optional>

#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QStringList>

namespace kandro::library {

class MediaIdentityBatch {
 public:
  MediaIdentityBatch();
  // Writes the identities hashed by this batch back to the settings.
  ~MediaIdentityBatch();
  MediaIdentityBatch(const MediaIdentityBatch&) = delete;
  MediaIdentityBatch& operator=(const MediaIdentityBatch&) = delete;

  QString identity(const QFileInfo& file);

  // The cache key of a file: its path relative to the media folder, its size
  // and its modification time; none when the file is not below the media
  // folder (by canonical components, links resolved).
  std::optional<QString> cacheKey(const QFileInfo& file) const;

 private:
  QString canonicalPath(const QFileInfo& file) const;

  // Canonical forms of the folders seen, by absolute path.
  mutable QHash<QString, QString> folders_;
  QString root_;  // canonical media folder, "" when it does not exist
  bool dirty_ = false;
};

// SHA-256 of the whole file read in 1 MiB chunks, its first 16 bytes as hex;
// none when the file cannot be opened. A failed read ends the input there.
std::optional<QString> hashMediaFile(const QString& path);

// Keeps only the cache entries of `keep` (all dropped for an empty list) and
// writes the cache back.
void pruneIdentityCache(const QStringList& keep);

}  // namespace kandro::library
