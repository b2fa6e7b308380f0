#include "app/people/profiles/profile_cache_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace kandro::profile {
namespace {

QString hashName(const QString& id) {
  return QString::fromLatin1(
      QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool isHexName(const QString& id) {
  if (id.isEmpty() || id.size() > 64) return false;
  for (QChar c : id) {
    const char16_t u = c.unicode();
    const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace

QString userFileName(const QString& id) { return hashName(id); }

QString mediaFileName(const QString& mediaId) {
  return isHexName(mediaId) ? mediaId : hashName(mediaId);
}

QString fileIn(const QString& folder, const QString& name) {
  QDir().mkpath(folder);
  return folder + "/" + name;
}

std::optional<QByteArray> readFileBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.readAll();
}

void removeFile(const QString& path) { QFile::remove(path); }

void removeFolder(const QString& path) { QDir(path).removeRecursively(); }

}  // namespace kandro::profile
