#include "app/media/prep/file_drop_paste.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QUrl>

#include "app/diagnostics/upload_file_name.h"
#include "app/media/prep/image_helpers.h"
#include "app/media/prep/private_temp_folder.h"
#include "app/platform/owner_only_file.h"

namespace kandro::media {
namespace {

constexpr const char* kDefaultExtension = "png";
constexpr const char* kGifType = "image/gif";

bool hasAncestor(const QMimeType& type, const QString& prefix) {
  if (type.name().startsWith(prefix)) return true;
  for (const QString& parent : type.allAncestors()) {
    if (parent.startsWith(prefix)) return true;
  }
  return false;
}

std::optional<QString> writeTemporary(const QByteArray& bytes, const QString& extension) {
  const QString dest = newPrivateTempPath(extension);
  if (dest.isEmpty()) return std::nullopt;
  QFile file(dest);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    file.remove();
    return std::nullopt;
  }
  return dest;
}

QStringList localFiles(const QMimeData& data) {
  QStringList files;
  for (const QUrl& url : data.urls()) {
    if (url.isLocalFile()) files << url.toLocalFile();
  }
  return files;
}

}  // namespace

FileClass fileClassOf(const QString& path) {
  const QString ext = QFileInfo(path).suffix();
  if (ext.isEmpty()) return FileClass::other;
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return FileClass::other;
  if (hasAncestor(type, "video/")) return FileClass::movie;
  if (hasAncestor(type, "image/")) return FileClass::picture;
  return FileClass::other;
}

std::optional<QString> copyToTemporaryFile(const QString& path) {
  const QString ext = QFileInfo(path).suffix();
  const QString dest = newPrivateTempPath(ext.isEmpty() ? kDefaultExtension : ext);
  if (dest.isEmpty()) return std::nullopt;
  // A link is followed, so a link's copy is a file with its target's bytes.
  if (!app::copyToOwnerOnlyFile(path, dest)) return std::nullopt;
  return dest;
}

bool isUsableMediaFile(const QString& path) {
  if (fileClassOf(path) == FileClass::movie) return QFileInfo(path).isReadable();
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  return reader.canRead() && reader.imageCount() != 0;
}

std::vector<DroppedItem> droppedItems(const QMimeData& data) {
  std::vector<DroppedItem> items;
  for (const QString& file : localFiles(data)) items.push_back({file, std::nullopt});
  if (items.empty() && data.hasImage()) {
    QImage picture = qvariant_cast<QImage>(data.imageData());
    if (!picture.isNull()) items.push_back({std::nullopt, std::move(picture)});
  }
  return items;
}

void importDroppedItems(const std::vector<DroppedItem>& items, const DropTarget& target) {
  for (const DroppedItem& item : items) {
    std::optional<QString> file = item.file;
    if (!file && item.picture) {
      // Picture data without a file: kept as a PNG file of its own.
      if (auto png = pngData(*item.picture)) file = writeTemporary(*png, kDefaultExtension);
      if (!file) continue;
    }
    if (!file) continue;
    const FileClass kind = fileClassOf(*file);
    if (kind == FileClass::other) {
      target.sendFile(*file);
      continue;
    }
    const std::optional<QString> copy = copyToTemporaryFile(*file);
    if (!copy) {
      const std::string neutral =
          diagnostics::uploadFileName(QFileInfo(*file).fileName().toStdString());
      target.logActivity(QStringLiteral("✗ could not read ") + QString::fromStdString(neutral));
      continue;
    }
    target.sendMedia(*copy, kind == FileClass::movie);
  }
}

std::vector<QString> pastedMediaURLs(const QMimeData& data) {
  const QStringList files = localFiles(data);
  // 1. Picture and movie files, as readable copies.
  std::vector<QString> usable;
  bool anyMedia = false;
  for (const QString& file : files) {
    if (!isMediaFile(file)) continue;
    anyMedia = true;
    if (auto copy = copyToTemporaryFile(file); copy && isUsableMediaFile(*copy)) {
      usable.push_back(*copy);
    }
  }
  if (!usable.empty()) return usable;
  // 2. Plain files are pasted by the editor, not here.
  if (!files.isEmpty() && !anyMedia) return {};
  // 3. With no files, text decides: words are text; a single token must be a
  //    link with a scheme (a copied picture link whose data came along).
  if (files.isEmpty()) {
    const QString text = data.hasText() ? data.text().trimmed() : QString();
    if (!text.isEmpty()) {
      for (const QChar c : text) {
        if (c.isSpace()) return {};
      }
      const QUrl url(text, QUrl::StrictMode);
      if (!url.isValid() || url.scheme().isEmpty()) return {};
    }
  }
  // 4. GIF data, then any picture as PNG.
  if (data.hasFormat(kGifType)) {
    if (auto gif = writeTemporary(data.data(kGifType), "gif"); gif && isUsableMediaFile(*gif)) {
      return {*gif};
    }
  }
  if (!data.hasImage()) return {};
  const QImage picture = qvariant_cast<QImage>(data.imageData());
  const std::optional<QByteArray> png = pngData(picture);
  if (!png) return {};
  const std::optional<QString> file = writeTemporary(*png, kDefaultExtension);
  if (!file || !isUsableMediaFile(*file)) return {};
  return {*file};
}

bool pasteboardHasMediaFiles(const QMimeData& data) {
  for (const QString& file : localFiles(data)) {
    if (isMediaFile(file)) return true;
  }
  return false;
}

std::unique_ptr<QMimeData> clipboardDataForFile(const QString& path) {
  auto data = std::make_unique<QMimeData>();
  data->setUrls({QUrl::fromLocalFile(path)});
  const QFileInfo info(path);
  const qint64 size = info.exists() ? info.size() : 0;
  if (size < 1 || size > kClipboardCopyMaxBytes) return data;
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  if (info.suffix().isEmpty() || !type.isValid() || type.isDefault()) return data;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return data;
  data->setData(type.name(), file.readAll());
  return data;
}

}  // namespace kandro::media
