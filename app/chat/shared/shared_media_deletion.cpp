#include "app/chat/shared/shared_media_deletion.h"

#include <vector>

#include "app/chat/chat_view_model.h"
#include "app/chat/shared/shared_media_list_model.h"

namespace kandro::chat {

SharedMediaDeletion::SharedMediaDeletion(SharedMediaListModel& list)
    : QObject(&list), list_(list) {}

QStringList SharedMediaDeletion::headerMenu() const {
  using E = SharedMediaSelection::MenuEntry;
  QStringList out;
  for (E e : selection_.headerMenu()) {
    switch (e) {
      case E::select:
        out << QStringLiteral("select");
        break;
      case E::deleteAll:
        out << QStringLiteral("deleteAll");
        break;
      case E::deleteSelected:
        out << QStringLiteral("deleteSelected");
        break;
      case E::cancel:
        out << QStringLiteral("cancel");
        break;
    }
  }
  return out;
}

int SharedMediaDeletion::deleteCount() const {
  const auto& ids = selection_.toDelete();
  return ids ? static_cast<int>(ids->size()) : 0;
}

void SharedMediaDeletion::selectionEdited() {
  if (list_.count() > 0) {
    emit list_.dataChanged(list_.index(0), list_.index(list_.count() - 1),
                           {SharedMediaListModel::SelectedRole});
  }
  emit selectionChanged();
}

void SharedMediaDeletion::startSelecting() {
  selection_.startSelecting();
  selectionEdited();
}

void SharedMediaDeletion::cancelSelection() {
  selection_.cancel();
  selectionEdited();
}

void SharedMediaDeletion::toggle(const QString& rowId) {
  if (auto id = list_.listedId(rowId)) {
    selection_.toggle(*id);
    selectionEdited();
  }
}

void SharedMediaDeletion::beginSelection(const QString& rowId) {
  if (auto id = list_.listedId(rowId)) {
    selection_.beginSelection(*id);
    selectionEdited();
  }
}

void SharedMediaDeletion::selectItem(const QString& rowId) {
  if (auto id = list_.listedId(rowId)) {
    selection_.selectItem(*id);
    selectionEdited();
  }
}

void SharedMediaDeletion::confirmItem(const QString& rowId) {
  if (auto id = list_.listedId(rowId)) {
    selection_.confirmItem(*id);
    emit selectionChanged();
  }
}

void SharedMediaDeletion::confirmAll() {
  std::vector<store::Uuid> ids;
  for (const auto& row : list_.items()) ids.push_back(row.id);
  selection_.confirmAll(ids);
  emit selectionChanged();
}

void SharedMediaDeletion::confirmSelected() {
  selection_.confirmSelected();
  emit selectionChanged();
}

void SharedMediaDeletion::dismissConfirmation() {
  if (!confirming()) return;
  selection_.dismissConfirmation();
  emit selectionChanged();
}

bool SharedMediaDeletion::performDelete(const QString& scope) {
  const std::string s = scope.toStdString();
  if (s != "for_me" && s != "for_everyone") return false;
  if (s == "for_everyone" && !list_.canDeleteForEveryone()) return false;
  const auto ids = selection_.takeDeletion();
  if (!ids) return false;
  const store::ChatPtr c = list_.chat();
  ChatViewModel* chatVM = list_.chatViewModel();
  if (chatVM && c) {
    const QString peer = QString::fromStdString(c->peerKandroId());
    for (const auto& message : list_.storage().messages().messages(*ids)) {
      // A message the view model keeps (no wire id, for everyone) is
      // listed again by the reload below.
      chatVM->actions().deleteMessage(message, s, peer);
    }
  }
  selectionEdited();
  list_.reload();
  return true;
}

}  // namespace kandro::chat
