// `ForwardTargetsModel`: the state and rules of the forward sheet, in which
// the user picks the one place forwarded messages go to: an existing chat, a
// contact, a user found on the service or a Kandro ID typed by hand.
//
// `chats` is a snapshot of the stored chats (newest first) taken by
// `load()`: channels are never offered, groups only while the user may post
// in them, and the excluded peer's chat never. `searchText` filters them: a
// chat stays when its title contains the text without regard to case, or,
// for a chat that is not a group, when its peer id contains the text in
// lower case. Each chat is a map with `title` and `peerId`.
//
// `kandroId` is the typed-ID field (see `chat::PeerIdSearch`: normalised to
// a-z, 0-9 and "_", a user search 300 ms after the last edit from 4
// characters, contacts and found people matching it, the excluded peer left
// out). `pick(id)` of a contact or found row fills the field; only `send()`
// then chooses it. `canSend` is false while the field is empty or holds the
// excluded id.
//
// `picked(id)` is emitted at most once per sheet, right before it should
// close. `disappear()` is the sheet going away, however it was closed: the
// pending search is dropped and the search results are emptied.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantList>

#include "app/chat/chatlist/peer_id_search.h"
#include "app/store/storage_service.h"

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")
Q_MOC_INCLUDE("app/chat/chat_view_model.h")

namespace kandro::chat {

class ForwardTargetsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(QString excludedId READ excludedId WRITE setExcludedId NOTIFY excludedIdChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY chatsChanged)
  Q_PROPERTY(QVariantList chats READ chats NOTIFY chatsChanged)
  Q_PROPERTY(QString kandroId READ kandroId WRITE setKandroId NOTIFY kandroIdChanged)
  Q_PROPERTY(bool canSend READ canSend NOTIFY kandroIdChanged)
  Q_PROPERTY(QVariantList matchingContacts READ matchingContacts NOTIFY matchesChanged)
  Q_PROPERTY(QStringList otherMatches READ otherMatches NOTIFY matchesChanged)

 public:
  explicit ForwardTargetsModel(QObject* parent = nullptr);

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  ChatViewModel* chatViewModel() const;
  void setChatViewModel(ChatViewModel* vm);
  // The store the chats come from; unset, the one its QML engine was given.
  void setStorage(store::StorageService* storage);
  // Sends a user search with a client handle; the C interface by default.
  void setSearchUsers(std::function<void(std::int64_t, const std::string&)> fn) {
    search_.setSearchUsers(std::move(fn));
  }

  QString excludedId() const { return excludedId_; }
  void setExcludedId(const QString& id);
  QString searchText() const { return searchText_; }
  void setSearchText(const QString& text);
  QVariantList chats() const;
  QString kandroId() const { return search_.text(); }
  void setKandroId(const QString& text) { search_.setText(text); }
  bool canSend() const;
  QVariantList matchingContacts() const { return search_.matchingContacts(); }
  QStringList otherMatches() const { return search_.otherMatches(); }
  bool searchPending() const { return search_.searchPending(); }

  // Takes the snapshot of the stored chats (the sheet came on screen).
  Q_INVOKABLE void load();
  // A contact or found row: fills the typed ID.
  Q_INVOKABLE void pick(const QString& id) { search_.pick(id); }
  // A chat row: chooses its peer; nothing for a chat without one.
  Q_INVOKABLE void choose(const QString& peerId);
  // "Send to This ID".
  Q_INVOKABLE void send();
  Q_INVOKABLE void disappear() { search_.disappear(); }

 signals:
  void modelsChanged();
  void excludedIdChanged();
  void chatsChanged();
  void kandroIdChanged();
  void matchesChanged();
  // The chosen target; the sheet should close.
  void picked(const QString& id);

 private:
  store::StorageService& storage() const;
  void emitPicked(const QString& id);

  // Set by its maker, else the store its QML engine was given.
  store::StorageService* storage_;
  PeerIdSearch search_;
  QString excludedId_;
  QString searchText_;
  std::vector<store::ChatPtr> loaded_;
  bool pickedOnce_ = false;
};

}  // namespace kandro::chat
