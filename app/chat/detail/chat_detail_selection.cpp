// The selection bar's actions: forward, quote, copy and delete the selected
// messages, and the names quotes and forwards carry for their senders.
#include <algorithm>

#include <QClipboard>
#include <QGuiApplication>

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_detail_state.h"
#include "app/chat/detail/message_quote.h"

namespace kandro::chat {

std::vector<store::MessagePtr> ChatDetailState::messagesInTimeOrder(
    const std::set<store::Uuid>& ids) {
  auto rows = storage().messages(ids);
  // Ids whose messages are gone meanwhile are left out.
  rows.erase(std::remove(rows.begin(), rows.end(), nullptr), rows.end());
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a->timestamp() < b->timestamp(); });
  return rows;
}

std::set<store::Uuid> ChatDetailState::takeSelection() {
  std::set<store::Uuid> ids = std::move(screen_.selectedMessageIds);
  screen_.selectedMessageIds.clear();
  screen_.isSelecting = false;
  emit selectionChanged();
  emit deleteDialogChanged();
  recompute();
  return ids;
}

QString ChatDetailState::senderNameFor(const QString& id) const {
  const QString self = vm() ? vm()->selfId() : QString();
  if (id == self || id == QLatin1String("me")) return self.isEmpty() ? id : self;
  const std::string wanted = id.toStdString();
  for (const auto& contact : storage().allContacts()) {
    if (contact && contact->kandroId() == wanted) {
      const auto name = contact->displayName();
      return name ? QString::fromStdString(*name) : id;
    }
  }
  return id;
}

void ChatDetailState::quoteSelected() {
  const auto rows = messagesInTimeOrder(takeSelection());
  if (!vm()) return;
  const std::string self = vm()->selfId().toStdString();
  std::vector<store::QuoteItem> items;
  for (const auto& row : rows) {
    const QString sender = senderNameFor(QString::fromStdString(row->senderKandroId()));
    if (auto item = quoteItemOf(*row, self, sender.toStdString())) items.push_back(*item);
  }
  if (items.empty()) return;
  vm()->pendingQuote() = std::move(items);
  emit pendingQuoteChanged();
  setInputFocused(true);
}

QString ChatDetailState::selectionText(const QStringList& ids) {
  std::set<store::Uuid> wanted;
  for (const QString& id : ids) {
    if (auto uuid = store::Uuid::parse(id.toStdString())) wanted.insert(*uuid);
  }
  QStringList texts;
  for (const auto& row : messagesInTimeOrder(wanted)) {
    if (row->kind() == store::KandroChatMessage::MessageKind::text && row->body()) {
      texts << QString::fromStdString(*row->body());
    }
  }
  return texts.join(QLatin1Char('\n'));
}

void ChatDetailState::copySelected() {
  QStringList ids;
  for (const auto& id : screen_.selectedMessageIds) ids << QString::fromStdString(id.toString());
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

void ChatDetailState::requestForward(const QStringList& ids) {
  std::set<store::Uuid> selection;
  for (const QString& id : ids) {
    if (auto uuid = store::Uuid::parse(id.toStdString())) selection.insert(*uuid);
  }
  if (selection.empty()) return;
  screen_.selectedMessageIds = std::move(selection);
  emit selectionChanged();
  setShowForwardSheet(true);
}

void ChatDetailState::setShowForwardSheet(bool v) {
  if (screen_.showForwardSheet == v) return;
  screen_.showForwardSheet = v;
  emit sheetsChanged();
}

void ChatDetailState::forwardSelected(const QString& to) {
  setShowForwardSheet(false);
  auto rows = storage().messages(takeSelection());
  rows.erase(std::remove(rows.begin(), rows.end(), nullptr), rows.end());
  if (!vm() || to.isEmpty() || rows.empty()) return;
  vm()->forward(rows, to, [this](const std::string& sender) -> std::optional<std::string> {
    return senderNameFor(QString::fromStdString(sender)).toStdString();
  });
}

void ChatDetailState::dismissForwardSheet() {
  setShowForwardSheet(false);
  // A forward of one message from its menu selected it without selection
  // mode; that selection goes with the sheet.
  if (!screen_.isSelecting && !screen_.selectedMessageIds.empty()) {
    screen_.selectedMessageIds.clear();
    emit selectionChanged();
  }
}

}  // namespace kandro::chat
