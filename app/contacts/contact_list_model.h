// `ContactListModel`: the contact list screen. Rows are the app state's
// contacts that match the search text (the display name contains it in any
// letter case, or the Kandro ID contains it lower-cased), in the app state's
// order; `alsoOnKandro` are the users of the latest service search that are
// not stored contacts. Every change of the search text schedules a service
// search with the text trimmed and lower-cased (see UserSearchDebounce).
// The list reloads the app state's contacts from the store whenever the
// store announces a contact written, and on `kandroClientConnected`.
//
// Roles: contactId (the row's store id), kandroId, title (the display name,
// else the Kandro ID), initial (the title's first character as written),
// fromAddressBook (the contact came from the address book).
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>

#include "app/client/followed_notices.h"
#include "app/contacts/contacts_services.h"
#include "app/contacts/user_search_debounce.h"
#include "app/store/storage_service.h"

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")
Q_MOC_INCLUDE("app/chat/chat_view_model.h")

namespace kandro::contacts {

class ContactsSync;

class ContactListModel : public QAbstractListModel, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY modelsChanged)
  // What the model takes from the app (`ContactsServices`) for what was not
  // set on it; set once by its screen.
  Q_PROPERTY(kandro::contacts::ContactsServices* services READ services WRITE setServices NOTIFY
                 servicesChanged REQUIRED)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  Q_PROPERTY(QStringList alsoOnKandro READ alsoOnKandro NOTIFY rowsRebuilt)
  Q_PROPERTY(Content content READ content NOTIFY rowsRebuilt)

 public:
  enum Role {
    ContactIdRole = Qt::UserRole + 1,
    KandroIdRole,
    TitleRole,
    InitialRole,
    FromAddressBookRole
  };
  Q_ENUM(Role)
  enum class Content { Empty, NoResults, List };
  Q_ENUM(Content)

  explicit ContactListModel(QObject* parent = nullptr);

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  chat::ChatViewModel* chatViewModel() const;
  void setChatViewModel(chat::ChatViewModel* vm);
  // --- C++ wiring (tests put their own) ---
  // None set: the store its QML engine was given.
  void setStorage(store::StorageService* storage);
  // Null: no sync (a change stays local).
  void setSync(ContactsSync* sync) { sync_ = sync; }
  // The bus it hears and posts on; none set: the one its QML engine was given. It must
  // outlive the model.
  void setNotices(app::AppNotifications* notices) { notices_.follow(notices); }
  // The store and the sync of `services`, unless set.
  ContactsServices* services() const { return services_; }
  void setServices(ContactsServices* services);
  // QQmlParserStatus: a model the QML engine makes follows the bus that
  // engine was given (app/client/engine_services.h), unless set.
  void classBegin() override;
  void componentComplete() override {}
  UserSearchDebounce& search() { return search_; }

  QString searchText() const { return searchText_; }
  void setSearchText(const QString& text);
  QStringList alsoOnKandro() const { return alsoOnKandro_; }
  Content content() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Sets the app state's contacts from the store.
  Q_INVOKABLE void reload();
  // The confirmed deletion: the row goes from the store (its chats keep the
  // peer's ID as title), the deletion goes to the sync, the list reloads.
  Q_INVOKABLE void deleteContact(const QString& contactId);

 signals:
  void servicesChanged();
  void modelsChanged();
  void searchTextChanged();
  void rowsRebuilt();

 private:
  void rebuild();
  store::StorageService& storage() const;
  // Reloads whenever `storage` announces a contact written.
  void listenToStore(store::StorageService* storage);

  store::StorageService* storage_ = nullptr;
  ContactsServices* services_ = nullptr;
  store::StoreSubscription storeChanges_;
  ContactsSync* sync_ = nullptr;
  UserSearchDebounce search_;
  QString searchText_;
  std::vector<store::ContactPtr> rows_;
  QStringList alsoOnKandro_;
  app::FollowedNotices notices_;
};

}  // namespace kandro::contacts
