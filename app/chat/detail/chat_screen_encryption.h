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

namespace kandro::chat {

class ChatDetailState;

class ChatScreenEncryption : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The encryption states of a ChatDetailState")

 public:
  explicit ChatScreenEncryption(ChatDetailState& screen);

  // Replaces where the encryption states come from; null reads as no state
  // reported.
  void setSource(std::shared_ptr<ChatEncryption> source);
  // The states as set (null: none reported).
  ChatEncryption* source() const { return source_.get(); }
  // Asks for the peer's state of a direct chat, and notes this device's
  // state it was asked under.
  void refreshPeerState();

 private:
  // While shown, a direct chat asks for its peer's encryption state again
  // each time this device's state text changes.
  void onDeviceStateChanged();

  ChatDetailState& screen_;
  std::shared_ptr<ChatEncryption> source_;
  std::vector<QMetaObject::Connection> watches_;
  // The device state of the latest peer-state refresh.
  QString refreshedForState_;
};

}  // namespace kandro::chat
