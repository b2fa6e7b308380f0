// `NewChatModel`: the state and rules of the new-chat sheet, with which the
// user starts a one-to-one chat by a person's Kandro ID.
//
// `kandroId` is the ID field's text. Every write that changes it is taken as
// an edit of the field: the text is lower-cased and kept to a-z, 0-9 and "_"
// (whole characters: an accented letter or an emoji goes entirely), the field
// is set to that, the error goes, and a user search is scheduled. A search
// goes out 300 ms after the last edit, only for 4 characters or more and not
// for the ID picked last from a list; every other edit clears the app
// state's user-search results at once. The answer arrives in the app state
// (`userSearchResults`), whichever screen asked.
//
// `matchingContacts` are the app state's contacts whose name (without regard
// to case) or Kandro ID contains the typed text; `otherMatches` are the
// search results that are not contacts. Both are empty while the field is
// empty or holds the picked ID. Each contact is a map with `contactId`,
// `kandroId`, `title` (the display name, else the ID), `subtitle` (the ID
// when a display name is shown, else "") and `initial` (the title's first
// character).
//
// `create()` checks the ID, finds or makes the direct chat in the store
// (nothing is sent to the service), reloads the app state's chats and
// contacts, asks the sheet to close (`dismissRequested`) and then posts
// `showChat` with the chat's id. `disappear()` is the sheet going away:
// the pending search is dropped and the search results are emptied.
//
// Without a chat view model, or while it has no client, searches end
// silently; the contacts still match.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include "app/chat/chatlist/peer_id_search.h"
#include "app/store/storage_service.h"

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")
Q_MOC_INCLUDE("app/chat/chat_view_model.h")

namespace kandro::app {
class AppNotifications;
}

namespace kandro::state {
class AppViewModel;
}
namespace kandro::chat {
class ChatViewModel;
}

namespace kandro::groups {

using chat::clearFoundPeople;

class NewChatModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(QString kandroId READ kandroId WRITE setKandroId NOTIFY kandroIdChanged)
  Q_PROPERTY(bool isValidId READ isValidId NOTIFY kandroIdChanged)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
  Q_PROPERTY(QVariantList matchingContacts READ matchingContacts NOTIFY matchesChanged)
  Q_PROPERTY(QStringList otherMatches READ otherMatches NOTIFY matchesChanged)

 public:
  static constexpr int kSearchDelayMs = chat::PeerIdSearch::kSearchDelayMs;
  static constexpr int kMinSearchLength = chat::PeerIdSearch::kMinSearchLength;

  explicit NewChatModel(QObject* parent = nullptr);
  ~NewChatModel() override;

  // The field's text after an edit: lower-cased, then only the whole
  // characters a-z, 0-9 and "_" kept, in order.
  static QString normalized(const QString& text) { return chat::PeerIdSearch::normalized(text); }
  // Whether `id` is a Kandro ID: 1 to 24 of a-z, 0-9 and "_".
  static bool isKandroId(const QString& id);

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  chat::ChatViewModel* chatViewModel() const;
  void setChatViewModel(chat::ChatViewModel* vm);

  // --- C++ wiring (the app's services; tests put their own) ---
  // The store the chat is made in; unset, the one its QML engine was given
  // (app/client/engine_services.h), and with neither the process stops.
  void setStorage(store::StorageService* storage);
  // The bus the new chat is shown on; unset, the one its QML engine was
  // given. It must outlive the model.
  void setNotices(app::AppNotifications* notices) { notices_ = notices; }
  // Sends a user search with a client handle; the C interface by default.
  void setSearchUsers(std::function<void(std::int64_t, const std::string&)> fn) {
    search_.setSearchUsers(std::move(fn));
  }

  QString kandroId() const { return search_.text(); }
  void setKandroId(const QString& text);
  bool isValidId() const { return isKandroId(search_.text()); }
  QString errorMessage() const { return errorMessage_.value_or(QString()); }
  bool hasError() const { return errorMessage_.has_value(); }
  QVariantList matchingContacts() const { return search_.matchingContacts(); }
  QStringList otherMatches() const { return search_.otherMatches(); }
  // Whether a search waits for its pause to end.
  bool searchPending() const { return search_.searchPending(); }

  // A row of either list: fills the field with `id` and hides both lists.
  Q_INVOKABLE void pick(const QString& id);
  // Makes or finds the direct chat of the typed ID and shows it; returns the
  // chat's id, "" when the ID is not valid (then `errorMessage` says so and
  // the sheet stays).
  Q_INVOKABLE QString create();
  // The sheet went away, however it was closed.
  Q_INVOKABLE void disappear();

 signals:
  void modelsChanged();
  void kandroIdChanged();
  void errorMessageChanged();
  void matchesChanged();
  // The sheet should close; `showChat` follows.
  void dismissRequested();

 private:
  store::StorageService& storage() const;
  app::AppNotifications& notices() const;
  void setErrorMessage(std::optional<QString> message);

  // Set by its maker, else the store its QML engine was given.
  store::StorageService* storage_;
  app::AppNotifications* notices_ = nullptr;
  chat::PeerIdSearch search_;
  std::optional<QString> errorMessage_;
};

}  // namespace kandro::groups
