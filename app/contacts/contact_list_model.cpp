#include "app/contacts/contact_list_model.h"
#include <QQmlEngine>

#include <unordered_set>

#include "app/chat/chat_view_model.h"
#include "app/client/app_notifications.h"
#include "app/people/contacts/address_book_source.h"
#include "app/people/contacts/contacts_sync.h"
#include "app/state/app_view_model.h"

namespace kandro::contacts {

namespace {

QString titleOf(const store::Contact& c) {
  return QString::fromStdString(c.displayName().value_or(c.kandroId()));
}

}  // namespace

ContactListModel::ContactListModel(QObject* parent)
    : QAbstractListModel(parent), notices_([this](app::AppNotifications& bus) {
        connect(&bus, &app::AppNotifications::kandroClientConnected, this,
                &ContactListModel::reload);
      }) {
  connect(&search_, &UserSearchDebounce::appStateChanged, this, &ContactListModel::rebuild);
}

state::AppViewModel* ContactListModel::appViewModel() const { return search_.app(); }
chat::ChatViewModel* ContactListModel::chatViewModel() const { return search_.chat(); }

void ContactListModel::setAppViewModel(state::AppViewModel* vm) {
  if (!search_.setAppViewModel(vm)) return;
  emit modelsChanged();
  reload();
}

void ContactListModel::setChatViewModel(chat::ChatViewModel* vm) {
  if (search_.setChatViewModel(vm)) emit modelsChanged();
}

void ContactListModel::setSearchText(const QString& text) {
  if (text == searchText_) return;
  searchText_ = text;
  emit searchTextChanged();
  search_.schedule(text.trimmed().toLower());
  rebuild();
}

ContactListModel::Content ContactListModel::content() const {
  const bool noContacts = !search_.app() || search_.app()->contacts().empty();
  if (noContacts && searchText_.isEmpty()) return Content::Empty;
  if (!searchText_.isEmpty() && rows_.empty() && alsoOnKandro_.isEmpty()) {
    return Content::NoResults;
  }
  return Content::List;
}

void ContactListModel::reload() {
  // Without a store yet (its services come later) the list waits for it.
  if (!search_.app() || (storage_ == nullptr && services_ == nullptr)) return;
  store::StorageService& storage = this->storage();
  search_.app()->setContacts(storage.chats().allContacts());
}

store::StorageService& ContactListModel::storage() const {
  return ContactsServices::storageOf(storage_, services_, "the contact list");
}

void ContactListModel::setStorage(store::StorageService* storage) {
  storage_ = storage;
  listenToStore(storage);
}

void ContactListModel::listenToStore(store::StorageService* storage) {
  if (storage == nullptr) return storeChanges_.reset();
  storeChanges_.listen(storage->announcements(), [this](const store::StoreChange& change) {
    if (change.contacts) reload();
  });
}

void ContactListModel::setServices(ContactsServices* services) {
  if (services == nullptr || services_ != nullptr) return;
  services_ = services;
  if (sync_ == nullptr) sync_ = services->sync();
  if (storage_ == nullptr) listenToStore(&services->storage());
  emit servicesChanged();
  reload();
}

void ContactListModel::classBegin() { notices_.followEngineOf(this); }

void ContactListModel::deleteContact(const QString& contactId) {
  store::StorageService& storage = this->storage();
  const auto id = store::Uuid::parse(contactId.toStdString());
  if (!id) return;
  store::ContactPtr contact = storage.chats().contact(*id);
  if (!contact) return;
  const std::string kandroId = contact->kandroId();
  // A failed store deletion still goes to the sync; the list shows the store as it stands.
  (void)storage.chats().deleteContact(contact);
  if (sync_) sync_->contactDeleted(kandroId);
  reload();
}

void ContactListModel::rebuild() {
  std::vector<store::ContactPtr> rows;
  QStringList others;
  if (search_.app()) {
    const QString idQuery = searchText_.toLower();
    const std::string idQuery8 = idQuery.toStdString();
    std::unordered_set<std::string> known;
    for (const store::ContactPtr& c : search_.app()->contacts()) {
      known.insert(c->kandroId());
      if (!searchText_.isEmpty()) {
        const QString name = QString::fromStdString(c->displayName().value_or(""));
        if (!name.contains(searchText_, Qt::CaseInsensitive) &&
            c->kandroId().find(idQuery8) == std::string::npos) {
          continue;
        }
      }
      rows.push_back(c);
    }
    for (const std::string& id : search_.app()->search().users()) {
      if (!known.contains(id)) others << QString::fromStdString(id);
    }
  }
  beginResetModel();
  rows_ = std::move(rows);
  alsoOnKandro_ = std::move(others);
  endResetModel();
  emit rowsRebuilt();
}

int ContactListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const store::Contact& c = *rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case ContactIdRole:
      return QString::fromStdString(c.id().toString());
    case KandroIdRole:
      return QString::fromStdString(c.kandroId());
    case Qt::DisplayRole:
    case TitleRole:
      return titleOf(c);
    case InitialRole:
      return firstCharacter(titleOf(c));
    case FromAddressBookRole:
      return c.cnIdentifier().has_value();
    default:
      return {};
  }
}

QHash<int, QByteArray> ContactListModel::roleNames() const {
  return {{ContactIdRole, "contactId"},
          {KandroIdRole, "kandroId"},
          {TitleRole, "title"},
          {InitialRole, "initial"},
          {FromAddressBookRole, "fromAddressBook"}};
}

}  // namespace kandro::contacts
