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

class QJSEngine;
class QQmlEngine;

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
  // destructive, accessibleId, call, withPath}]. An entry with an empty
  // `call` is the model's own (`perform`); the others call the host's action
  // `call`, with `filePath()` when `withPath`.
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
  // Carries out the model's own entry `id` (copying the text or the media,
  // saving to the Pictures folder); other ids do nothing.
  Q_INVOKABLE void perform(const QString& id) const;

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

// The names of the message actions for the views, from the table of actions
// (message_menu.h), and their menu labels in the app language. Known to QML
// as the singleton `MessageAction`: rows, menus and cards name an action as
// `MessageAction.forward`, never by its text.
class MessageActionNames : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(MessageAction)
  QML_SINGLETON
  Q_PROPERTY(QString react READ react CONSTANT)
  Q_PROPERTY(QString quote READ quote CONSTANT)
  Q_PROPERTY(QString select READ select CONSTANT)
  Q_PROPERTY(QString forward READ forward CONSTANT)
  Q_PROPERTY(QString resend READ resend CONSTANT)
  Q_PROPERTY(QString edit READ edit CONSTANT)
  Q_PROPERTY(QString report READ report CONSTANT)
  // "delete".
  Q_PROPERTY(QString remove READ remove CONSTANT)
  Q_PROPERTY(QString vote READ vote CONSTANT)
  Q_PROPERTY(QString saveToGIFs READ saveToGIFs CONSTANT)
  Q_PROPERTY(QString saveToStickers READ saveToStickers CONSTANT)
  // The host's action that saves a media or file row under a chosen name.
  Q_PROPERTY(QString saveAs READ saveAs CONSTANT)
  // The host's actions the menu asks for (`MessageMenuModel.handled`).
  Q_PROPERTY(QStringList hostActions READ hostActions CONSTANT)

 public:
  using QObject::QObject;
  static MessageActionNames* create(QQmlEngine*, QJSEngine*);

  static QString name(MenuAction action);
  QString react() const { return name(MenuAction::palette); }
  QString quote() const { return name(MenuAction::quote); }
  QString select() const { return name(MenuAction::select); }
  QString forward() const { return name(MenuAction::forward); }
  QString resend() const { return name(MenuAction::resend); }
  QString edit() const { return name(MenuAction::edit); }
  QString report() const { return name(MenuAction::report); }
  QString remove() const { return name(MenuAction::remove); }
  QString vote() const { return name(MenuAction::vote); }
  QString saveToGIFs() const { return name(MenuAction::saveToGIFs); }
  QString saveToStickers() const { return name(MenuAction::saveToStickers); }
  QString saveAs() const { return QString::fromLatin1(actionInfo(MenuAction::saveMediaAs).call); }
  QStringList hostActions() const;
  // The menu label of the action `name` in the app language; "" for an
  // unknown name or an action without a label.
  Q_INVOKABLE QString label(const QString& name) const;
};

}  // namespace kandro::chat
