// `ContactCardModel`: the card of one stored contact. It reads the contact
// (never writes it), the mute flag of the direct chat, and the block state of
// the contact's Kandro ID; it opens the direct chat (making it when there is
// none), mutes or unmutes it, and blocks or unblocks through the block list.
// The card follows the store's contact writes and the block list.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "app/client/followed_notices.h"
#include "app/contacts/contacts_services.h"
#include "app/people/contacts/block_list.h"
#include "app/store/storage_service.h"

namespace kandro::contacts {

class ContactCardModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // What the model takes from the app (`ContactsServices`) for what was not
  // set on it; set once by its screen.
  Q_PROPERTY(kandro::contacts::ContactsServices* services READ services WRITE setServices NOTIFY
                 servicesChanged REQUIRED)
  Q_PROPERTY(QString contactId READ contactId WRITE setContactId NOTIFY changed)
  Q_PROPERTY(bool exists READ exists NOTIFY changed)
  Q_PROPERTY(QString kandroId READ kandroId NOTIFY changed)
  Q_PROPERTY(QString initials READ initials NOTIFY changed)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
  Q_PROPERTY(QString givenName READ givenName NOTIFY changed)
  Q_PROPERTY(QString familyName READ familyName NOTIFY changed)
  Q_PROPERTY(QString middleName READ middleName NOTIFY changed)
  Q_PROPERTY(QString organizationName READ organizationName NOTIFY changed)
  Q_PROPERTY(QString jobTitle READ jobTitle NOTIFY changed)
  Q_PROPERTY(QString notes READ notes NOTIFY changed)
  Q_PROPERTY(QStringList phoneNumbers READ phoneNumbers NOTIFY changed)
  Q_PROPERTY(QStringList emailAddresses READ emailAddresses NOTIFY changed)
  Q_PROPERTY(bool isMuted READ isMuted NOTIFY changed)
  // The id of the stored direct chat with the contact; "" while there is none
  // (the card never makes one to show it).
  Q_PROPERTY(QString existingChatId READ existingChatId NOTIFY changed)
  Q_PROPERTY(bool blocked READ blocked NOTIFY blockChanged)
  Q_PROPERTY(bool blockAvailable READ blockAvailable NOTIFY blockChanged)

 public:
  explicit ContactCardModel(QObject* parent = nullptr);

  // --- C++ wiring (tests put their own) ---
  void setStorage(store::StorageService* storage);
  // Null: an unbound list of the model's own (empty, no block list offered).
  void setBlockList(BlockList* list);
  // The bus it hears and posts on; none set: the one its QML engine was given. It must
  // outlive the model.
  void setNotices(app::AppNotifications* notices) { notices_.follow(notices); }
  // The store and the block list of `services`, unless set.
  ContactsServices* services() const { return services_; }
  void setServices(ContactsServices* services);
  // QQmlParserStatus: a model the QML engine makes follows the bus that
  // engine was given (app/client/engine_services.h), unless set.
  void classBegin() override;
  void componentComplete() override {}

  QString contactId() const { return contactId_; }
  void setContactId(const QString& id);
  bool exists() const { return contact_ != nullptr; }
  QString kandroId() const;
  // The first characters of given and family name, upper-cased; else the
  // Kandro ID's first character, upper-cased.
  QString initials() const;
  QString avatarUrl() const;
  QString givenName() const;
  QString familyName() const;
  QString middleName() const;
  QString organizationName() const;
  QString jobTitle() const;
  QString notes() const;
  // Without empty entries, order kept.
  QStringList phoneNumbers() const;
  QStringList emailAddresses() const;
  bool isMuted() const;
  QString existingChatId() const;
  bool blocked() const;
  bool blockAvailable() const;

  // Opens the direct chat, made when needed (the store announces it), then
  // posts `showChat`; answers its id.
  Q_INVOKABLE QString openChat();
  // The id of the direct chat, made when needed, without showing it (the
  // room of a call placed from the card); "" without a contact.
  Q_INVOKABLE QString directChatId();
  Q_INVOKABLE void toggleMute();
  Q_INVOKABLE void block(bool blocked);

 signals:
  void servicesChanged();
  void changed();
  void blockChanged();

 private:
  store::StorageService& storage() const;
  BlockList& blockList() const;
  void refresh();
  void noteChatChange();
  void listenToStore();
  store::ChatPtr existingChat() const;

  store::StorageService* storage_ = nullptr;
  ContactsServices* services_ = nullptr;
  store::StoreSubscription storeChanges_;
  BlockList* blockList_ = nullptr;
  mutable BlockList unbound_;
  std::vector<QMetaObject::Connection> blockConnections_;
  QString contactId_;
  store::ContactPtr contact_;
  // The direct chat's id as last announced with `changed`.
  QString shownChatId_;
  app::FollowedNotices notices_;
};

}  // namespace kandro::contacts
