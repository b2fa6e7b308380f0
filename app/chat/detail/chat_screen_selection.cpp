// The selected messages of the open chat and what the selection bar, a
// row's forward and delete, the forward sheet and the delete dialog do with
// them; the names quotes and forwards carry for their senders.
#include "app/chat/detail/chat_screen_selection.h"

#include <algorithm>

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_confirmations.h"
#include "app/chat/detail/message_quote.h"
#include "app/chat/detail/screen_chat.h"

namespace kandro::chat {
namespace {

std::set<store::Uuid> uuidsOf(const QStringList& ids) {
  std::set<store::Uuid> out;
  for (const QString& id : ids) {
    if (auto uuid = store::Uuid::parse(id.toStdString())) out.insert(*uuid);
  }
  return out;
}

DeleteMessagesDialog dialogOf(const store::ChatPtr& chat, std::size_t count,
                              const std::function<bool()>& canDelete) {
  const auto kind = chat ? chat->kind() : store::ChatKind::direct;
  return deleteMessagesDialog(kind, count, kind != store::ChatKind::direct && canDelete());
}

}  // namespace

ChatScreenSelection::ChatScreenSelection(const ScreenChat& screen, QObject* parent, Inputs inputs)
    : QObject(parent), screen_(screen), inputs_(std::move(inputs)) {}

ChatViewModel* ChatScreenSelection::vm() const { return screen_.chatViewModel(); }

void ChatScreenSelection::setSelecting(bool v) {
  if (isSelecting_ == v) return;
  isSelecting_ = v;
  emit selectionChanged();
  emit modeChanged();
}

QStringList ChatScreenSelection::selectedMessageIds() const {
  QStringList ids;
  for (const auto& id : selected_) ids << QString::fromStdString(id.toString());
  return ids;
}

void ChatScreenSelection::reset() {
  isSelecting_ = false;
  selected_.clear();
  showForwardSheet_ = false;
  showDeleteScopeDialog_ = false;
}

void ChatScreenSelection::endOnLeaving() {
  const bool hadSelection = isSelecting_ || !selected_.empty();
  isSelecting_ = false;
  selected_.clear();
  if (hadSelection) {
    emit selectionChanged();
    emit modeChanged();
  }
}

void ChatScreenSelection::clear() {
  isSelecting_ = false;
  selected_.clear();
  emit selectionChanged();
  emit deleteDialogChanged();
  emit modeChanged();
}

std::set<store::Uuid> ChatScreenSelection::takeSelection() {
  std::set<store::Uuid> ids = std::move(selected_);
  clear();
  return ids;
}

void ChatScreenSelection::selectMessage(const QString& rowId) {
  if (isSelecting_ || !inputs_.selectable()) return;
  const auto id = store::Uuid::parse(rowId.toStdString());
  if (!id) return;
  selected_ = {*id};
  setSelecting(true);
  emit deleteDialogChanged();
}

void ChatScreenSelection::toggleSelection(const QString& rowId) {
  const auto id = store::Uuid::parse(rowId.toStdString());
  if (!id || !isSelecting_) return;
  if (!selected_.erase(*id)) selected_.insert(*id);
  emit selectionChanged();
  emit deleteDialogChanged();
}

bool ChatScreenSelection::isSelected(const QString& rowId) const {
  const auto id = store::Uuid::parse(rowId.toStdString());
  return id && selected_.count(*id) > 0;
}

void ChatScreenSelection::cancelSelection() { clear(); }

std::vector<store::MessagePtr> ChatScreenSelection::messagesInTimeOrder(
    const std::set<store::Uuid>& ids) {
  auto rows = screen_.storage().messages().messages(ids);
  // Ids whose messages are gone meanwhile are left out.
  rows.erase(std::remove(rows.begin(), rows.end(), nullptr), rows.end());
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a->timestamp() < b->timestamp(); });
  return rows;
}

QString ChatScreenSelection::senderNameFor(const QString& id) const {
  const QString self = vm() ? vm()->session().selfId() : QString();
  if (id == self || id == QLatin1String("me")) return self.isEmpty() ? id : self;
  const std::string wanted = id.toStdString();
  for (const auto& contact : screen_.storage().chats().allContacts()) {
    if (contact && contact->kandroId() == wanted) {
      const auto name = contact->displayName();
      return name ? QString::fromStdString(*name) : id;
    }
  }
  return id;
}

void ChatScreenSelection::quoteSelected() {
  const auto rows = messagesInTimeOrder(takeSelection());
  if (!vm()) return;
  const std::string self = vm()->session().selfId().toStdString();
  std::vector<store::QuoteItem> items;
  for (const auto& row : rows) {
    const QString sender = senderNameFor(QString::fromStdString(row->senderKandroId()));
    if (auto item = quoteItemOf(*row, self, sender.toStdString())) items.push_back(*item);
  }
  if (items.empty()) return;
  inputs_.quote(std::move(items));
}

