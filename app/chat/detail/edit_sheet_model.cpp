// The edit sheet's rules: its title, when Save is allowed, the attachment
// limit and the temporary files of an edit that was not saved.
#include "app/chat/detail/edit_sheet_model.h"

#include <algorithm>

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include "app/chat/detail/message_edit.h"
#include "app/chat/detail/post_cropping.h"
#include "app/media/files/media_open_panel.h"
#include "app/media/prep/media_folders.h"

namespace kandro::chat {

namespace {

// Deletes what a draft file made for this edit (a copy, a reworked
// picture); a published attachment left as it was has nothing of its own.
void removeMadeFiles(const media::PostDraftFile& file) {
  if (file.isKept()) return;
  media::removeIfTemporary(file.url);
  if (file.original) media::removeIfTemporary(*file.original);
}

std::vector<QUuid> idsOf(const std::vector<media::PostDraftFile>& files) {
  std::vector<QUuid> out;
  out.reserve(files.size());
  for (const auto& f : files) out.push_back(f.id);
  return out;
}

// What a tile of the strip shows: the picture itself when it is on disk,
// else the small preview the post came with (a published attachment not
// downloaded yet), else nothing.
QString previewOf(const media::PostDraftFile& file) {
  if (!file.isVideo && QFileInfo::exists(file.url)) return QUrl::fromLocalFile(file.url).toString();
  if (file.thumb && !file.thumb->isEmpty()) {
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(file.thumb->toBase64());
  }
  return {};
}

}  // namespace

EditSheetModel::EditSheetModel(QObject* parent) : QObject(parent) {}

void EditSheetModel::setMessage(const QVariantMap& message) {
  message_ = message;
  original_ = {message.value("text").toString(),
               text::entitiesFromVariant(message.value("entities").toList())};
  captionOf_ = message.value("captionOf").toBool();
  originalFiles_.reset();
  if (message.value("hasFiles").toBool()) {
    originalFiles_ = draftFilesFromVariant(message.value("files").toList());
  }
  value_ = original_;
  files_ = originalFiles_.value_or(std::vector<media::PostDraftFile>{});
  saved_ = false;
  emit messageChanged();
  emit stateChanged();
}

QString EditSheetModel::title() const {
  if (captionOf_) return tr("Edit Caption");
  return originalFiles_ ? tr("Edit Post") : tr("Edit Message");
}

QVariantList EditSheetModel::originalEntities() const {
  return text::entitiesToVariant(original_.entities);
}

QVariantList EditSheetModel::files() const {
  QVariantList out;
  for (const media::PostDraftFile& f : files_) {
    QVariantMap map = draftFileToVariant(f);
    map["preview"] = previewOf(f);
    const std::optional<QString> source = cropSource(f);
    map["canCrop"] = source && QFileInfo::exists(*source);
    out.push_back(map);
  }
  return out;
}

bool EditSheetModel::attachAllowed() const {
  return originalFiles_.has_value() &&
         files_.size() <= static_cast<std::size_t>(media::kDraftAttachmentLimit - 1);
}

bool EditSheetModel::attachmentsChanged() const {
  return originalFiles_ && idsOf(files_) != idsOf(*originalFiles_);
}

bool EditSheetModel::canSave() const {
  const text::RichTextValue now = value_.trimmed();
  const text::RichTextValue was = original_.trimmed();
  if (now == was && !attachmentsChanged()) return false;
  if (!now.text.isEmpty()) return true;
  if (originalFiles_) return !files_.empty();
  return captionOf_;
}

void EditSheetModel::setValue(const QString& text, const QVariantList& entities) {
  setValue(text::RichTextValue{text, text::entitiesFromVariant(entities)});
}

void EditSheetModel::setValue(const text::RichTextValue& value) {
  if (value == value_) return;
  value_ = value;
  emit stateChanged();
}

void EditSheetModel::addFiles(const QStringList& paths) {
  if (!originalFiles_) return;
  const int room = media::kDraftAttachmentLimit - fileCount();
  if (room <= 0) return;
  auto added = media::draftFiles(paths, room);
  if (added.empty()) return;
  files_.insert(files_.end(), added.begin(), added.end());
  emit stateChanged();
}

void EditSheetModel::attach() {
  if (!attachAllowed()) return;
  QPointer<EditSheetModel> self(this);
  media::presentMediaOpenPanel(picker_ ? *picker_ : media::systemFilePicker(),
                               [self](const QStringList& paths) {
                                 if (self) self->addFiles(paths);
                               });
}

void EditSheetModel::remove(const QString& id) {
  const QUuid uuid = QUuid::fromString(id);
  const auto it = std::find_if(files_.begin(), files_.end(),
                               [&](const media::PostDraftFile& f) { return f.id == uuid; });
  if (it == files_.end()) return;
  const media::PostDraftFile gone = *it;
  removeMadeFiles(gone);
  std::erase(files_, gone);
  emit stateChanged();
}

void EditSheetModel::replaceFiles(const QVariantList& files) {
  if (!originalFiles_) return;
  files_ = draftFilesFromVariant(files);
  emit stateChanged();
}

void EditSheetModel::save() {
  if (saved_ || !canSave()) return;
  saved_ = true;
  const text::RichTextValue trimmed = value_.trimmed();
  const bool withFiles = attachmentsChanged();
  emit stateChanged();
  emit saveRequested(message_.value("id").toString(), trimmed.text,
                     text::entitiesToVariant(trimmed.entities),
                     withFiles ? draftFilesToVariant(files_) : QVariantList{}, withFiles);
}

void EditSheetModel::discardUnsavedFiles() {
  if (saved_) return;
  for (const media::PostDraftFile& f : files_) removeMadeFiles(f);
}

}  // namespace kandro::chat
