// `ChatScreenEditing`: editing from the open chat
// (`ChatScreenComposer::editing`): which message the edit sheet is shown for,
// opened by a row's Edit or the Up arrow in the empty composer, and the
// sheet's Save. What may be edited and how a save goes out are
// message_edit.h's.
//
// Thread safety: main thread only, like the screen that owns it.
#pragma once

#include <optional>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariant>

#include "app/chat/detail/message_edit.h"
#include "app/store/uuid.h"

namespace kandro::chat {

class ScreenChat;
class ChatScreenCapabilities;

class ChatScreenEditing : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The editing of a ChatDetailState")
  // The message the edit sheet is shown for, as `editingMessageToVariant`
  // gives it (empty while no sheet is shown).
  Q_PROPERTY(QVariantMap editingMessage READ editingMessageMap NOTIFY editingChanged)

 public:
  // `capabilities` is the screen's and outlives this part.
  ChatScreenEditing(const ScreenChat& screen, QObject* parent,
                    const ChatScreenCapabilities& capabilities);

  // A row's Edit: the edit sheet opens for the stored message `rowId` when
  // it may still be edited; nothing otherwise.
  Q_INVOKABLE void beginEdit(const QString& rowId);
  // The Up arrow in the empty composer: of the rows of `listModel` (the
  // screen's `MessageListModel`), the newest of the 30 newest that may be
  // edited opens in the sheet.
  Q_INVOKABLE void editLastMessage(QObject* listModel);
  void editLastMessage(const std::vector<store::Uuid>& rowIds);
  // The sheet's Save: `files` counts only with `withFiles` (a post whose
  // attachments changed).
  Q_INVOKABLE void saveEdit(const QString& rowId, const QString& text, const QVariantList& entities,
                            const QVariantList& files, bool withFiles);
  // The sheet closed, saved or not.
  Q_INVOKABLE void endEdit();
  const std::optional<EditingMessage>& editingMessage() const { return editing_; }
  QVariantMap editingMessageMap() const;

 signals:
  void editingChanged();

 private:
  const ScreenChat& screen_;
  const ChatScreenCapabilities& capabilities_;
  std::optional<EditingMessage> editing_;
};

}  // namespace kandro::chat
