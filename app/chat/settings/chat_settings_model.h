// `ChatSettingsModel`: what the settings sheet of one chat shows and the one
// change it makes itself. It finds the chat by id among the app state's
// chats and publishes the header (title, and the peer id when it differs
// from the title), the action tiles (calls, mute, contact) and whether the
// chat is one-to-one. Muting is local: the chat's flag flips, the app state
// saves the store and publishes the chats; nothing goes to the service.
//
// The call tiles need a connection and a peer id, and are shown disabled for
// a peer whose account is deleted (the chat screen says so from the profile
// store). A group or channel shows the same tiles, but its contact tile is
// disabled: the chat's id is a room's, and no contact can be made of it.
//
// One-to-one chats end with blocking and reporting the peer. The block row
// follows the block list (shown while the server keeps one, "Unblock" while
// the peer is in it) and takes requests only while connected; the report
// row shows itself while the server names a moderation account.
//
// Thread safety: main thread only.
#pragma once

#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/chat/settings/chat_settings_services.h"
#include "app/people/contacts/block_list.h"
#include "app/state/app_view_model.h"
#include "app/store/chat.h"

namespace kandro::chat {

// The tiles of the sheet, worked out from the chat and the connection.
struct SettingsTiles {
  bool callsEnabled = false;
  // The call tiles carry their identifiers (a live peer).
  bool callsLive = true;
  QString muteSymbol;
  QString muteTitle;
  QString contactSymbol;
  QString contactTitle;
  bool contactEnabled = true;
};
SettingsTiles settingsTiles(const store::Chat& chat, bool connected, bool peerDeleted);

// The block and report rows at the foot of the sheet.
struct BlockReportRows {
  // One-to-one chats only.
  bool shown = false;
  // The server keeps block lists.
  bool blockShown = false;
  // The peer is blocked: the row offers "Unblock".
  bool blocked = false;
  // A block or unblock can go out now.
  bool blockEnabled = false;
};
BlockReportRows blockReportRows(const store::Chat& chat, bool connected, bool blockListAvailable,
                                bool peerBlocked);

class ChatSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // What the model takes from the app (`ChatSettingsServices`) for what was
  // not set on it; set once by its sheet.
  Q_PROPERTY(kandro::chat::ChatSettingsServices* services READ services WRITE setServices NOTIFY
                 servicesChanged REQUIRED)
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatChanged)
  Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY chatChanged)
  // The peer's account is marked deleted: the call tiles stay, disabled.
  Q_PROPERTY(bool peerDeleted READ peerDeleted WRITE setPeerDeleted NOTIFY chatChanged)

  Q_PROPERTY(bool hasChat READ hasChat NOTIFY chatChanged)
  Q_PROPERTY(QString title READ title NOTIFY chatChanged)
  Q_PROPERTY(QString peerId READ peerId NOTIFY chatChanged)
  Q_PROPERTY(bool showsPeerId READ showsPeerId NOTIFY chatChanged)
  Q_PROPERTY(QString initial READ initial NOTIFY chatChanged)
  // A one-to-one chat (any stored kind that is not a room's).
  Q_PROPERTY(bool isDirect READ isDirect NOTIFY chatChanged)
  Q_PROPERTY(bool isMuted READ isMuted NOTIFY chatChanged)
  Q_PROPERTY(bool callsEnabled READ callsEnabled NOTIFY chatChanged)
  Q_PROPERTY(bool callsLive READ callsLive NOTIFY chatChanged)
  Q_PROPERTY(QString muteSymbol READ muteSymbol NOTIFY chatChanged)
  Q_PROPERTY(QString muteTitle READ muteTitle NOTIFY chatChanged)
  Q_PROPERTY(QString contactSymbol READ contactSymbol NOTIFY chatChanged)
  Q_PROPERTY(QString contactTitle READ contactTitle NOTIFY chatChanged)
  Q_PROPERTY(bool contactEnabled READ contactEnabled NOTIFY chatChanged)
  // The linked contact's id ("" while the chat has none): the contact tile
  // edits that contact, or adds the peer when no stored contact has it.
  Q_PROPERTY(QString contactId READ contactId NOTIFY chatChanged)
  // The block and report rows (see `BlockReportRows`).
  Q_PROPERTY(bool showsBlockAndReport READ showsBlockAndReport NOTIFY blockChanged)
  Q_PROPERTY(bool blockShown READ blockShown NOTIFY blockChanged)
  Q_PROPERTY(bool blocked READ blocked NOTIFY blockChanged)
  Q_PROPERTY(bool blockEnabled READ blockEnabled NOTIFY blockChanged)

 public:
  explicit ChatSettingsModel(QObject* parent = nullptr);

  state::AppViewModel* appViewModel() const { return appVM_.data(); }
  void setAppViewModel(state::AppViewModel* appVM);
  const QString& chatId() const { return chatId_; }
  void setChatId(const QString& id);
  bool connected() const { return connected_; }
  void setConnected(bool connected);
  bool peerDeleted() const { return peerDeleted_; }
  void setPeerDeleted(bool deleted);

  bool hasChat() const { return chat_ != nullptr; }
  QString title() const;
  QString peerId() const;
  bool showsPeerId() const;
  QString initial() const;
  bool isDirect() const;
  bool isMuted() const;
  bool callsEnabled() const { return tiles().callsEnabled; }
  bool callsLive() const { return tiles().callsLive; }
  QString muteSymbol() const { return tiles().muteSymbol; }
  QString muteTitle() const { return tiles().muteTitle; }
  QString contactSymbol() const { return tiles().contactSymbol; }
  QString contactTitle() const { return tiles().contactTitle; }
  bool contactEnabled() const { return tiles().contactEnabled; }
  QString contactId() const;
  bool showsBlockAndReport() const { return blockRows().shown; }
  bool blockShown() const { return blockRows().blockShown; }
  bool blocked() const { return blockRows().blocked; }
  bool blockEnabled() const { return blockRows().blockEnabled; }

  // The block list the rows follow and ask; the app's shared one unless set.
  // Null: an unbound list of the model's own (empty, no block list offered).
  void setBlockList(contacts::BlockList* list);
  // The block list of `services`, unless one was set.
  ChatSettingsServices* services() const { return services_; }
  void setServices(ChatSettingsServices* services);

  // Flips the chat's mute flag; the app state saves it and republishes.
  Q_INVOKABLE void toggleMute();
  // Asks the block list to block or unblock the peer of a one-to-one chat;
  // nothing while offline or for a room.
  Q_INVOKABLE void block(bool blocked);

 signals:
  void servicesChanged();
  void modelsChanged();
  void chatChanged();
  void blockChanged();

 private:
  void reloadChat();
  SettingsTiles tiles() const;
  BlockReportRows blockRows() const;
  contacts::BlockList& blockList() const;

  QPointer<state::AppViewModel> appVM_;
  QMetaObject::Connection chatsWatch_;
  QString chatId_;
  bool connected_ = false;
  bool peerDeleted_ = false;
  store::ChatPtr chat_;
  ChatSettingsServices* services_ = nullptr;
  contacts::BlockList* blockList_ = nullptr;
  mutable contacts::BlockList unbound_;
  std::vector<QMetaObject::Connection> blockWatch_;
};

}  // namespace kandro::chat
