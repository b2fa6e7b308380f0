#include "app/chat/detail/post_draft.h"

#include <algorithm>
#include <utility>

#include <QFileInfo>
#include <QUuid>
#include <QVariantMap>

#include "app/chat/activity_log.h"
#include "app/diagnostics/upload_file_name.h"
#include "app/media/prep/file_drop_paste.h"
#include "app/media/prep/media_folders.h"
#include "app/media/view/media_image_provider.h"

namespace kandro::chat {
namespace {

void removeFiles(const media::PostDraftFile& file) {
  media::removeIfTemporary(file.url);
  if (file.original) media::removeIfTemporary(*file.original);
}

// The thumbnail's image: the file itself while it exists, else the stored
// preview; empty when there is neither.
QString thumbnailSource(const media::PostDraftFile& file) {
  using media::MediaImageProvider;
  QString id;
  if (QFileInfo(file.url).isFile()) {
    id = MediaImageProvider::sourceId(file.isVideo ? "poster" : "viewer", file.url);
  } else if (file.thumb && !file.thumb->isEmpty()) {
    id = MediaImageProvider::sourceId(
        "thumb", QString::fromLatin1(file.thumb->toBase64(QByteArray::Base64UrlEncoding)));
  }
  return id.isEmpty() ? QString() : QStringLiteral("image://media/") + id;
}

}  // namespace

bool canCrop(const media::PostDraftFile& file) {
  if (file.isVideo) return false;
  return QFileInfo(file.original.value_or(file.url)).isFile();
}

int PostDraft::room() const { return std::max(0, media::kDraftAttachmentLimit - size()); }

void PostDraft::append(std::vector<media::PostDraftFile> files) {
  for (media::PostDraftFile& file : files) {
    if (room() == 0) {
      removeFiles(file);
      continue;
    }
    files_.push_back(std::move(file));
  }
}

void PostDraft::addChosenFiles(const QStringList& paths) {
  append(media::draftFiles(paths, room()));
}

void PostDraft::addPickedItems(const QStringList& paths) {
  for (const QString& path : paths) {
    if (room() == 0) continue;
    std::vector<media::PostDraftFile> copy = media::draftFiles({path}, 1);
    if (copy.empty()) {
      logActivity(QStringLiteral("✗ failed to load picked media item"));
      continue;
    }
    append(std::move(copy));
  }
}

void PostDraft::addPastedFiles(const QStringList& paths) {
  for (const QString& path : paths) {
    const QFileInfo info(path);
    const qint64 size = info.isFile() ? info.size() : -1;
    logActivity("pasted " +
                QString::fromStdString(diagnostics::uploadFileName(info.fileName().toStdString())) +
                ": " + QString::number(size) + " B");
    if (room() == 0) {
      media::removeIfTemporary(path);
      return;
    }
    media::PostDraftFile file;
    file.id = QUuid::createUuid();
    file.url = path;
    file.isVideo = media::fileClassOf(path) == media::FileClass::movie;
    files_.push_back(std::move(file));
  }
}

void PostDraft::remove(const media::PostDraftFile& file) {
  removeFiles(file);
  std::erase(files_, file);
}

bool PostDraft::removeAt(int index) {
  if (index < 0 || index >= size()) return false;
  remove(media::PostDraftFile(files_[static_cast<size_t>(index)]));
  return true;
}

bool PostDraft::move(int from, int to) {
  if (from < 0 || from >= size() || to < 0 || to >= size()) return false;
  if (from == to) return true;
  const auto first = files_.begin();
  if (from < to) {
    std::rotate(first + from, first + from + 1, first + to + 1);
  } else {
    std::rotate(first + to, first + from, first + from + 1);
  }
  return true;
}

bool PostDraft::toggleSpoiler(int index) {
  if (index < 0 || index >= size()) return false;
  bool& spoiler = files_[static_cast<size_t>(index)].spoiler;
  spoiler = !spoiler;
  return true;
}

void PostDraft::discard() {
  for (const media::PostDraftFile& file : files_) removeFiles(file);
  files_.clear();
}

std::vector<media::PostDraftFile> PostDraft::take() { return std::exchange(files_, {}); }

QVariantList PostDraft::toVariantList() const {
  QVariantList list;
  for (const media::PostDraftFile& file : files_) {
    list.push_back(QVariantMap{{"id", file.id.toString(QUuid::WithoutBraces)},
                               {"url", file.url},
                               {"isVideo", file.isVideo},
                               {"spoiler", file.spoiler},
                               {"canCrop", canCrop(file)},
                               {"source", thumbnailSource(file)}});
  }
  return list;
}

media::PostDraftFile gifDraft(const QString& path) {
  media::PostDraftFile draft;
  draft.id = QUuid::createUuid();
  draft.url = path;
  draft.isVideo = QFileInfo(path).suffix().toLower() != QLatin1String("gif");
  draft.asGIF = true;
  return draft;
}

}  // namespace kandro::chat
