#include "app/media/library/media_library_identity.h"

#include <mutex>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>

#include "app/media/library/media_library.h"
#include "app/media/library/media_library_settings.h"
#include "app/media/prep/media_folders.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::library {
namespace {

constexpr qint64 kHashChunk = 1 << 20;

struct IdentityCache {
  std::mutex mutex;
  bool loaded = false;
  QMap<QString, QString> entries;
};

IdentityCache& identityCache() {
  static IdentityCache cache;
  return cache;
}

// Caller holds the cache mutex.
void loadLocked(IdentityCache& cache) {
  if (cache.loaded) return;
  auto settings = app::openUserSettings();
  cache.entries = storedTextMap(*settings, app::stored::kMediaIdentities);
  cache.loaded = true;
}

// Caller holds the cache mutex.
void writeBackLocked(const IdentityCache& cache) {
  auto settings = app::openUserSettings();
  storeTextMap(*settings, app::stored::kMediaIdentities, cache.entries);
}

}  // namespace

std::optional<QString> hashMediaFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (;;) {
    const QByteArray chunk = file.read(kHashChunk);
    if (chunk.isEmpty()) break;
    hash.addData(chunk);
  }
  return QString::fromLatin1(hash.result().left(16).toHex());
}

MediaIdentityBatch::MediaIdentityBatch()
    : root_(QFileInfo(media::mediaRootFolder()).canonicalFilePath()) {}

MediaIdentityBatch::~MediaIdentityBatch() {
  if (!dirty_) return;
  IdentityCache& cache = identityCache();
  std::lock_guard lock(cache.mutex);
  writeBackLocked(cache);
}

std::optional<QString> MediaIdentityBatch::cacheKey(const QFileInfo& file) const {
  if (root_.isEmpty()) return std::nullopt;
  // Both paths are canonical, so a prefix up to a separator is a whole
  // component test ("Media2/x" is not below "Media").
  const QString canonical = canonicalPath(file);
  if (canonical.size() <= root_.size() + 1 || !canonical.startsWith(root_) ||
      canonical[root_.size()] != QLatin1Char('/'))
    return std::nullopt;
  return QDir(root_).relativeFilePath(canonical) + QLatin1Char('|') + QString::number(file.size()) +
         QLatin1Char('|') + QString::number(file.lastModified().toMSecsSinceEpoch());
}

QString MediaIdentityBatch::canonicalPath(const QFileInfo& file) const {
  // A link is judged by where it leads; any other entry by its folder, which
  // the batch resolves once for all its entries.
  if (file.isSymLink()) return file.canonicalFilePath();
  const QString folder = file.absolutePath();
  auto it = folders_.constFind(folder);
  if (it == folders_.constEnd())
    it = folders_.insert(folder, QFileInfo(folder).canonicalFilePath());
  if (it->isEmpty() || !file.exists()) return QString();
  return *it + QLatin1Char('/') + file.fileName();
}

QString MediaIdentityBatch::identity(const QFileInfo& file) {
  const std::optional<QString> key = cacheKey(file);
  IdentityCache& cache = identityCache();
  if (key) {
    std::lock_guard lock(cache.mutex);
    loadLocked(cache);
    const auto hit = cache.entries.constFind(*key);
    if (hit != cache.entries.constEnd()) return *hit;
  }
  const std::optional<QString> digest = hashMediaFile(file.filePath());
  if (!digest) return file.fileName();
  if (key) {
    std::lock_guard lock(cache.mutex);
    cache.entries.insert(*key, *digest);
    dirty_ = true;
  }
  return *digest;
}

void pruneIdentityCache(const QStringList& keep) {
  QSet<QString> keys;
  {
    const MediaIdentityBatch batch;
    for (const QString& path : keep) {
      if (auto key = batch.cacheKey(QFileInfo(path))) keys.insert(*key);
    }
  }
  IdentityCache& cache = identityCache();
  std::lock_guard lock(cache.mutex);
  loadLocked(cache);
  for (auto it = cache.entries.begin(); it != cache.entries.end();) {
    it = keys.contains(it.key()) ? std::next(it) : cache.entries.erase(it);
  }
  writeBackLocked(cache);
}

QString mediaIdentity(const QString& path) {
  return MediaIdentityBatch().identity(QFileInfo(path));
}

void pruneMediaIdentities(const QStringList& keep) { pruneIdentityCache(keep); }

void reloadMediaIdentityCache() {
  IdentityCache& cache = identityCache();
  std::lock_guard lock(cache.mutex);
  cache.loaded = false;
  cache.entries.clear();
}

}  // namespace kandro::library
