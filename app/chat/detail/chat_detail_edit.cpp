// Editing from the open chat: a row's Edit action, the Up arrow in the
// empty composer, and the edit sheet's Save.
#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_detail_state.h"
#include "app/chat/messages/message_list_model.h"

namespace kandro::chat {

void ChatDetailState::beginEdit(const QString& rowId) {
  const auto id = store::Uuid::parse(rowId.toStdString());
  if (!id || !chat_) return;
  auto editing = editingMessageFor(storage(), *chat_, *id, rowContext_.managesChannel);
  if (!editing) return;
  editing_ = std::move(editing);
  emit editingChanged();
}

void ChatDetailState::editLastMessage(QObject* listModel) {
  const auto* model = qobject_cast<const MessageListModel*>(listModel);
  if (!model) return;
  std::vector<store::Uuid> ids;
  ids.reserve(model->rows().size());
  for (const store::UIChatMessage& row : model->rows()) ids.push_back(row.id);
  editLastMessage(ids);
}

void ChatDetailState::editLastMessage(const std::vector<store::Uuid>& rowIds) {
  if (!vm()) return;
  if (auto id = vm()->lastEditableMessage(rowIds, rowContext_.managesChannel)) {
    beginEdit(QString::fromStdString(id->toString()));
  }
}

void ChatDetailState::saveEdit(const QString& rowId, const QString& text,
                               const QVariantList& entities, const QVariantList& files,
                               bool withFiles) {
  const auto id = store::Uuid::parse(rowId.toStdString());
  if (!id || !vm() || !chat_) return;
  std::optional<std::vector<media::PostDraftFile>> drafts;
  if (withFiles) drafts = draftFilesFromVariant(files);
  chat::saveEdit(*vm(), storage(), *chat_, *id,
                 text::RichTextValue{text, text::entitiesFromVariant(entities)}, drafts,
                 rowContext_.managesChannel);
}

void ChatDetailState::endEdit() {
  if (!editing_) return;
  editing_.reset();
  emit editingChanged();
}

QVariantMap ChatDetailState::editingMessageMap() const { return editingMessageToVariant(editing_); }

}  // namespace kandro::chat
