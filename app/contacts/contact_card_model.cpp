#include "app/contacts/contact_card_model.h"

#include <QQmlEngine>

#include "app/client/app_notifications.h"
#include "app/people/contacts/address_book_source.h"
#include "app/people/contacts/block_list.h"

namespace kandro::contacts {

namespace {

QString text(const std::optional<std::string>& v) { return QString::fromStdString(v.value_or("")); }

QStringList nonEmpty(const std::vector<std::string>& list) {
  QStringList out;
  for (const std::string& s : list) {
    if (!s.empty()) out << QString::fromStdString(s);
  }
  return out;
}

}  // namespace

ContactCardModel::ContactCardModel(QObject* parent) : QObject(parent) { setBlockList(nullptr); }

void ContactCardModel::setStorage(store::StorageService* storage) {
  storage_ = storage;
  listenToStore();
}

void ContactCardModel::listenToStore() {
  // A direct chat made or deleted elsewhere changes what the card shows of
  // it; a contact written may be this one.
  storeChanges_.listen(storage().announcements(), [this](const store::StoreChange& change) {
    for (std::size_t i = 0; i < change.chats.size(); ++i) noteChatChange();
    if (change.contacts) refresh();
  });
}

void ContactCardModel::noteChatChange() {
  if (!contact_ || existingChatId() == shownChatId_) return;
  shownChatId_ = existingChatId();
  emit changed();
}

void ContactCardModel::setBlockList(BlockList* list) {
  for (const auto& c : blockConnections_) disconnect(c);
  blockConnections_.clear();
  blockList_ = list;
  BlockList& l = blockList();
  blockConnections_.push_back(
      connect(&l, &BlockList::idsChanged, this, &ContactCardModel::blockChanged));
  blockConnections_.push_back(
      connect(&l, &BlockList::availableChanged, this, &ContactCardModel::blockChanged));
  emit blockChanged();
}

store::StorageService& ContactCardModel::storage() const {
  return ContactsServices::storageOf(storage_, services_, "the contact card");
}

void ContactCardModel::setServices(ContactsServices* services) {
  if (services == nullptr || services_ != nullptr) return;
  services_ = services;
  emit servicesChanged();
  if (storage_ == nullptr) setStorage(&services->storage());
  if (blockList_ == nullptr && services->blockList() != nullptr) {
    setBlockList(services->blockList());
  }
  // An id bound before the services is looked up now.
  if (!contactId_.isEmpty()) refresh();
}

void ContactCardModel::classBegin() { notices_.followEngineOf(this); }

BlockList& ContactCardModel::blockList() const { return blockList_ ? *blockList_ : unbound_; }

void ContactCardModel::setContactId(const QString& id) {
  if (id == contactId_) return;
  contactId_ = id;
  refresh();
}

void ContactCardModel::refresh() {
  const auto id = store::Uuid::parse(contactId_.toStdString());
  // Without a store yet (its services come later) no contact is shown.
  contact_ = id && storage_ != nullptr ? storage_->chats().contact(*id) : nullptr;
  shownChatId_ = existingChatId();
  emit changed();
  emit blockChanged();
}

QString ContactCardModel::kandroId() const {
  return contact_ ? QString::fromStdString(contact_->kandroId()) : QString();
}

QString ContactCardModel::initials() const {
  if (!contact_) return {};
  const QString both = firstCharacter(givenName()) + firstCharacter(familyName());
  return (both.isEmpty() ? firstCharacter(kandroId()) : both).toUpper();
}

QString ContactCardModel::avatarUrl() const {
  if (!contact_ || !contact_->avatarData() || contact_->avatarData()->empty()) return {};
  const auto& bytes = *contact_->avatarData();
  const QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<qsizetype>(bytes.size()));
  return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(data.toBase64());
}

QString ContactCardModel::givenName() const {
  return contact_ ? text(contact_->givenName()) : QString();
}
QString ContactCardModel::familyName() const {
  return contact_ ? text(contact_->familyName()) : QString();
}
QString ContactCardModel::middleName() const {
  return contact_ ? text(contact_->middleName()) : QString();
}
QString ContactCardModel::organizationName() const {
  return contact_ ? text(contact_->organizationName()) : QString();
}
QString ContactCardModel::jobTitle() const {
  return contact_ ? text(contact_->jobTitle()) : QString();
}
QString ContactCardModel::notes() const { return contact_ ? text(contact_->notes()) : QString(); }
QStringList ContactCardModel::phoneNumbers() const {
  return contact_ ? nonEmpty(contact_->phoneNumbers()) : QStringList();
}
QStringList ContactCardModel::emailAddresses() const {
  return contact_ ? nonEmpty(contact_->emailAddresses()) : QStringList();
}

store::ChatPtr ContactCardModel::existingChat() const {
  if (!contact_) return nullptr;
  return storage().chats().chat(contact_->kandroId());
}

QString ContactCardModel::existingChatId() const {
  store::ChatPtr chat = existingChat();
  return chat ? QString::fromStdString(chat->id().toString()) : QString();
}

bool ContactCardModel::isMuted() const {
  store::ChatPtr chat = existingChat();
  return chat && chat->isMuted();
}

bool ContactCardModel::blocked() const { return contact_ && blockList().isBlocked(kandroId()); }
bool ContactCardModel::blockAvailable() const { return blockList().available(); }

QString ContactCardModel::openChat() {
  if (!contact_) return {};
  store::ChatPtr chat = storage().chats().ensureChat(contact_->kandroId());
  if (!chat) return {};
  const QString id = QString::fromStdString(chat->id().toString());
  // A chat made here was announced by the store when it was saved, so the
  // app state lists it before it is shown.
  if (app::AppNotifications* bus = notices_.bus()) {
    bus->post([id](app::AppNotifications& n) { emit n.showChat(id); });
  }
  return id;
}

QString ContactCardModel::directChatId() {
  if (!contact_) return {};
  store::ChatPtr chat = storage().chats().ensureChat(contact_->kandroId());
  return chat ? QString::fromStdString(chat->id().toString()) : QString();
}

void ContactCardModel::toggleMute() {
  if (!contact_) return;
  store::ChatPtr chat = storage().chats().ensureChat(contact_->kandroId());
  if (!chat) return;
  chat->setIsMuted(!chat->isMuted());
  storage().saveChanges();
  emit changed();
}

void ContactCardModel::block(bool blocked) {
  if (contact_) blockList().block(kandroId(), blocked);
}

}  // namespace kandro::contacts
