// Editing from the open chat: a row's Edit action, the Up arrow in the
// empty composer, and the edit sheet's Save.
#include "app/chat/detail/chat_screen_editing.h"

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_screen_capabilities.h"
#include "app/chat/detail/screen_chat.h"
#include "app/chat/messages/message_list_model.h"

namespace kandro::chat {

ChatScreenEditing::ChatScreenEditing(const ScreenChat& screen, QObject* parent,
                                     const ChatScreenCapabilities& capabilities)
    : QObject(parent), screen_(screen), capabilities_(capabilities) {}

void ChatScreenEditing::beginEdit(const QString& rowId) {
  const auto id = store::Uuid::parse(rowId.toStdString());
  const store::ChatPtr& chat = screen_.chat();
  if (!id || !chat) return;
  auto editing = editingMessageFor(screen_.storage(), *chat, *id, capabilities_.managesChannel());
  if (!editing) return;
  editing_ = std::move(editing);
  emit editingChanged();
}

void ChatScreenEditing::editLastMessage(QObject* listModel) {
  const auto* model = qobject_cast<const MessageListModel*>(listModel);
  if (!model) return;
  std::vector<store::Uuid> ids;
  ids.reserve(model->shown().rows().size());
  for (const store::UIChatMessage& row : model->shown().rows()) ids.push_back(row.id);
  editLastMessage(ids);
}

void ChatScreenEditing::editLastMessage(const std::vector<store::Uuid>& rowIds) {
  ChatViewModel* vm = screen_.chatViewModel();
  if (!vm) return;
  if (auto id = vm->actions().lastEditableMessage(rowIds, capabilities_.managesChannel())) {
    beginEdit(QString::fromStdString(id->toString()));
  }
}

void ChatScreenEditing::saveEdit(const QString& rowId, const QString& text,
                                 const QVariantList& entities, const QVariantList& files,
                                 bool withFiles) {
  const auto id = store::Uuid::parse(rowId.toStdString());
  ChatViewModel* vm = screen_.chatViewModel();
  const store::ChatPtr& chat = screen_.chat();
  if (!id || !vm || !chat) return;
  std::optional<std::vector<media::PostDraftFile>> drafts;
  if (withFiles) drafts = draftFilesFromVariant(files);
  chat::saveEdit(*vm, screen_.storage(), *chat, *id,
                 text::RichTextValue{text, text::entitiesFromVariant(entities)}, drafts,
                 capabilities_.managesChannel());
}

void ChatScreenEditing::endEdit() {
  if (!editing_) return;
  editing_.reset();
  emit editingChanged();
}

QVariantMap ChatScreenEditing::editingMessageMap() const {
  return editingMessageToVariant(editing_);
}

}  // namespace kandro::chat
