// `ChatScreenEncryption`: the encryption states the open chat screen follows
// (`ChatDetailState::encryption`): where they come from (chat_encryption.h;
// the status of the screen's QML engine unless one was set), and the peer's
// state asked for again while a direct chat is shown. The header's mark, the
// bottom bar and the keys-changed banner read them.
//
// Thread safety: main thread only, like the screen that owns it.
#pragma once

#include <memory>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "app/chat/detail/chat_encryption.h"
#include "app/chat/detail/chat_screen_list.h"

namespace kandro::chat {

class ScreenChat;

class ChatScreenEncryption : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The encryption states of a ChatDetailState")

 public:
  // `feed` is the screen's and outlives this part.
  // `feed` and `list` are the screen's and outlive this part.
  ChatScreenEncryption(const ScreenChat& screen, QObject* parent, ChatEncryptionFeed& feed,
                       const ChatScreenList& list);

  // Replaces where the encryption states come from; null reads as no state
  // reported.
  void setSource(std::shared_ptr<ChatEncryption> source) { feed_.set(std::move(source)); }
  // The states as set (null: none reported).
  ChatEncryption* source() const { return feed_.source(); }
  // Asks for the peer's state of a direct chat, and notes this device's
  // state it was asked under.
  void refreshPeerState();
  // While shown, a direct chat asks for its peer's encryption state again
  // each time this device's state text changes.
  void onDeviceStateChanged();

 private:
  const ScreenChat& screen_;
  ChatEncryptionFeed& feed_;
  const ChatScreenList& list_;
  // The device state of the latest peer-state refresh.
  QString refreshedForState_;
};

}  // namespace kandro::chat
