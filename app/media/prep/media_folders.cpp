#include "app/media/prep/media_folders.h"

#include <filesystem>
#include <system_error>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/media/prep/private_temp_folder.h"
#include "app/platform/app_paths.h"
#include "app/platform/owner_only_file.h"
#include "app/platform/stored_settings.h"
#include "app/store/stored_path.h"

namespace kandro::media {
namespace fs = std::filesystem;
namespace {

fs::path canonicalForm(const fs::path& p) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(fs::absolute(p, ec), ec);
  return ec ? fs::path() : out;
}

// `path` is below `root`, compared by whole canonical components.
bool isBelow(const QString& path, const QString& root) {
  if (path.isEmpty() || root.isEmpty()) return false;
  const fs::path p = canonicalForm(path.toStdString());
  const fs::path r = canonicalForm(root.toStdString());
  if (p.empty() || r.empty()) return false;
  const fs::path rel = p.lexically_relative(r);
  return !rel.empty() && rel != "." && *rel.begin() != "..";
}

bool isPlainComponent(const QString& s) {
  return !s.isEmpty() && s != "." && s != ".." && !s.contains('/') && !s.contains(QChar(0));
}

std::int64_t sizeOf(const fs::path& p) {
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  return ec ? 0 : static_cast<std::int64_t>(n);
}

}  // namespace

QString mediaRootFolder() { return app::appDataFolder() + QStringLiteral("/Media"); }

QString downloadsFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
         QStringLiteral("/kandro-downloads");
}

QString mediaDirectory(const QString& name) {
  const QString dir = mediaRootFolder() + QLatin1Char('/') + name;
  QDir().mkpath(dir);
  return dir;
}

bool isMediaKind(std::string_view type) {
  for (const char* kind : kMediaKinds) {
    if (type == kind) return true;
  }
  return false;
}

bool isSafeFileIdPart(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

namespace {

QString placeInMediaFolder(const QString& path, const QString& folder, const QString& name,
                           bool keepSource) {
  if (!isMediaKind(folder.toStdString()) || !isSafeFileIdPart(name.toStdString())) return path;
  if (!keepSource && isInsideMediaFolder(path)) return path;
  if (!QFileInfo::exists(path)) return path;
  const QString ext = QFileInfo(path).suffix();
  const QString dir = mediaDirectory(folder);
  QString dest = dir + QLatin1Char('/') + name;
  if (!ext.isEmpty()) dest += QLatin1Char('.') + ext;
  // A kind folder that is a link out of the media folder is not followed.
  if (!isBelow(dir, mediaRootFolder()) || !isBelow(dest, dir)) return path;
  if (canonicalForm(dest.toStdString()) == canonicalForm(path.toStdString())) return path;
  std::error_code ec;
  fs::remove(dest.toStdString(), ec);
  if (!keepSource) {
    fs::rename(path.toStdString(), dest.toStdString(), ec);
    // A moved file keeps its mode: one from the downloads folder is
    // readable by others there, and no longer here.
    if (!ec) {
      app::keepToOwner(dest);
      return dest;
    }
  }
  // A copy (wanted, or across file systems), then the original goes when
  // moving.
  ec.clear();
  if (!app::copyToOwnerOnlyFile(path, dest)) return path;
  if (!keepSource) fs::remove(path.toStdString(), ec);
  return dest;
}

}  // namespace

QString moveIntoMediaFolder(const QString& path, const QString& folder, const QString& name) {
  return placeInMediaFolder(path, folder, name, false);
}

QString copyIntoMediaFolder(const QString& path, const QString& folder, const QString& name) {
  return placeInMediaFolder(path, folder, name, true);
}

std::optional<std::string> resolveMediaPath(const std::optional<std::string>& stored) {
  auto p = store::relocatedStoredPath(stored, "/Media/", mediaRootFolder().toStdString());
  return p ? std::optional<std::string>(p->string()) : std::nullopt;
}

std::optional<std::string> downloadsCopyURL(const std::optional<std::string>& stored) {
  auto p =
      store::relocatedStoredPath(stored, "/kandro-downloads/", downloadsFolder().toStdString());
  return p ? std::optional<std::string>(p->string()) : std::nullopt;
}

bool isBelowFolder(const QString& path, const QString& root) { return isBelow(path, root); }

bool isInsideMediaFolder(const QString& path) { return isBelow(path, mediaRootFolder()); }

bool isInsideAppFolder(const QString& path) {
  return isInsideMediaFolder(path) || isBelow(path, downloadsFolder()) ||
         isBelow(path, privateTempFolder());
}

void removeIfTemporary(const QString& path) {
  if (!isBelow(path, privateTempFolder())) return;
  std::error_code ec;
  fs::remove_all(path.toStdString(), ec);
}

std::optional<QString> copyToSentDownloads(const QString& source, const QString& folder,
                                           const QString& name, const QString& downloadsRoot) {
  if (!isPlainComponent(folder) || !isPlainComponent(name)) return std::nullopt;
  const QString root = downloadsRoot.isEmpty() ? downloadsFolder() : downloadsRoot;
  const QString dir = root + QStringLiteral("/sent/") + folder;
  if (!QDir().mkpath(dir)) return std::nullopt;
  const QString dest = dir + QLatin1Char('/') + name;
  // Copied under a temporary name and renamed over the old copy, so a failed
  // copy leaves the old one in place.
  const fs::path partial =
      (dir + QStringLiteral("/.") + name + QStringLiteral(".partial")).toStdString();
  std::error_code ec;
  fs::remove(partial, ec);
  if (!fs::copy_file(source.toStdString(), partial, ec) || ec) {
    fs::remove(partial, ec);
    return std::nullopt;
  }
  fs::rename(partial, dest.toStdString(), ec);
  if (ec) {
    fs::remove(partial, ec);
    return std::nullopt;
  }
  return dest;
}

int mediaKeepDays() {
  const QVariant v = app::openUserSettings()->value(app::stored::kMediaKeepDays.name());
  bool ok = false;
  const int days = v.toInt(&ok);
  return ok ? days : app::stored::kMediaKeepDays.fallback;
}

std::map<std::string, std::int64_t> mediaUsageByKind() {
  std::map<std::string, std::int64_t> usage;
  const fs::path root = mediaRootFolder().toStdString();
  for (const char* kind : kMediaKinds) {
    std::int64_t total = 0;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(root / kind, ec)) {
      std::error_code typeEc;
      if (!e.is_directory(typeEc)) total += sizeOf(e.path());
    }
    usage[kind] = total;
  }
  return usage;
}

std::int64_t downloadsUsage() {
  std::int64_t total = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(downloadsFolder().toStdString(),
                                      fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code statEc;
    if (fs::is_regular_file(it->symlink_status(statEc)) && !statEc) total += sizeOf(it->path());
  }
  return total;
}

}  // namespace kandro::media
