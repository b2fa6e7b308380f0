// `BlockedUsersModel`: the "Blocked" screen's rows, one per blocked user id,
// in code-point order. A row's name is the display name of the stored
// contact with that id, else the id itself. Unblocking asks nothing.
//
// Roles: userId, name, initial (the id's first character).
//
// Thread safety: main thread only.
#pragma once

#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>

#include "app/contacts/contacts_services.h"
#include "app/people/contacts/block_list.h"
#include "app/store/storage_service.h"
#include "app/store/store_changes.h"

namespace kandro::contacts {

class BlockedUsersModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  // What the model takes from the app (`ContactsServices`) for what was not
  // set on it; set once by its screen.
  Q_PROPERTY(kandro::contacts::ContactsServices* services READ services WRITE setServices NOTIFY
                 servicesChanged REQUIRED)
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY rowsRebuilt)

 public:
  enum Role { UserIdRole = Qt::UserRole + 1, NameRole, InitialRole };
  Q_ENUM(Role)

  explicit BlockedUsersModel(QObject* parent = nullptr);

  // --- C++ wiring (tests put their own) ---
  void setStorage(store::StorageService* storage);
  // Null: an unbound list of the model's own (empty, no block list offered).
  void setBlockList(BlockList* list);
  // The store and the block list of `services`, unless set.
  ContactsServices* services() const { return services_; }
  void setServices(ContactsServices* services);

  bool isEmpty() const { return rows_.empty(); }
  Q_INVOKABLE void unblock(const QString& userId);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void servicesChanged();
  void rowsRebuilt();

 private:
  struct Row {
    QString userId;
    QString name;
  };
  BlockList& list() const;
  void rebuild();
  // Rebuilds the rows whenever `storage` announces a contact written.
  void listenToStore(store::StorageService* storage);

  store::StorageService* storage_ = nullptr;
  ContactsServices* services_ = nullptr;
  BlockList* list_ = nullptr;
  mutable BlockList unbound_;
  QMetaObject::Connection listConnection_;
  std::vector<Row> rows_;
  store::StoreSubscription storeChanges_;
};

}  // namespace kandro::contacts
