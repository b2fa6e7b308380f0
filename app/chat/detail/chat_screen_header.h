// `ChatScreenHeader`: what the open chat's header shows
// (`ChatDetailState::header`): the chat's title (the store's chat title in
// place of a deleted account's name), a room's member line, the encryption
// mark, whether Verify and Safety Code are offered, and the names of a
// room's typists. Its values are read from the screen's chat, the
// encryption states, the rooms service and the profile store on demand.
//
// Thread safety: main thread only, like the screen that owns it.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariant>

namespace kandro::chat {

class ScreenChat;
class ChatEncryptionFeed;

class ChatScreenHeader : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The header of a ChatDetailState")
  // The chat's own title ("" while no chat is found).
  Q_PROPERTY(QString title READ title NOTIFY textChanged)
  // A room's member line ("" for a direct chat).
  Q_PROPERTY(QString roomLine READ roomLine NOTIFY textChanged)
  // The encryption mark (null: none; else a bool) and whether Verify and
  // Safety Code are offered.
  Q_PROPERTY(QVariant headerEncrypted READ headerEncrypted NOTIFY markChanged)
  Q_PROPERTY(bool headerActions READ headerActions NOTIFY markChanged)
  // A direct chat whose peer's account the profile store marks deleted: the
  // header shows the store's chat title and the deleted line, no mark and no
  // actions, and the deleted-account line stands in for the composer.
  Q_PROPERTY(bool peerDeleted READ peerDeleted NOTIFY markChanged)
  Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY markChanged)

 public:
  // `encryption` is the screen's and outlives this part.
  ChatScreenHeader(const ScreenChat& screen, QObject* parent, const ChatEncryptionFeed& encryption);

  QString title() const;
  QString roomLine() const;
  QVariant headerEncrypted() const;
  bool headerActions() const;
  bool peerDeleted() const;
  QString headerTitle() const;
  // The name of a room's typist: a contact's display name, else the id.
  Q_INVOKABLE QString typingName(const QString& id) const;

 signals:
  // The chat record was read again.
  void textChanged();
  // The mark, the actions or the deleted state may have changed: the chat,
  // the encryption states, the connection or the profiles did.
  void markChanged();

 private:
  const ScreenChat& screen_;
  const ChatEncryptionFeed& encryption_;
};

}  // namespace kandro::chat
