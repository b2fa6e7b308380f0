// `ChatHeaderTitleModel`: what the open chat's two-line title shows, worked
// out from the inputs the chat screen gives and the app state's peer status:
// the encryption mark and verified seal in front of the name, the one status
// line below it (deleted account, a room's typing or member line, or the
// peer's presence or activity) and the text and buttons of the encryption
// explanation.
//
// `encrypted` is a QVariant: invalid or null means no mark at all, else a
// bool. `roomLine` counts only while `isRoom` is true. A room's typing line
// comes from the group service's typing store (the app state's, unless
// `typing` names another), each typist named by the `typingName` function
// (the id itself when there is none); `typingText` is shown when the store
// has no line. The peer's presence line is asked of the app state's
// `PeerStatusStore`. The line follows the changes of both stores.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include "app/store/chat.h"
#include "app/store/contact.h"

namespace kandro::state {
class AppViewModel;
class GroupTypingSource;
}  // namespace kandro::state

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")
Q_MOC_INCLUDE("app/state/group_typing_source.h")

namespace kandro::chat {

class ChatHeaderTitleModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY changed)
  Q_PROPERTY(QString title MEMBER title_ NOTIFY changed)
  Q_PROPERTY(QString peer MEMBER peer_ NOTIFY changed)
  Q_PROPERTY(bool isRoom MEMBER isRoom_ NOTIFY changed)
  Q_PROPERTY(QString roomLine MEMBER roomLine_ NOTIFY changed)
  Q_PROPERTY(QString typingText MEMBER typingText_ NOTIFY changed)
  Q_PROPERTY(kandro::state::GroupTypingSource* typing READ typing WRITE setTyping NOTIFY changed)
  Q_PROPERTY(QJSValue typingName READ typingName WRITE setTypingName NOTIFY changed)
  Q_PROPERTY(bool deleted MEMBER deleted_ NOTIFY changed)
  Q_PROPERTY(QVariant encrypted MEMBER encrypted_ NOTIFY changed)
  Q_PROPERTY(bool verified MEMBER verified_ NOTIFY changed)
  Q_PROPERTY(bool canVerify MEMBER canVerify_ NOTIFY changed)
  Q_PROPERTY(bool hasSafetyCode MEMBER hasSafetyCode_ NOTIFY changed)

  Q_PROPERTY(bool lockShown READ lockShown NOTIFY changed)
  Q_PROPERTY(bool lockClosed READ lockClosed NOTIFY changed)
  Q_PROPERTY(QString lockName READ lockName NOTIFY changed)
  Q_PROPERTY(bool sealShown READ sealShown NOTIFY changed)
  Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY changed)
  Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
  Q_PROPERTY(bool statusActive READ statusActive NOTIFY changed)
  Q_PROPERTY(QString statusName READ statusName NOTIFY changed)
  Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
  Q_PROPERTY(bool verifyOffered READ verifyOffered NOTIFY changed)
  Q_PROPERTY(bool safetyCodeOffered READ safetyCodeOffered NOTIFY changed)

 public:
  explicit ChatHeaderTitleModel(QObject* parent = nullptr);

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  state::GroupTypingSource* typing() const;
  void setTyping(state::GroupTypingSource* source);
  QJSValue typingName() const { return typingName_; }
  void setTypingName(const QJSValue& name);

  bool lockShown() const;
  // The chat is end-to-end encrypted (the closed lock).
  bool lockClosed() const;
  // "chatDetail.encrypted", "chatDetail.notEncrypted" or "".
  QString lockName() const;
  bool sealShown() const;
  bool hasStatus() const { return status().has_value(); }
  QString statusText() const { return status().value_or(Status{}).text; }
  // Shown in blue (typing or recording) rather than the secondary colour.
  bool statusActive() const { return status().value_or(Status{}).active; }
  // "chatDetail.peerDeleted", "chatDetail.roomStatus", "chatDetail.peerStatus" or "".
  QString statusName() const { return status().value_or(Status{}).name; }
  // The explanation alert's message; "" without a mark.
  QString explanation() const;
  bool verifyOffered() const;
  bool safetyCodeOffered() const;

 signals:
  void changed();

 private:
  struct Status {
    QString text;
    bool active = false;
    QString name;
  };
  std::optional<Status> status() const;
  std::optional<bool> encryptedValue() const;
  // Follows the typing store in use: the given one, else the app state's.
  void watchTyping();
  QString typingNameOf(const std::string& id) const;

  QPointer<state::AppViewModel> appVM_;
  QMetaObject::Connection presenceConnection_;
  QMetaObject::Connection activityConnection_;
  QMetaObject::Connection typingConnection_;
  QPointer<state::GroupTypingSource> explicitTyping_;
  QPointer<state::GroupTypingSource> typing_;
  QJSValue typingName_;
  QString title_;
  QString peer_;
  bool isRoom_ = false;
  QString roomLine_;
  QString typingText_;
  bool deleted_ = false;
  QVariant encrypted_;
  bool verified_ = false;
  bool canVerify_ = false;
  bool hasSafetyCode_ = false;
};

// What the open chat screen hands to the title, worked out from the chat and
// the encryption states. Pure functions over values.

// A room's member line: "%lld subscribers" or "%lld members" with a stored
// count (zero included), else "channel" or "group"; none for a direct chat.
std::optional<QString> headerRoomLine(store::ChatKind kind,
                                      const std::optional<std::int64_t>& members);

// The peer encrypts and this device need not be linked first.
bool peerIsEncrypted(const std::optional<std::string>& peerState, const std::string& deviceState);

struct HeaderEncryption {
  // No mark, the closed lock (true) or the open lock (false).
  std::optional<bool> encrypted;
  bool verified = false;
  // Verify and Safety Code are offered.
  bool actions = false;
};

// A room is marked encrypted or not at all, never as unencrypted, and never
// verified. A direct chat: encrypted while `peerIsEncrypted`; the open lock
// for a "clear" peer while this device is "ready"; otherwise no mark.
// `verified` is the peer's verified mark, kept whatever the peer's state.
HeaderEncryption headerEncryption(store::ChatKind kind, const std::optional<std::string>& peerState,
                                  const std::string& deviceState, bool roomEncrypted,
                                  bool verified);

// The name of a typist: the display name of the first contact with that id,
// else the id itself.
QString typingName(const std::vector<std::shared_ptr<store::Contact>>& contacts,
                   const std::string& id);

}  // namespace kandro::chat