QString ChatScreenSelection::selectionText(const QStringList& ids) {
  QStringList texts;
  for (const auto& row : messagesInTimeOrder(uuidsOf(ids))) {
    if (row->kind() == store::KandroChatMessage::MessageKind::text && row->body()) {
      texts << QString::fromStdString(*row->body());
    }
  }
  return texts.join(QLatin1Char('\n'));
}

void ChatScreenSelection::copySelected() {
  const QStringList ids = selectedMessageIds();
  (void)takeSelection();
  const QString text = selectionText(ids);
  // The clipboard exists only in a GUI application; a selection without
  // texts leaves it as it was.
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (text.isEmpty() || app == nullptr) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(text);
}

void ChatScreenSelection::requestForward(const QStringList& ids) {
  std::set<store::Uuid> selection = uuidsOf(ids);
  if (selection.empty()) return;
  selected_ = std::move(selection);
  emit selectionChanged();
  setShowForwardSheet(true);
}

void ChatScreenSelection::setShowForwardSheet(bool v) {
  if (showForwardSheet_ == v) return;
  showForwardSheet_ = v;
  emit sheetsChanged();
}

void ChatScreenSelection::forwardSelected(const QString& to) {
  setShowForwardSheet(false);
  auto rows = screen_.storage().messages().messages(takeSelection());
  rows.erase(std::remove(rows.begin(), rows.end(), nullptr), rows.end());
  if (!vm() || to.isEmpty() || rows.empty()) return;
  vm()->actions().forward(rows, to,
                          [this](const std::string& sender) -> std::optional<std::string> {
                            return senderNameFor(QString::fromStdString(sender)).toStdString();
                          });
}

void ChatScreenSelection::dismissForwardSheet() {
  setShowForwardSheet(false);
  // A forward of one message from its menu selected it without selection
  // mode; that selection goes with the sheet.
  if (!isSelecting_ && !selected_.empty()) {
    selected_.clear();
    emit selectionChanged();
  }
}

void ChatScreenSelection::requestDeleteMessages(const QStringList& ids) {
  selected_ = uuidsOf(ids);
  emit selectionChanged();
  emit deleteDialogChanged();
  setShowDeleteScopeDialog(true);
}

void ChatScreenSelection::deleteSelected(const QString& scope) {
  const store::ChatPtr& chat = screen_.chat();
  if (chat && vm()) {
    const bool forEveryone = scope == kForEveryone;
    // Only the scopes of the dialog are handed on; anything else deletes
    // nothing rather than guessing.
    if (forEveryone || scope == kForMe) {
      const auto rows = screen_.storage().messages().messages(selected_);
      const QString peer = screen_.peerId();
      if (chat->kind() == store::ChatKind::direct) {
        for (const auto& row : rows) {
          if (row) vm()->actions().deleteMessage(row, scope.toStdString(), peer);
        }
      } else {
        vm()->actions().deleteGroupMessages(rows, forEveryone && canDeleteForEveryone(), peer);
      }
    }
  }
  cancelSelection();
}

void ChatScreenSelection::setShowDeleteScopeDialog(bool v) {
  if (showDeleteScopeDialog_ == v) return;
  showDeleteScopeDialog_ = v;
  emit sheetsChanged();
  emit deleteDialogChanged();
  if (v || isSelecting_) return;
  // A dialog opened for one row or batch leaves no selection behind,
  // whichever way it closed; selection mode keeps its own.
  QPointer<ChatScreenSelection> weak(this);
  QTimer::singleShot(0, this, [weak] {
    if (!weak || weak->isSelecting_ || weak->showDeleteScopeDialog_) return;
    if (weak->selected_.empty()) return;
    weak->selected_.clear();
    emit weak->selectionChanged();
    emit weak->deleteDialogChanged();
  });
}

bool ChatScreenSelection::canDeleteForEveryone() const {
  const store::ChatPtr& chat = screen_.chat();
  if (!chat) return false;
  return chat::canDeleteForEveryone(ChatTraits::of(*chat), [this] {
    std::vector<bool> outgoing;
    for (const auto& m : screen_.storage().messages().messages(selected_)) {
      if (m) outgoing.push_back(m->isOutgoing());
    }
    return outgoing;
  });
}

QString ChatScreenSelection::deleteDialogTitle() const {
  return dialogOf(screen_.chat(), selected_.size(), [] { return false; }).title;
}

bool ChatScreenSelection::deleteDialogForEveryone() const {
  return dialogOf(screen_.chat(), selected_.size(), [this] { return canDeleteForEveryone(); })
      .forEveryone;
}

QString ChatScreenSelection::deleteDialogMessage() const {
  return dialogOf(screen_.chat(), selected_.size(), [this] { return canDeleteForEveryone(); })
      .message;
}

}  // namespace kandro::chat
