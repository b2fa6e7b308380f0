#include "app/chat/detail/post_cropping.h"

#include <algorithm>

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "app/chat/detail/message_edit.h"
#include "app/library/avatar_crop.h"
#include "app/media/prep/image_helpers.h"
#include "app/media/prep/media_folders.h"

namespace kandro::chat {

std::optional<QString> cropSource(const media::PostDraftFile& entry) {
  if (entry.isVideo) return std::nullopt;
  return entry.original.value_or(entry.url);
}

media::PostDraftFile croppedEntry(const media::PostDraftFile& old,
                                  const std::optional<QString>& result) {
  const QString base = old.original.value_or(old.url);
  media::PostDraftFile entry;
  entry.id = QUuid::createUuid();
  entry.url = result.value_or(base);
  entry.isVideo = false;
  if (result) entry.original = base;
  entry.kept = old.kept;
  entry.thumb = old.thumb;
  return entry;
}

bool applyCrop(std::vector<media::PostDraftFile>& files, const QUuid& id,
               const std::optional<QString>& result) {
  const auto it = std::find_if(files.begin(), files.end(),
                               [&](const media::PostDraftFile& f) { return f.id == id; });
  if (it == files.end()) {
    if (result) media::removeIfTemporary(*result);
    return false;
  }
  // The earlier crop output, superseded by a new crop and by a return to the
  // source alike.
  if (it->original) media::removeIfTemporary(it->url);
  *it = croppedEntry(*it, result);
  return true;
}

PostCropping::PostCropping(QObject* parent) : QObject(parent) {}

void PostCropping::setFiles(const QVariantList& files) {
  if (files == files_) return;
  files_ = files;
  emit filesChanged();
}

QString PostCropping::targetId() const {
  return targetId_.isNull() ? QString() : targetId_.toString(QUuid::WithoutBraces);
}

void PostCropping::request(const QVariantMap& map) {
  const auto entry = draftFileFromVariant(map);
  if (!entry) return;
  const auto source = cropSource(*entry);
  if (!source) return;
  QPointer<PostCropping> self(this);
  QThreadPool::globalInstance()->start([self, id = entry->id, path = *source] {
    auto picture = media::downsampledImageFromFile(path, kCropPicturePixels);
    if (!picture) return;
    // The application as context: the flow may be gone by now, and the
    // guard is only read on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, id, picture = std::move(*picture)] {
          if (self) self->present(id, picture);
        },
        Qt::QueuedConnection);
  });
}

void PostCropping::present(const QUuid& id, const QImage& picture) {
  targetId_ = id;
  image_ = library::normalizedForCropping(picture);
  emit croppingChanged();
}

void PostCropping::cancelCrop() {
  if (targetId_.isNull()) return;
  targetId_ = QUuid();
  image_ = QImage();
  emit croppingChanged();
}

void PostCropping::applyCropResult(const QString& result, const QString& id) {
  const QUuid target = QUuid::fromString(id);
  // Only the cropped entry is converted: the other maps keep every key the
  // composer gave them.
  std::vector<media::PostDraftFile> one;
  qsizetype at = -1;
  for (qsizetype i = 0; i < files_.size() && at < 0; ++i) {
    const QVariantMap map = files_[i].toMap();
    if (QUuid::fromString(map.value("id").toString()) != target) continue;
    if (auto entry = draftFileFromVariant(map)) one.push_back(std::move(*entry));
    at = i;
  }
  const std::optional<QString> output =
      result.isEmpty() ? std::nullopt : std::optional<QString>(result);
  if (applyCrop(one, target, output)) {
    files_[at] = draftFileToVariant(one.front());
    emit filesChanged();
    emit filesEdited(files_);
  }
  cancelCrop();
}

}  // namespace kandro::chat
