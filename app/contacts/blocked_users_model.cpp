#include "app/contacts/blocked_users_model.h"

#include <algorithm>

#include <QQmlEngine>

#include "app/people/contacts/address_book_source.h"
#include "app/people/contacts/block_list.h"

namespace kandro::contacts {

BlockedUsersModel::BlockedUsersModel(QObject* parent) : QAbstractListModel(parent) {
  setBlockList(nullptr);
}

void BlockedUsersModel::setStorage(store::StorageService* storage) {
  storage_ = storage;
  listenToStore(storage);
  rebuild();
}

void BlockedUsersModel::listenToStore(store::StorageService* storage) {
  if (storage == nullptr) return storeChanges_.reset();
  // A row's name is its contact's.
  storeChanges_.listen(storage->announcements(), [this](const store::StoreChange& change) {
    if (change.contacts) rebuild();
  });
}

void BlockedUsersModel::setBlockList(BlockList* list) {
  disconnect(listConnection_);
  list_ = list;
  listConnection_ =
      connect(&this->list(), &BlockList::idsChanged, this, &BlockedUsersModel::rebuild);
  rebuild();
}

void BlockedUsersModel::setServices(ContactsServices* services) {
  if (services == nullptr || services_ != nullptr) return;
  services_ = services;
  emit servicesChanged();
  if (storage_ == nullptr) listenToStore(&services->storage());
  if (list_ == nullptr && services->blockList() != nullptr) setBlockList(services->blockList());
}

BlockList& BlockedUsersModel::list() const { return list_ ? *list_ : unbound_; }

void BlockedUsersModel::unblock(const QString& userId) { list().block(userId, false); }

void BlockedUsersModel::rebuild() {
  std::vector<Row> rows;
  for (const QString& id : list().ids()) {
    QString name = id;
    store::StorageService& s = ContactsServices::storageOf(storage_, services_, "the blocked list");
    if (store::ContactPtr c = s.chats().contact(id.toStdString())) {
      if (auto shown = c->displayName()) name = QString::fromStdString(*shown);
    }
    rows.push_back({id, name});
  }
  // Code-point order of the composed ids.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.userId.normalized(QString::NormalizationForm_C).toUcs4() <
           b.userId.normalized(QString::NormalizationForm_C).toUcs4();
  });
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  emit rowsRebuilt();
}

int BlockedUsersModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant BlockedUsersModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const Row& r = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case UserIdRole:
      return r.userId;
    case Qt::DisplayRole:
    case NameRole:
      return r.name;
    case InitialRole:
      return firstCharacter(r.userId);
    default:
      return {};
  }
}

QHash<int, QByteArray> BlockedUsersModel::roleNames() const {
  return {{UserIdRole, "userId"}, {NameRole, "name"}, {InitialRole, "initial"}};
}

}  // namespace kandro::contacts
