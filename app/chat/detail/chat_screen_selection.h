// `ChatScreenSelection`: the open chat's selected messages
// (`ChatDetailState::selection`). It owns selection mode and the selected
// rows, and what is done with them: the selection bar's forward, quote,
// copy and delete, a row's own forward and delete (which select that row
// without selection mode), the forward sheet and the dialog that asks with
// which scope messages are deleted.
//
// Thread safety: main thread only, like the screen that owns it.
#pragma once

#include <functional>
#include <set>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include "app/store/row_types.h"
#include "app/store/storage_service.h"
#include "app/store/uuid.h"

namespace kandro::chat {

class ScreenChat;
class ChatViewModel;

class ChatScreenSelection : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The selection of a ChatDetailState")
  Q_PROPERTY(bool isSelecting READ isSelecting WRITE setSelecting NOTIFY selectionChanged)
  Q_PROPERTY(QStringList selectedMessageIds READ selectedMessageIds NOTIFY selectionChanged)
  Q_PROPERTY(bool showForwardSheet READ showForwardSheet NOTIFY sheetsChanged)
  Q_PROPERTY(bool showDeleteScopeDialog READ showDeleteScopeDialog WRITE setShowDeleteScopeDialog
                 NOTIFY sheetsChanged)
  // The message dialog, rebuilt from the selection and the chat.
  Q_PROPERTY(QString deleteDialogTitle READ deleteDialogTitle NOTIFY deleteDialogChanged)
  Q_PROPERTY(bool deleteDialogForEveryone READ deleteDialogForEveryone NOTIFY deleteDialogChanged)
  Q_PROPERTY(QString deleteDialogMessage READ deleteDialogMessage NOTIFY deleteDialogChanged)

 public:
  struct Inputs {
    // Messages of the open chat may be selected.
    std::function<bool()> selectable;
    // Hands quote items to the composer.
    std::function<void(std::vector<store::QuoteItem>)> quote;
  };

  ChatScreenSelection(const ScreenChat& screen, QObject* parent, Inputs inputs);

  bool isSelecting() const { return isSelecting_; }
  void setSelecting(bool v);
  const std::set<store::Uuid>& selected() const { return selected_; }
  QStringList selectedMessageIds() const;
  // Back to a new screen's selection (another chat on the screen), without
  // a word: the screen tells once its chat is read again.
  void reset();
  // The screen went away: selection mode ends and nothing stays selected.
  void endOnLeaving();

  // "Select": selection mode starts with exactly that message selected;
  // nothing while selecting already or in a chat that allows no selection.
  Q_INVOKABLE void selectMessage(const QString& rowId);
  // A tap on a row while selecting ticks or unticks it.
  Q_INVOKABLE void toggleSelection(const QString& rowId);
  Q_INVOKABLE bool isSelected(const QString& rowId) const;
  // "Cancel" of selection mode: leaves it and empties the selection.
  Q_INVOKABLE void cancelSelection();

  // Quotes the selected messages that the service knows, oldest first,
  // replacing a waiting quote; leaves selection mode either way.
  Q_INVOKABLE void quoteSelected();
  // Copies the texts of the selected text messages, oldest first, one line
  // feed between them; leaves selection mode. Without texts the clipboard
  // stays as it was.
  Q_INVOKABLE void copySelected();
  // The text `copySelected` puts on the clipboard for the messages `ids`.
  QString selectionText(const QStringList& ids);
  // Selects exactly `ids` and shows the forward sheet (a row's Forward).
  Q_INVOKABLE void requestForward(const QStringList& ids);
  bool showForwardSheet() const { return showForwardSheet_; }
  void setShowForwardSheet(bool v);
  // The sheet's pick: forwards the selection to the chat of `to` as one
  // batch, leaves selection mode and closes the sheet.
  Q_INVOKABLE void forwardSelected(const QString& to);
  // The sheet closed without a pick: the selection stays for selection
  // mode, a row's own forward is dropped.
  Q_INVOKABLE void dismissForwardSheet();
  // The name a quote or a forward carries for the sender `id`: the own id
  // for the user, else the first contact's display name, else the id.
  Q_INVOKABLE QString senderNameFor(const QString& id) const;

  // Selects exactly `ids` (message row ids) and asks which scope to delete
  // them with; ids that are no UUID are left out.
  Q_INVOKABLE void requestDeleteMessages(const QStringList& ids);
  // Deletes the selected messages with "for_me" or "for_everyone", leaves
  // selection mode and empties the selection.
  Q_INVOKABLE void deleteSelected(const QString& scope);
  bool showDeleteScopeDialog() const { return showDeleteScopeDialog_; }
  // Closing the dialog outside selection mode drops the selection on a
  // later turn, unless selection mode or the dialog is back by then.
  void setShowDeleteScopeDialog(bool v);
  QString deleteDialogTitle() const;
  bool deleteDialogForEveryone() const;
  QString deleteDialogMessage() const;
  // The selected messages may be deleted for everyone.
  bool canDeleteForEveryone() const;

 signals:
  void selectionChanged();
  void sheetsChanged();
  void deleteDialogChanged();
  // Selection mode may have begun or ended: the screen's row flags and
  // bottom area follow it.
  void modeChanged();

 private:
  ChatViewModel* vm() const;
  // Leaves selection mode, empties the selection and tells everyone.
  void clear();
  // Leaves selection mode and hands back what was selected.
  std::set<store::Uuid> takeSelection();
  // The stored messages of `ids` by time, oldest first (a stable sort);
  // ids of messages that are gone are left out.
  std::vector<store::MessagePtr> messagesInTimeOrder(const std::set<store::Uuid>& ids);

  const ScreenChat& screen_;
  Inputs inputs_;
  bool isSelecting_ = false;
  std::set<store::Uuid> selected_;
  bool showForwardSheet_ = false;
  bool showDeleteScopeDialog_ = false;
};

}  // namespace kandro::chat
