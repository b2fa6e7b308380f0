// `ChatScreenCapabilities`: what the open chat allows
// (`ChatDetailState::capabilities`): the flags shared by every row of the
// message list (selecting, writing, reacting, managing a channel, taking
// reports), whether the bottom bar may be shown, which bar it is and what
// the area under the list holds. The rules are chat_capabilities.h's; this
// part gathers what they read (the chat, the connection, the block list, the
// encryption states, the service's moderation account) and publishes a
// group of values only when one of them differs.
//
// Thread safety: main thread only, like the screen that owns it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/chat/detail/chat_capabilities.h"
#include "app/people/contacts/block_list.h"

namespace kandro::chat {

class ChatClient;
class ScreenChat;
class ChatEncryptionFeed;
class ChatScreenHeader;
class ChatScreenSelection;

// The flags shared by every row of one pass over the message list. Rows are
// redrawn when it changes, so it is published only when a field differs.
struct ChatRowContext {
  bool isSelecting = false;
  bool selectable = false;
  bool writable = false;
  bool reactable = false;
  bool managesChannel = false;
  bool isChannel = false;
  // The service names a moderation account.
  bool takesReports = false;
  // That account ("" while none): only its messages show action cards.
  std::string moderationAccount;
  friend bool operator==(const ChatRowContext&, const ChatRowContext&) = default;
};

class ChatScreenCapabilities : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The capabilities of a ChatDetailState")
  Q_PROPERTY(bool selectable READ selectable NOTIFY rowContextChanged)
  Q_PROPERTY(bool writable READ writable NOTIFY rowContextChanged)
  Q_PROPERTY(bool reactable READ reactable NOTIFY rowContextChanged)
  Q_PROPERTY(bool managesChannel READ managesChannel NOTIFY rowContextChanged)
  Q_PROPERTY(bool isChannel READ isChannel NOTIFY rowContextChanged)
  Q_PROPERTY(bool takesReports READ takesReports NOTIFY rowContextChanged)
  Q_PROPERTY(QString moderationAccount READ moderationAccount NOTIFY rowContextChanged)
  // The area under the list: "bar", "deletedAccount", "closedRoom" or
  // "none"; the bar: "composer", "unblock", "linkDevice" or "peerKeysGone".
  Q_PROPERTY(bool composerAllowed READ composerAllowed NOTIFY bottomChanged)
  Q_PROPERTY(QString bottomArea READ bottomArea NOTIFY bottomChanged)
  Q_PROPERTY(QString bottomBar READ bottomBar NOTIFY bottomChanged)
  Q_PROPERTY(bool connected READ connected NOTIFY bottomChanged)

 public:
  // The encryption states, the header and the selection are the screen's
  // and outlive this part.
  ChatScreenCapabilities(const ScreenChat& screen, QObject* parent,
                         const ChatEncryptionFeed& encryption, const ChatScreenHeader& header,
                         const ChatScreenSelection& selection);

  const ChatRowContext& rowContext() const { return rowContext_; }
  bool selectable() const { return rowContext_.selectable; }
  bool writable() const { return rowContext_.writable; }
  bool reactable() const { return rowContext_.reactable; }
  bool managesChannel() const { return rowContext_.managesChannel; }
  bool isChannel() const { return rowContext_.isChannel; }
  bool takesReports() const { return rowContext_.takesReports; }
  QString moderationAccount() const {
    return QString::fromStdString(rowContext_.moderationAccount);
  }
  bool composerAllowed() const { return composerAllowed_; }
  QString bottomArea() const { return rawValue(bottomArea_); }
  QString bottomBar() const { return rawValue(bottomBar_); }
  // The session is connected; the composer stays either way.
  bool connected() const;

  // Whether the service supports groups; asked only for rooms the user may
  // post in while a client exists. By default the client's own answer from
  // the service's greeting.
  void setGroupsSupported(std::function<bool()> supported);
  // The block list the bottom bar follows; none when null (nobody reads as
  // blocked).
  void setBlockList(contacts::BlockList* list);
  contacts::BlockList* blockList() const { return blockList_.data(); }
  // The unblock bar's button: asks the service to unblock the peer; the
  // composer comes back as soon as the block list lets the peer go.
  Q_INVOKABLE void unblockPeer();

  // Decides everything again from the chat and what it depends on.
  void recompute();

 signals:
  void rowContextChanged();
  void bottomChanged();
  // Every pass of `recompute`, whether anything changed or not.
  void recomputed();

 private:
  const ScreenChat& screen_;
  const ChatEncryptionFeed& encryption_;
  const ChatScreenHeader& header_;
  const ChatScreenSelection& selection_;
  ChatRowContext rowContext_;
  bool composerAllowed_ = false;
  bool connected_ = false;  // as last told through bottomChanged
  BottomArea bottomArea_ = BottomArea::none;
  BottomBar bottomBar_ = BottomBar::composer;
  std::function<bool()> groupsSupported_;
  QPointer<contacts::BlockList> blockList_;
  QMetaObject::Connection blockWatch_;
  // The service's moderation account, asked once per client (a connection
  // makes a new one) rather than on every recompute.
  std::weak_ptr<ChatClient> moderationAskedOf_;
  std::optional<std::string> moderationAccount_;
};

}  // namespace kandro::chat
