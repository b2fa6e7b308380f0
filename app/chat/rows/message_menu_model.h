// `MessageMenuModel`: the context menu of one message row for the views, from
// the row's map (the `message` role of the message list) and the actions its
// host handles, with the quick-reaction palette in rows of five and the rest.
// It also carries out the entries that need no host: copying a text or a
// media file to the clipboard and saving a picture or clip to the Pictures
// folder, and it gives the double tap's reaction.
//
// Thread safety: a main-thread object (the clipboard and the settings belong
// to the main thread).
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "app/chat/rows/message_menu.h"

namespace kandro::chat {

// The menu's input from a row map: kind, wireId, canEdit, deliveryMark,
// mediaType, durationMs, expired, uploadFailed and localPath, whose file is
// looked for on disk (media paths resolved as stored).
MenuInput menuInputOf(const QVariantMap& message);

// The reaction a double tap puts on a message: the stored "defaultReaction"
// when it is one single emoji, otherwise ❤️.
QString doubleTapReaction();

class MessageMenuModel : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(QVariantMap message READ message WRITE setMessage NOTIFY messageChanged)
  // The host's actions: any of "react", "quote", "select", "forward",
  // "resend", "edit", "report", "delete".
  Q_PROPERTY(QStringList handled READ handled WRITE setHandled NOTIFY handledChanged)
  // The action entries in order, the palette aside: [{id, text, symbol,
  // destructive, accessibleId}].
  Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
  // The palette rows (lists of emoji texts) when the menu has a palette; the
  // plus follows the last row. Empty without a palette.
  Q_PROPERTY(QVariantList paletteRows READ paletteRows NOTIFY itemsChanged)

 public:
  using QObject::QObject;

  const QVariantMap& message() const { return message_; }
  void setMessage(const QVariantMap& message);
  const QStringList& handled() const { return handled_; }
  void setHandled(const QStringList& handled);
  const QVariantList& items() const { return items_; }
  const QVariantList& paletteRows() const { return paletteRows_; }

  // Reads the panel again (the next opening shows what was learnt).
  Q_INVOKABLE void refresh();
  // Puts `text` on the clipboard as it is.
  Q_INVOKABLE void copyText(const QString& text) const;
  // A still picture goes on the clipboard as an image; a GIF, any other
  // file or a picture that cannot be read goes as the file.
  Q_INVOKABLE void copyMedia() const;
  // Copies the media file into the Pictures folder under its own name (a
  // free name when taken); the copy's path, "" when it failed.
  Q_INVOKABLE QString saveToPhotos() const;
  // The resolved media or file path of the row; "" when none is on disk.
  Q_INVOKABLE QString filePath() const;
  Q_INVOKABLE QString defaultReaction() const { return doubleTapReaction(); }

 signals:
  void messageChanged();
  void handledChanged();
  void itemsChanged();

 private:
  void rebuild();

  QVariantMap message_;
  QStringList handled_;
  QVariantList items_;
  QVariantList paletteRows_;
};

}  // namespace kandro::chat
